#include <gtest/gtest.h>

#include "CalendarStore.h"
#include "ManualScheduler.h"

namespace {

using Status = PermissionAccess::Status;

// The calendar service: what it holds, whether it is up, and reads that
// wait until the test answers them.
class FakeSource final : public CalendarSource {
 public:
  State current = State::untried;
  bool comesUp = true;
  std::vector<CalendarEvent> events;
  bool holdReads = false;
  std::vector<std::function<void()>> heldReads;
  int reads = 0;
  int connects = 0;
  QDateTime readFrom, readTo;

  State state() const override { return current; }
  void connect(std::function<void()> done) override {
    ++connects;
    current = comesUp ? State::available : State::unavailable;
    done();
  }
  void fetch(const QDateTime& from, const QDateTime& to,
             std::function<void(std::vector<CalendarEvent>)> done) override {
    ++reads;
    readFrom = from;
    readTo = to;
    auto answer = [this, done = std::move(done)] { done(events); };
    if (holdReads) heldReads.push_back(answer);
    else answer();
  }
  void answerHeld() {
    auto held = std::move(heldReads);
    for (auto& answer : held) answer();
  }
};

const QDateTime t0(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);

CalendarEvent event(const QString& uid, double startAhead, double length = 1800) {
  CalendarEvent e;
  e.uid = uid;
  e.title = uid;
  e.start = t0.addMSecs(static_cast<qint64>(startAhead * 1000));
  e.end = e.start.addMSecs(static_cast<qint64>(length * 1000));
  return e;
}

struct StoreFixture : ::testing::Test {
  FakeSource source;
  ManualScheduler scheduler;
  QDateTime now = t0;
  std::vector<NotchBanner> banners;
  std::vector<QString> sounds;
  std::vector<QUrl> opened;
  CalendarStore store{CalendarStore::Services{
      .source = &source,
      .scheduler = &scheduler,
      .now = [this] { return now; },
      .remind = [this](const NotchBanner& b) { banners.push_back(b); },
      .play = [this](const QString& s) { sounds.push_back(s); },
      .open = [this](const QUrl& u) { opened.push_back(u); },
  }};

  void switchOn() {
    store.permission.enabled = true;
    store.permission.refresh();
  }
  // Moves both clocks on by one tick.
  void tick(double seconds = CalendarStore::tickInterval) {
    now = now.addMSecs(static_cast<qint64>(seconds * 1000));
    scheduler.advance(seconds);
  }
};

}  // namespace

TEST(CalendarChoose, SkipsAllDayEndedAndDeclinedAndKeepsTheSourceOrderAtOneStart) {
  auto allDay = event("all-day", -3600, 86400);
  allDay.allDay = true;
  auto ended = event("ended", -7200, 7199);
  auto declined = event("declined", 60);
  declined.ownAddress = "me@example.com";
  declined.attendees = {{"bob@example.com", false}, {"me@example.com", true}};
  auto tentative = event("tentative", 120);
  tentative.ownAddress = "me@example.com";
  tentative.attendees = {{"me@example.com", false}};
  auto firstListed = event("first listed", 600);
  auto secondListed = event("second listed", 600);
  auto later = event("later", 900);

  EXPECT_FALSE(CalendarStore::choose({allDay, ended}, t0).has_value());
  EXPECT_EQ(CalendarStore::choose({later, declined, tentative, allDay}, t0)->title, "tentative");
  EXPECT_EQ(CalendarStore::choose({later, firstListed, secondListed}, t0)->title, "first listed");
  EXPECT_EQ(CalendarStore::choose({later, event("running", -7200, 7800)}, t0)->title, "running");
}

TEST(CalendarChoose, MeetingFieldsFromTheEvent) {
  auto e = event("uid-1", 600);
  e.title.clear();
  e.start = QDateTime::fromSecsSinceEpoch(1734270000);
  e.end = e.start.addSecs(1800);
  e.location = "Room 4";
  const auto plain = CalendarStore::meeting(e);
  EXPECT_EQ(plain.id, "uid-1|1734270000.0");
  EXPECT_EQ(plain.title, "Event");
  EXPECT_EQ(plain.colorHex, "#8E939C");
  EXPECT_EQ(plain.location, QString("Room 4"));
  EXPECT_FALSE(plain.joinURL.has_value());
  e.colorHex = "#7F7F00";
  e.location.clear();
  EXPECT_EQ(CalendarStore::meeting(e).colorHex, "#7F7F00");
  EXPECT_FALSE(CalendarStore::meeting(e).location.has_value());
}

