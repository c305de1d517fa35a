// Finished downloads told from folder listings: a fake folder whose
// listings and change events the test moves, and background work the test
// completes when it chooses.

#include <gtest/gtest.h>

#include <deque>

#include "DownloadWatcher.h"

namespace {

using Names = DownloadWatcher::Names;

class FakeWatch final : public FolderWatch {
 public:
  explicit FakeWatch(std::function<void()>* changed) : changed_(changed) {}
  ~FakeWatch() override { *changed_ = nullptr; }
  void resume(std::function<void()> changed) override { *changed_ = std::move(changed); }

 private:
  std::function<void()>* changed_;
};

struct Harness {
  DownloadWatcher make() { return DownloadWatcher(QStringLiteral("/downloads"), services()); }

  DownloadWatcher::Services services() {
    return {.readNames =
                [this](const QString&) {
                  ++listings;
                  return listing;
                },
            .openWatch = [this](const QString&) -> std::unique_ptr<FolderWatch> {
              if (!canWatch) return nullptr;
              return std::make_unique<FakeWatch>(&changed);
            },
            .runOffMain = [this](std::function<void()> work,
                                 std::function<void()> done) { pending.push_back({std::move(work), std::move(done)}); }};
  }

  // Runs the oldest background job and delivers its result.
  void finishOne() {
    auto [work, done] = std::move(pending.front());
    pending.pop_front();
    work();
    done();
  }
  void finishAll() {
    while (!pending.empty()) finishOne();
  }
  // The folder now holds `names`; one change event, everything finished.
  void settle(Names names) {
    listing = std::move(names);
    if (changed) changed();
    finishAll();
  }
  void watch(DownloadWatcher& w) {
    w.onNewFile = [this](const QString& name) { told.push_back(name); };
    w.start();
    finishAll();
  }

  std::optional<Names> listing = Names{};
  bool canWatch = true;
  int listings = 0;
  std::function<void()> changed;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> pending;
  std::vector<QString> told;
};

}  // namespace

TEST(DownloadWatcherNames, CompleteNamesAreNeitherHiddenNorPartial) {
  const std::vector<std::pair<QString, bool>> cases{
      {"report.pdf", true},         {"report.pdf.crdownload", false}, {"a.DOWNLOAD", false},
      {"movie.mkv.PART", false},    {"x.partial", false},             {"y.tmp", false},
      {"z.opdownload", false},      {".DS_Store", false},             {"part", true},
      {"notes.parts", true},        {"report.pdf.part.txt", true}};
  for (const auto& [name, complete] : cases) EXPECT_EQ(DownloadWatcher::isComplete(name), complete) << name.toStdString();

  EXPECT_EQ(DownloadWatcher::settled({"report.pdf", "report.pdf.part", "other.zip", "a.iso.CRDOWNLOAD", "a.iso"}),
            (Names{"report.pdf.part", "other.zip", "a.iso.CRDOWNLOAD"}));
}

TEST(DownloadWatcherScans, EachListingTellsOneOrTwoNewFinishedNamesButNeverMore) {
  struct Case {
    const char* what;
    std::vector<Names> listings;  // after the empty start
    std::vector<QString> told;    // "listing number:name"
  };
  const std::vector<Case> cases{
      {"a browser's partial name, then the rename", {{"report.pdf.crdownload"}, {"report.pdf"}}, {"1:report.pdf"}},
      {"Firefox: empty final name beside its part, then the part renamed over it",
       {{"report.pdf", "report.pdf.part"}, {"report.pdf", "report.pdf.part"}, {"report.pdf"}},
       {"2:report.pdf"}},
      {"two at once: the first in order", {{"b.txt", "a.txt"}}, {"0:a.txt"}},
      {"three at once: none, and never later", {{"a", "b", "c"}, {"a", "b", "c", "d"}}, {"1:d"}},
      {"hidden and partial names", {{".DS_Store", "film.mkv.PART"}}, {}},
      {"deleting tells nothing", {{"a"}, {}}, {"0:a"}},
      {"gone and back between two listings", {{"a"}, {"a"}}, {"0:a"}},
      {"back after a listing saw it gone", {{"a"}, {}, {"a"}}, {"0:a", "2:a"}},
  };
  for (const Case& c : cases) {
    Harness h;
    DownloadWatcher w = h.make();
    h.watch(w);
    size_t step = 0;
    w.onNewFile = [&](const QString& name) { h.told.push_back(QStringLiteral("%1:%2").arg(step).arg(name)); };
    for (; step < c.listings.size(); ++step) h.settle(c.listings[step]);
    EXPECT_EQ(h.told, c.told) << c.what;
  }
}

