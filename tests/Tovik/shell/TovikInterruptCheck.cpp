// The real program interrupted and started again: what killed work left
// behind is gone after the next start (and what a running Tovik still uses
// stays), a connect killed with SIGKILL at each of its writes is finished by
// one more connect or undone by a disconnect with the user's files back as
// they were, and a connect on a full disk says so and ends with status 1.

#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <poll.h>

#include <cstring>

#include <gtest/gtest.h>

#include "ChildAtWork.h"
#include "CodexJSON.h"
#include "Leftovers.h"
#include "TovikProcess.h"

namespace fs = std::filesystem;
using namespace tovikprocess;

namespace {

const fs::path app = TOVIK_APP;

constexpr const char* reviewHooks = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
constexpr const char* userConfig = "model = \"gpt-5\"\n\n[mcp_servers.docs]\ncommand = \"docs-server\"\n";
constexpr const char* userHooks =
    R"({"hooks":{"Stop":[{"hooks":[{"command":"notify-send done","type":"command"}]}]}})";

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// A child process that holds the given items open under their locks, as a
// running Tovik holds the temporaries it works in, until it is killed.
void holdOpen(const std::vector<fs::path>& items, const ChildAtWork::StopHere& stopHere) {
  for (const fs::path& item : items) {
    const int fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !Leftovers::claim(fd)) return;
  }
  stopHere();
}

TEST(TovikInterrupted, AStartRemovesWhatKilledWorkLeftAndKeepsWhatARunningTovikUses) {
  Home home;
  const fs::path opt = home.path() / ".local/opt";
  const fs::path inbox = home.path() / ".local/share/Tovik/inbox";
  const fs::path config = home.path() / "config/Tovik";
  write(config / "defaults.json", "{\"soundEnabled\": false}\n");
  write(inbox / "notes.txt", "mine");

  // Left by killed work: an update's half-unpacked tree, an import's copy, a
  // half-written preferences file.
  const std::vector<fs::path> leftovers = {opt / ".tovik-staging-Ab12Cd",
                                           inbox / ".tovik-import-0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9",
                                           config / ".defaults.json.Xy34Zw"};
  write(leftovers[0] / "Tovik/bin/Tovik", "old build");
  fs::create_directory_symlink(home.project(), leftovers[0] / "Tovik/link-out");
  write(leftovers[1] / "file", std::string(4096, 'c'));
  write(leftovers[2], "{\"half");
  // In use by a running Tovik: the same kinds, held.
  const std::vector<fs::path> inUse = {opt / ".tovik-staging-InUse1",
                                       inbox / ".tovik-import-11111111-2222-4333-8444-555555555555",
                                       config / ".defaults.json.InUse2"};
  fs::create_directories(inUse[0]);
  fs::create_directories(inUse[1]);
  write(inUse[2], "{");
  ChildAtWork running([&](const ChildAtWork::StopHere& stopHere) { holdOpen(inUse, stopHere); });
  ASSERT_TRUE(running.stopped());
  // Names that are not Tovik's temporaries.
  const std::vector<fs::path> others = {opt / ".tovik-staging-notes", opt / "Tovik", inbox / ".tovik-import-mine",
                                        config / ".defaults.json.bak"};
  for (const fs::path& other : others) write(other / "x", "user");
  write(home.project() / "keep.txt", "precious");

  Process tovik(home, app, {"--headless"}, "tovik");
  ASSERT_TRUE(waitFor([&] { return fs::exists(home.socket()); })) << tovik.err();
  for (const fs::path& item : leftovers) {
    EXPECT_TRUE(waitFor([&] { return !fs::exists(fs::symlink_status(item)); }, 10)) << item;
  }
  for (const fs::path& item : inUse) EXPECT_TRUE(fs::exists(item)) << item;
  for (const fs::path& item : others) EXPECT_TRUE(fs::exists(item / "x")) << item;
  EXPECT_EQ(readFile(inbox / "notes.txt"), "mine");
  EXPECT_EQ(readFile(home.project() / "keep.txt"), "precious");  // the link inside was not followed
  EXPECT_EQ(CodexJSON::decode(readFile(config / "defaults.json"))["soundEnabled"], CodexJSON(false));
  tovik.signal(SIGTERM);
  EXPECT_EQ(tovik.exitStatus(), 0) << tovik.err();
}

