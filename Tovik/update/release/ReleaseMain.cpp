// tovik-release: what a maintainer runs to publish an update.
//
//   tovik-release keygen KEY.pem
//   tovik-release sign-bundle PREFIX KEY.pem
//   tovik-release zip PREFIX OUT.zip
//   tovik-release feed KEY.pem ARCHIVE.zip OUTDIR --version V --build N
//       --minimum-system V --zip-url URL --changelog URL --note TEXT [--note TEXT ...]

#include <fcntl.h>
#include <unistd.h>

#include <TovikPairing/Base64.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ReleaseArchive.h"
#include "UniqueFd.h"
#include "UpdateCrypto.h"
#include "UpdateManifest.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view usage =
    "usage: tovik-release keygen KEY.pem\n"
    "       tovik-release sign-bundle PREFIX KEY.pem\n"
    "       tovik-release zip PREFIX OUT.zip\n"
    "       tovik-release feed KEY.pem ARCHIVE.zip OUTDIR --version V --build N --minimum-system V\n"
    "                          --zip-url URL --changelog URL --note TEXT [--note TEXT ...]\n";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  // The test is on `in`, which fails when the file cannot be opened. An empty file marks only
  // `contents` as failed and is returned as an empty string.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return contents.str();
}

UpdateCrypto::SigningKey loadKey(const fs::path& path) {
  auto key = UpdateCrypto::SigningKey::fromPem(readFile(path));
  if (!key) throw std::runtime_error(path.string() + " is not an Ed25519 private key");
  return *key;
}

void writeFile(const fs::path& path, std::string_view bytes) {
  if (int error = AtomicFile::replace(path, bytes)) throw std::system_error(error, std::generic_category(), path.string());
}

// The private key is made readable by its owner only and never overwrites one.
int keygen(const fs::path& keyFile) {
  auto key = UpdateCrypto::SigningKey::generate();
  // The mode is given at creation, so the file is at no moment readable by others, and `O_EXCL`
  // makes the call fail if the name is already taken.
  UniqueFd fd(::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) throw std::system_error(errno, std::generic_category(), keyFile.string());
  // Closing is checked because a write error may surface only then. It runs only after a
  // successful write, so `errno` belongs to the close when `error` is zero.
  if (int error = AtomicFile::writeAll(fd.get(), key.pem()); error || fd.close() != 0)
    throw std::system_error(error ? error : errno, std::generic_category(), keyFile.string());
  // Prints the public half in base64, the form in which `UpdateManifest::verify` takes its key.
  std::cout << TovikPairing::base64Encode(key.publicKey()) << "\n";
  return 0;
}

struct FeedOptions {
  // Keyed by the last word of the option's name; see `feedOptions`.
  std::map<std::string, std::string> values;
  std::vector<std::string> notes;
};

FeedOptions feedOptions(const std::vector<std::string>& args) {
  FeedOptions options;
  // Reads name and value in pairs. The bound keeps `i + 1` inside the list, so a last name without
  // a value is passed over here and caught by the parity test below.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    // Notes add up in the order given, while any other option given twice keeps its last value.
    // The key is the text after the last dash: `--minimum-system` becomes "system" and `--zip-url`
    // becomes "url", so two options with the same last word would collide.
    if (args[i] == "--note")
      options.notes.push_back(args[i + 1]);
    else
      options.values[args[i].substr(args[i].rfind('-') + 1)] = args[i + 1];
  }
  for (const char* required : {"version", "build", "system", "url", "changelog"})
    if (!options.values.count(required)) throw std::runtime_error(std::string(usage));
  if (args.size() % 2 != 0) throw std::runtime_error(std::string(usage));
  return options;
}

int feed(const fs::path& keyFile, const fs::path& archive, const fs::path& outDir, const FeedOptions& options) {
  auto key = loadKey(keyFile);
  // Digest and size describe the archive as it is now, so the zip has to be final before the feed
  // is made.
  auto digest = UpdateCrypto::sha256HexOfFile(archive);
  if (!digest) throw std::runtime_error("cannot read " + archive.string());
  // The build is stored as a JSON number, and `stoll` throws if the text does not start with one.
  // That happens before anything is written to the output folder.
  nlohmann::json document = {
      {"version", options.values.at("version")},
      {"build", std::stoll(options.values.at("build"))},
      {"minimumSystemVersion", options.values.at("system")},
      {"zip", {{"url", options.values.at("url")}, {"size", fs::file_size(archive)}, {"sha256", *digest}}},
      {"notes", options.notes},
      {"changelog", options.values.at("changelog")},
  };
  // The same bytes, newline included, are written and signed, so editing `feed.json` afterwards
  // invalidates its signature.
  auto bytes = document.dump(2) + "\n";
  fs::create_directories(outDir);
  writeFile(outDir / "feed.json", bytes);
  writeFile(outDir / "feed.json.sig", TovikPairing::base64Encode(key.sign(bytes)) + "\n");
  return 0;
}

// A wrong command or argument count prints the usage and returns 2, while a failing command throws
// and ends with 1 in `main`. For one release, `sign-bundle` has to run before `zip`, which refuses
// a bundle whose manifest does not match its tree, and `feed` needs the finished zip.
int run(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "keygen") return keygen(args[1]);
  if (args.size() == 3 && args[0] == "sign-bundle") {
    UpdateManifest::sign(args[1], loadKey(args[2]));
    return 0;
  }
  if (args.size() == 3 && args[0] == "zip") {
    writeUpdateArchive(args[1], args[2]);
    return 0;
  }
  if (args.size() >= 4 && args[0] == "feed")
    return feed(args[1], args[2], args[3], feedOptions({args.begin() + 4, args.end()}));
  std::cerr << usage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // `filesystem_error` is itself a `std::exception`, so its handler has to come first or it would
  // never run.
  try {
    return run({argv + 1, argv + argc});
  } catch (const fs::filesystem_error& error) {
    // Its own text is the library's ("filesystem error: ..."), not a sentence.
    std::cerr << "tovik-release: " << error.path1().string() << ": " << error.code().message() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "tovik-release: " << error.what() << "\n";
    return 1;
  }
}
