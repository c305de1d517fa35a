// The update's heavy steps: a 50 MB archive from 127.0.0.1 through the size
// check, the digest and the disk (goal: at least 200 MB/s, memory growth
// within 32 MB whatever the size), and `prepare` of a 2,000-file, 50 MB
// bundle (unpack, identity, manifest signature).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <fstream>

#include "BenchApplication.h"
#include "BundleInfo.h"
#include "LoopbackHttpServer.h"
#include "ProcessTestSupport.h"
#include "UpdateCrypto.h"
#include "UpdateDownload.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t archiveBytes = 50'000'000;
// Divides archiveBytes evenly: 25,000 bytes for each file.
constexpr int bundleFiles = 2000;

// The kernel's high-water mark for this process, in KiB on Linux. It never falls, so only the
// difference between two readings shows growth.
long peakResidentKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Written chunk by chunk, so making it does not raise the peak either.
std::string writeArchive(const fs::path& file) {
  // Digest and file are fed the same chunks in one pass, so the file need not be read back for its
  // hash.
  std::ofstream out(file, std::ios::binary);
  UpdateCrypto::Sha256 digest;
  std::string chunk(65536, '\0');
  for (size_t written = 0; written < archiveBytes; written += chunk.size()) {
    // The last chunk shrinks to what is left: after 762 full chunks, 61,568 bytes. The loop then
    // adds the shrunken size and ends exactly at archiveBytes.
    chunk.resize(std::min(chunk.size(), archiveBytes - written));
    // One byte in every 4096 is restamped, so neighbouring chunks differ: the first chunk gets 0,
    // the second 16.
    for (size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = static_cast<char>(written / 4096 + i);
    digest.add(chunk);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  return digest.hexDigest();
}

void BM_DownloadArchive(benchmark::State& state) {
  benchApplication();
  ProcessTestSupport::TempDir dir;
  auto source = dir.path() / "served.zip";
  UpdateFeed feed;
  feed.version = "9.9";
  // The feed must describe the served file exactly, as the download is checked against this digest
  // and size.
  feed.zip.sha256 = writeArchive(source);
  feed.zip.size = archiveBytes;
  LoopbackHttpServer server;
  server.serve("/Tovik.zip", LoopbackHttpServer::Response::fromFile(source));
  feed.zip.url = QUrl(QString::fromStdString(server.url("/Tovik.zip")));
  QNetworkAccessManager session;
  // Read after the archive is written, so the counter leaves out the setup's own peak.
  long before = peakResidentKiB();
  for (auto _ : state) UpdateInstaller::download(feed, dir.path(), session, {}, "bench");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archiveBytes));
  state.counters["peak_growth_MiB"] = static_cast<double>(peakResidentKiB() - before) / 1024.0;
}
BENCHMARK(BM_DownloadArchive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Runs the release tool through the shell, so callers must quote their paths. Error output is
// merged into the text the exception carries, and a status left at -1 counts as failure.
void release(const std::string& arguments) {
  int status = -1;
  auto out = ProcessTestSupport::shell(std::string(TOVIK_RELEASE_PATH) + " " + arguments + " 2>&1", &status);
  if (status != 0) throw std::runtime_error(out);
}

void BM_PrepareBundle(benchmark::State& state) {
  ProcessTestSupport::TempDir dir;
  auto key = dir.path() / "key.pem";
  // The tool writes the private key to the file and prints the public one, which is trimmed for
  // prepare.
  auto publicKey = ProcessTestSupport::trimmed(
      ProcessTestSupport::shell(std::string(TOVIK_RELEASE_PATH) + " keygen '" + key.string() + "'"));
  auto bundle = dir.path() / "release/Tovik";
  std::string contents(archiveBytes / bundleFiles, 'b');
  for (int i = 0; i < bundleFiles; ++i) {
    // Spreads the files over 20 folders of 100 each; file 23 goes into lib/part3.
    auto file = bundle / ("lib/part" + std::to_string(i % 20)) / ("file" + std::to_string(i));
    fs::create_directories(file.parent_path());
    contents[0] = static_cast<char>(i);
    ProcessTestSupport::writeFile(file, contents);
  }
  fs::create_directories(bundle / "share/tovik");
  ProcessTestSupport::writeFile(bundle / BundleInfo::infoPath,
                                R"({"CFBundleIdentifier":"com.fennowick.Tovik","CFBundleShortVersionString":"2.0","CFBundleVersion":"7"})");
  // Signing comes after the last bundle file is written and before zipping, so the archive holds
  // the signed bundle.
  release("sign-bundle '" + bundle.string() + "' '" + key.string() + "'");
  auto archive = dir.path() / "Tovik-2.0.zip";
  release("zip '" + bundle.string() + "' '" + archive.string() + "'");
  auto installed = dir.path() / "opt/Tovik";
  fs::create_directories(installed);
  for (auto _ : state) {
    // Version and build match the info file written above.
    auto staged = UpdateInstaller::prepare(archive, "2.0", 7, installed, publicKey);
    state.PauseTiming();
    // The staged copy is removed with the clock stopped, so deleting 2,000 files is not timed and
    // copies do not pile up on disk.
    fs::remove_all(staged.parent_path());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrepareBundle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