// Waits for `name` to be put in place in the watched folder (Codex files are
// replaced by a rename) and kills the process at once.
bool killWhenPlaced(int watch, const std::string& name, Process& process) {
  const double end = MonotonicClock::now() + deadline;
  alignas(inotify_event) char buffer[8192];
  while (MonotonicClock::now() < end && process.running()) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len && name == event->name) {
        process.signal(SIGKILL);
        return process.exitStatus() == 128 + SIGKILL;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

bool connectedOnDisk(const fs::path& codex) {
  return fs::exists(codex / "tovik-connection.json") &&
         readFile(codex / "config.toml").find("# BEGIN TOVIK CODEX COORDINATOR") != std::string::npos;
}

// Disconnects from the command line and waits until Tovik's entries are out.
void disconnect(const Home& home, const fs::path& codex) {
  Process again(home, app, {"--headless", "--disconnect"}, "disconnect");
  EXPECT_TRUE(waitFor([&] {
    return !fs::exists(codex / "tovik-connection.json") &&
           !CodexJSON::decode(readFile(home.defaults())).objectValue()->contains("codexConnectedProject");
  })) << again.out() << again.err();
  again.signal(SIGTERM);
  EXPECT_EQ(again.exitStatus(), 0) << again.err();
}

TEST(TovikInterrupted, AConnectKilledAtAnyWriteIsFinishedByConnectingOrUndoneByDisconnecting) {
  const struct {
    const char* killAt;
    bool connectAgain;
  } cases[] = {{"tovik-connection.json", false}, {"hooks.json", false}, {"config.toml", false},
               {"tovik-connection.json", true},  {"hooks.json", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.killAt) + (c.connectAgain ? ", connect again" : ", disconnect"));
    Home home;
    const fs::path codex = home.project() / ".codex";
    write(codex / "config.toml", userConfig);
    write(codex / "hooks.json", userHooks);
    // Large preferences take their time to reach the disk.
    write(home.defaults(), CodexJSON(CodexJSON::Object{{"padding", CodexJSON(std::string(3'500'000, 'p'))}}).encode());

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(::inotify_add_watch(watch, codex.c_str(), IN_MOVED_TO | IN_CREATE), 0);
    Process killed(home, app, {"--headless", "--connect", home.project().string()}, "killed");
    ASSERT_TRUE(killWhenPlaced(watch, c.killAt, killed)) << killed.err();
    ::close(watch);
    ASSERT_TRUE(fs::exists(codex / "tovik-connection.json")) << "killed after the record was written";

    if (c.connectAgain) {
      Process again(home, app, {"--headless", "--connect", home.project().string()}, "again");
      ASSERT_TRUE(waitFor([&] { return again.out().find(reviewHooks) != std::string::npos; }))
          << again.out() << again.err();
      EXPECT_TRUE(connectedOnDisk(codex));
      again.signal(SIGTERM);
      EXPECT_EQ(again.exitStatus(), 0) << again.err();
    }
    disconnect(home, codex);
    EXPECT_EQ(readFile(codex / "config.toml"), userConfig);
    EXPECT_EQ(CodexJSON::decode(readFile(codex / "hooks.json")), CodexJSON::decode(userHooks));
    EXPECT_FALSE(fs::exists(codex / "tovik-connection.json"));
    EXPECT_NE(readFile(home.defaults()).find("\"padding\""), std::string::npos) << "other preferences stay";
  }
}

// A small file system mounted over a folder for one test.
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    mounted_ = ::mount("tovik-test", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) return;
    // Filled to the last byte.
    std::ofstream fill(at_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST(TovikInterrupted, AConnectOnAFullDiskSaysSoAndEndsWithStatusOne) {
  const struct {
    const char* full;  // under the home
    bool projectTouched;
  } cases[] = {{"project", true}, {"config", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full);
    Home home;
    SmallDisk disk(home.path() / c.full);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root)";

    Process tovik(home, app, {"--headless", "--connect", home.project().string()}, "tovik");
    EXPECT_EQ(tovik.exitStatus(), 1) << tovik.out() << tovik.err();
    // The reason reaches the terminal once, on standard error: not again
    // among the team's messages, nor for every write of the preferences.
    EXPECT_NE(tovik.err().find(std::string("Tovik: ")), std::string::npos) << tovik.err();
    EXPECT_EQ(occurrences(tovik.err(), std::strerror(ENOSPC)), 1u) << tovik.err();
    EXPECT_EQ(occurrences(tovik.out(), std::strerror(ENOSPC)), 0u) << tovik.out();
    const fs::path codex = home.project() / ".codex";
    EXPECT_FALSE(fs::exists(codex / "tovik-connection.json"));
    EXPECT_FALSE(fs::exists(codex / "config.toml"));
    if (!c.projectTouched) {
      EXPECT_FALSE(fs::exists(codex)) << "nothing is written before the project is remembered";
    }
  }
}

}  // namespace