TEST(DownloadWatcherScans, NamesThereAtTheStartAreKnownExceptThoseBesideAPart) {
  Harness h;
  h.listing = Names{"old.zip", "report.pdf", "report.pdf.part"};
  DownloadWatcher w = h.make();
  h.watch(w);
  EXPECT_TRUE(w.isWatching());
  EXPECT_EQ(w.known(), (Names{"old.zip", "report.pdf.part"}));
  h.settle({"old.zip", "report.pdf"});
  EXPECT_EQ(h.told, std::vector<QString>{"report.pdf"});
}

TEST(DownloadWatcherScans, ChangesDuringAListingMakeExactlyOneMore) {
  Harness h;
  DownloadWatcher w = h.make();
  h.watch(w);
  const int before = h.listings;
  h.listing = Names{"a"};
  h.changed();
  ASSERT_EQ(h.pending.size(), 1u);
  for (int i = 0; i < 10; ++i) h.changed();
  EXPECT_EQ(h.pending.size(), 1u);
  h.finishAll();
  EXPECT_EQ(h.listings - before, 2);
  EXPECT_EQ(h.told, std::vector<QString>{"a"});
}

TEST(DownloadWatcherLifecycle, StopDropsResultsUnderWayAndStartWorksAgain) {
  Harness h;
  DownloadWatcher w = h.make();
  h.watch(w);
  h.listing = Names{"late.txt"};
  h.changed();
  w.stop();
  h.finishAll();
  EXPECT_TRUE(h.told.empty());
  EXPECT_FALSE(w.isWatching());
  EXPECT_FALSE(h.changed);  // the watch was closed

  // A start whose answer comes after a stop is dropped too.
  w.start();
  w.stop();
  h.finishAll();
  EXPECT_FALSE(w.isWatching());

  w.start();
  w.start();
  EXPECT_EQ(h.pending.size(), 1u);  // started once
  h.finishAll();
  EXPECT_TRUE(w.isWatching());
  EXPECT_EQ(w.known(), Names{"late.txt"});  // a fresh listing
  h.settle({"late.txt", "new.txt"});
  EXPECT_EQ(h.told, std::vector<QString>{"new.txt"});
}

TEST(DownloadWatcherLifecycle, AFolderThatCannotBeListedOrWatchedStaysIdleAndSilent) {
  for (const bool listable : {false, true}) {
    Harness h;
    if (!listable) h.listing = std::nullopt;
    h.canWatch = !listable;
    DownloadWatcher w = h.make();
    h.watch(w);
    EXPECT_FALSE(w.isWatching());
    EXPECT_FALSE(h.changed);
    EXPECT_TRUE(h.told.empty());
  }
  // A listing that fails while watching keeps what was seen.
  Harness h;
  h.listing = Names{"a"};
  DownloadWatcher w = h.make();
  h.watch(w);
  h.listing = std::nullopt;
  h.changed();
  h.finishAll();
  EXPECT_EQ(w.known(), Names{"a"});
  h.settle({"a"});
  EXPECT_TRUE(h.told.empty());
}

TEST(DownloadWatcherLifecycle, AWatcherGoneBeforeItsWorkEndsIsLeftAlone) {
  Harness h;
  {
    DownloadWatcher w = h.make();
    w.start();
  }
  h.finishAll();  // must not touch the released watcher
  EXPECT_TRUE(h.told.empty());
}
