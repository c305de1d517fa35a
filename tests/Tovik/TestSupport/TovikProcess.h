#pragma once
// The real program (or its helper) started as a child process in a
// temporary home of its own: its files, its standard output and error, its
// exit status. Tests that start the program with a display add the
// display's variables to the home's environment.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MonotonicClock.h"
#include "ProcessGroup.h"

namespace tovikprocess {

namespace fs = std::filesystem;

inline constexpr double deadline = 60;  // seconds; generous for a loaded machine

inline std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// How often `part` stands in `text`.
inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

inline bool waitFor(const std::function<bool()>& condition, double seconds = deadline) {
  const double end = MonotonicClock::now() + seconds;
  while (!condition()) {
    if (MonotonicClock::now() > end) return false;
    ::usleep(20000);
  }
  return true;
}

class Home {
 public:
  Home() {
    std::string pattern = (fs::temp_directory_path() / "tovik-proc-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "project");
  }
  ~Home() { fs::remove_all(root_); }

  const fs::path& path() const { return root_; }
  fs::path project() const { return fs::canonical(root_ / "project"); }
  fs::path bridge() const { return root_ / ".local/share/Tovik/Codex"; }
  fs::path socket() const { return bridge() / "bridge.sock"; }
  fs::path defaults() const { return root_ / "config/Tovik/defaults.json"; }

  std::vector<std::string> environment() const {
    std::vector<std::string> env{"HOME=" + root_.string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                 "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.insert(env.end(), extra_.begin(), extra_.end());
    return env;
  }
  // Further variables ("NAME=value") for every process started from here on.
  void addEnvironment(std::string variable) { extra_.push_back(std::move(variable)); }

 private:
  fs::path root_;
  std::vector<std::string> extra_;
};

// One child process with its standard output and error in files.
class Process {
 public:
  // `output`: a descriptor for its standard output instead of a file;
  // `directory`: where it runs, else where the test does.
  Process(const Home& home, const fs::path& program, std::vector<std::string> args, const std::string& name,
          const std::string& input = {}, int output = -1, const fs::path& directory = {})
      : out_(home.path() / (name + ".out")), err_(home.path() / (name + ".err")) {
    const fs::path in = home.path() / (name + ".in");
    { std::ofstream(in, std::ios::binary) << input; }
    args.insert(args.begin(), program.string());
    std::vector<std::string> env = home.environment();
    const char *inPath = in.c_str(), *outPath = out_.c_str(), *errPath = err_.c_str();
    const char* where = directory.empty() ? nullptr : directory.c_str();
    pid_ = ProcessGroup::spawn(args, &env, [=] {
      if (where && ::chdir(where) != 0) ::_exit(126);
      const int i = ::open(inPath, O_RDONLY);
      const int o = output >= 0 ? output : ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (i < 0 || o < 0 || e < 0) ::_exit(126);
      ::dup2(i, 0), ::dup2(o, 1), ::dup2(e, 2);
    });
  }
  ~Process() {
    if (pid_ > 0 && !status_) ProcessGroup::stop(pid_, 0);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  std::string out() const { return readFile(out_); }
  std::string err() const { return readFile(err_); }
  bool running() {
    poll();
    return !status_;
  }
  void signal(int s) { ::kill(pid_, s); }
  // The exit status, or -1 when it did not end in time (it is then killed).
  int exitStatus(double seconds = deadline) {
    waitFor([&] { return !running(); }, seconds);
    if (!status_) return -1;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  }

 private:
  void poll() {
    if (status_ || pid_ <= 0) return;
    int s = 0;
    if (::waitpid(pid_, &s, WNOHANG) == pid_) status_ = s;
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  fs::path out_;
  fs::path err_;
};

}  // namespace tovikprocess