TEST_F(StoreFixture, AccessFollowsTheServiceAndRequestingTriesAgain) {
  source.comesUp = false;
  switchOn();  // the first read reaches for the service
  EXPECT_EQ(store.permission.status(), Status::denied);
  EXPECT_FALSE(store.authorized());
  EXPECT_FALSE(store.next().has_value());
  EXPECT_EQ(source.reads, 0);

  source.comesUp = true;
  source.events = {event("standup", 600)};
  store.permission.requestAccess();
  EXPECT_EQ(store.permission.status(), Status::allowed);
  EXPECT_FALSE(store.permission.requesting());
  EXPECT_TRUE(store.authorized());
  ASSERT_TRUE(store.next().has_value());
  EXPECT_EQ(store.next()->title, "standup");
  EXPECT_EQ(source.readFrom, t0.addSecs(-3 * 3600));
  EXPECT_EQ(source.readTo, t0.addSecs(12 * 3600));
}

TEST_F(StoreFixture, ChangesAndTicksReadAgainAndSwitchingOffStopsAll) {
  source.events = {event("standup", 3600)};
  switchOn();
  ASSERT_EQ(store.next()->title, "standup");
  source.events = {event("moved", 1200)};
  source.changed();
  EXPECT_EQ(store.next()->title, "moved");

  const int readsBefore = source.reads;
  tick();
  EXPECT_GT(source.reads, readsBefore);

  store.permission.enabled = false;
  store.permission.onUnavailable();
  EXPECT_FALSE(store.next().has_value());
  EXPECT_FALSE(store.authorized());
  const int readsOff = source.reads;
  tick();
  tick();
  EXPECT_EQ(source.reads, readsOff);
}

TEST_F(StoreFixture, OneReadAtATimeAndNoneLandsAfterStopping) {
  source.events = {event("first", 600)};
  switchOn();
  source.holdReads = true;
  source.events = {event("second", 600)};
  source.changed();
  source.changed();  // during the read: one more afterwards, not two
  EXPECT_EQ(source.heldReads.size(), 1u);
  source.answerHeld();
  EXPECT_EQ(source.heldReads.size(), 1u);
  source.answerHeld();
  EXPECT_EQ(store.next()->title, "second");

  source.changed();
  store.permission.onUnavailable();
  source.answerHeld();
  EXPECT_FALSE(store.next().has_value());
}

TEST_F(StoreFixture, RemindsOnceWithinFiveMinutes) {
  struct Case {
    double startAhead;  // seconds at the tick
    const char* text;   // empty: no reminder
  };
  for (const Case& c : {Case{300.5, ""}, Case{300, "5m · Sync"}, Case{29, "1m · Sync"}, Case{89, "1m · Sync"},
                        Case{90, "2m · Sync"}, Case{0, ""}, Case{-60, ""}}) {
    SCOPED_TRACE(c.startAhead);
    FakeSource fresh;
    ManualScheduler clock;
    QDateTime wall = t0;
    std::vector<NotchBanner> shown;
    std::vector<QString> played;
    CalendarStore s{CalendarStore::Services{.source = &fresh,
                                            .scheduler = &clock,
                                            .now = [&] { return wall; },
                                            .remind = [&](const NotchBanner& b) { shown.push_back(b); },
                                            .play = [&](const QString& n) { played.push_back(n); },
                                            .open = {}}};
    auto e = event("Sync", c.startAhead + 30, 1800);
    e.colorHex = "#112233";
    fresh.events = {e};
    s.permission.enabled = true;
    s.permission.refresh();
    wall = wall.addSecs(30);
    clock.advance(30);
    if (*c.text == 0) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(shown[0].icon, "calendar");
    EXPECT_EQ(shown[0].tintHex, "#112233");
    EXPECT_EQ(played, std::vector<QString>{"new-question"});
  }
}

TEST_F(StoreFixture, TheSameMeetingIsNotRemindedTwiceButAMovedOneIs) {
  source.events = {event("Sync", 250)};
  switchOn();
  tick();
  tick();
  EXPECT_EQ(banners.size(), 1u);
  source.events = {event("Sync", 260)};  // moved: a new start, a new id
  source.changed();
  tick();
  EXPECT_EQ(banners.size(), 2u);
}

TEST_F(StoreFixture, JoinOpensOnlyAJoinLink) {
  auto withLink = event("call", 600);
  withLink.notes = "https://zoom.us/j/5";
  store.join(CalendarStore::meeting(withLink));
  auto hostile = event("hostile", 600);
  hostile.url = "file:///etc/passwd";
  store.join(CalendarStore::meeting(hostile));
  EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://zoom.us/j/5")});
}
