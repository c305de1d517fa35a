#pragma once
// A private PulseAudio daemon for tests that need a real sound server: one
// null sink as the default sink, no default script, its own runtime folder
// and socket in a temporary folder, no exit when idle. `useForClients` points
// this process's PulseAudio clients (Qt Multimedia, libpulse) at it;
// `PulseRecording` records what reaches the sink through its monitor.
//
// Runs as root too: the daemon then only warns that it is meant for a user,
// and with HOME, XDG_RUNTIME_DIR and the state folder in the temporary folder
// it touches nothing of the machine's own sound setup. Link libpulse-simple.

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MonotonicClock.h"
#include "ProcessGroup.h"
#include "XvfbServer.h"

extern char** environ;

class PulseAudioServer {
 public:
  static constexpr int skipped = skipExitCode;
  static constexpr const char* sinkName = "tovik_null";

  // Starts `binary`; `running()` is false when its socket did not answer
  // within 20 seconds (the daemon's log is then in `log()`).
  explicit PulseAudioServer(const std::string& binary) {
    char pattern[] = "/tmp/tovik-pulse-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    folder_ = pattern;
    const std::string runtime = folder_ + "/run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    socket_ = runtime + "/native";
    {
      std::ofstream script(folder_ + "/tovik.pa");
      script << "load-module module-null-sink sink_name=" << sinkName << " rate=48000 channels=2\n"
             << "set-default-sink " << sinkName << "\n"
             << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n";
    }
    std::vector<std::string> args{binary, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                  "--system=no", "--realtime=no", "--high-priority=no", "--disallow-exit=yes",
                                  "--log-target=file:" + folder_ + "/pulseaudio.log", "-F", folder_ + "/tovik.pa"};
    std::vector<std::string> env{"HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime, "PULSE_RUNTIME_PATH=" + runtime,
                                 "PULSE_STATE_PATH=" + folder_ + "/state", "XDG_CONFIG_HOME=" + folder_ + "/config"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key != "HOME" && key != "XDG_RUNTIME_DIR" && key != "PULSE_RUNTIME_PATH" && key != "PULSE_STATE_PATH" &&
          key != "XDG_CONFIG_HOME" && key != "PULSE_SERVER" && key != "DBUS_SESSION_BUS_ADDRESS" && key != "DISPLAY")
        env.push_back(entry);
    }
    pid_ = ProcessGroup::spawn(args, &env);
    if (pid_ < 0) return;
    const double deadline = MonotonicClock::now() + 20;
    while (MonotonicClock::now() < deadline && !answers()) ::usleep(50000);
    running_ = answers();
  }

  ~PulseAudioServer() {
    ProcessGroup::stop(pid_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // The server a check's main starts before its tests. Null when there is
  // none, with `exitCode` set to what main returns: skipped when PulseAudio
  // is not installed, 1 when it did not start.
  static std::unique_ptr<PulseAudioServer> startForCheck(const char* check, int& exitCode) {
    const std::string binary = XvfbServer::findOnPath("pulseaudio");
    if (binary.empty()) {
      std::fprintf(stderr, "PulseAudio is not installed; skipping the %s check.\n", check);
      exitCode = skipped;
      return nullptr;
    }
    auto server = std::make_unique<PulseAudioServer>(binary);
    if (!server->running()) {
      std::fprintf(stderr, "PulseAudio did not start:\n%s\n", server->log().c_str());
      exitCode = 1;
      return nullptr;
    }
    return server;
  }

  // Sends this process's PulseAudio clients to this server; call it before
  // the first client connects.
  void useForClients() const { ::setenv("PULSE_SERVER", address().c_str(), 1); }

  bool running() const { return running_; }
  std::string address() const { return "unix:" + socket_; }
  std::string log() const {
    std::ifstream in(folder_ + "/pulseaudio.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  PulseAudioServer(const PulseAudioServer&) = delete;
  PulseAudioServer& operator=(const PulseAudioServer&) = delete;

 private:
  bool answers() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::string folder_;
  std::string socket_;
  pid_t pid_ = -1;
  bool running_ = false;
};

// Records the null sink's monitor, mono 32-bit float, from creation to `stop`.
class PulseRecording {
 public:
  static constexpr int rate = 48000;

  explicit PulseRecording(const std::string& server) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, 1};
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(rate / 100 * 4)};
    const std::string monitor = std::string(PulseAudioServer::sinkName) + ".monitor";
    int error = 0;
    stream_ = pa_simple_new(server.c_str(), "tovik-test", PA_STREAM_RECORD, monitor.c_str(), "monitor", &spec,
                            nullptr, &attr, &error);
    if (!stream_) {
      error_ = pa_strerror(error);
      return;
    }
    reader_ = std::thread([this] { read(); });
    // Recording has begun once the first block arrived.
    const double deadline = MonotonicClock::now() + 20;
    while (!started_ && MonotonicClock::now() < deadline) ::usleep(5000);
  }

  ~PulseRecording() { stop(); }

  bool ok() const { return stream_ && started_; }
  const std::string& error() const { return error_; }

  // Ends the recording and gives every sample recorded.
  std::vector<float> stop() {
    if (reader_.joinable()) {
      stopping_ = true;
      reader_.join();
    }
    if (stream_) {
      pa_simple_free(stream_);
      stream_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    return samples_;
  }

  // What has been recorded so far.
  std::vector<float> samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }

  // Root mean square of the loudest stretch of `seconds`, stepping by a
  // quarter of it: the level of a sound whatever the silence around it.
  static double loudestLevel(const std::vector<float>& samples, double seconds = 0.04) {
    const size_t window = std::max<size_t>(1, size_t(seconds * rate));
    double loudest = 0;
    for (size_t start = 0; start + window <= samples.size(); start += std::max<size_t>(1, window / 4))
      loudest = std::max(loudest, level(samples, start, window));
    return loudest;
  }

  // Root mean square of `count` samples from `start`.
  static double level(const std::vector<float>& samples, size_t start, size_t count) {
    double sum = 0;
    const size_t end = std::min(samples.size(), start + count);
    for (size_t i = start; i < end; ++i) sum += double(samples[i]) * samples[i];
    return end > start ? std::sqrt(sum / double(end - start)) : 0;
  }

  // Saves samples as a 16-bit PCM WAV file for a person to listen to.
  static bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) u16(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return bool(out);
  }

  PulseRecording(const PulseRecording&) = delete;
  PulseRecording& operator=(const PulseRecording&) = delete;

 private:
  void read() {
    std::vector<float> block(rate / 100);
    while (!stopping_) {
      int error = 0;
      if (pa_simple_read(stream_, block.data(), block.size() * sizeof(float), &error) < 0) break;
      std::lock_guard lock(mutex_);
      samples_.insert(samples_.end(), block.begin(), block.end());
      started_ = true;
    }
  }

  pa_simple* stream_ = nullptr;
  std::string error_;
  std::thread reader_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};
