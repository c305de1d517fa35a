// The calendar store on a real Evolution Data Server, started on a private
// session bus with a temporary home; the events are written with libecal.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include "CalendarStore.h"
#include "EdsCalendarSource.h"
#include "ManualScheduler.h"
#include "PrivateSessionBus.h"
#include "QtTestSupport.h"

#undef signals
#include <libecal/libecal.h>

namespace {

QString icalTime(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

struct Writer {
  ESourceRegistry* registry = nullptr;

  ECalClient* calendar(ESource* source) {
    EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 30, nullptr, nullptr);
    return client ? E_CAL_CLIENT(client) : nullptr;
  }
  ESource* newCalendar(const char* name, const char* color) {
    ESource* source = e_source_new(nullptr, nullptr, nullptr);
    e_source_set_display_name(source, name);
    e_source_set_parent(source, "local-stub");
    auto* ext = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(ext), "local");
    e_source_selectable_set_color(ext, color);
    if (!e_source_registry_commit_source_sync(registry, source, nullptr, nullptr)) return nullptr;
    return source;
  }
  static bool add(ECalClient* client, const QString& vevent) {
    const QByteArray text = vevent.toUtf8();
    ICalComponent* component = i_cal_component_new_from_string(text.constData());
    if (!component) return false;
    const bool ok = e_cal_client_create_object_sync(client, component, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                                    nullptr);
    g_object_unref(component);
    return ok;
  }
};

QString vevent(const QString& uid, const QString& title, const QDateTime& start, int minutes,
               const QString& extra = {}) {
  return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:%2\r\nDTSTAMP:%3\r\nDTSTART:%3\r\nDTEND:%4\r\n%5END:VEVENT\r\n")
      .arg(uid, title, icalTime(start), icalTime(start.addSecs(minutes * 60)), extra);
}

struct EdsFixture : ::testing::Test {
  QTemporaryDir home;
  PrivateSessionBus bus;

  void SetUp() override {
    testApplication();
    ASSERT_TRUE(home.isValid());
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(name, (home.path() + "/" + name).toUtf8());
    qputenv("GSETTINGS_BACKEND", "memory");
  }
  bool startBus() {
    if (!bus.start()) return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    return true;
  }
};

}  // namespace

TEST_F(EdsFixture, NextMeetingFollowsTheCalendarsAndTheirEdits) {
  if (!startBus()) GTEST_SKIP() << "no dbus-daemon";
  Writer writer;
  writer.registry = e_source_registry_new_sync(nullptr, nullptr);
  if (!writer.registry) GTEST_SKIP() << "no Evolution Data Server";
  ESource* personal = e_source_registry_ref_builtin_calendar(writer.registry);
  ESource* work = writer.newCalendar("Work", "#336699");
  ASSERT_NE(work, nullptr);
  ECalClient* personalCalendar = writer.calendar(personal);
  ECalClient* workCalendar = writer.calendar(work);
  ASSERT_TRUE(personalCalendar && workCalendar);

  const qint64 seconds = QDateTime::currentSecsSinceEpoch();
  const QDateTime now = QDateTime::fromSecsSinceEpoch(seconds - seconds % 60, QTimeZone::utc());
  const QDateTime weeklyStart = now.addDays(-14).addSecs(20 * 60);
  ASSERT_TRUE(Writer::add(personalCalendar,
                          QStringLiteral("BEGIN:VEVENT\r\nUID:all-day\r\nSUMMARY:Holiday\r\nDTSTAMP:%1\r\n"
                                         "DTSTART;VALUE=DATE:%2\r\nDTEND;VALUE=DATE:%3\r\nEND:VEVENT\r\n")
                              .arg(icalTime(now), now.date().toString("yyyyMMdd"),
                                   now.date().addDays(1).toString("yyyyMMdd"))));
  ASSERT_TRUE(Writer::add(workCalendar, vevent("weekly", "Weekly", weeklyStart, 30, "RRULE:FREQ=WEEKLY\r\n")));
  ASSERT_TRUE(Writer::add(personalCalendar, vevent("same-start", "Lunch", now.addSecs(20 * 60), 30)));
  ASSERT_TRUE(Writer::add(personalCalendar, vevent("app-link", "App link", now.addSecs(90 * 60), 30,
                                                   "URL:zoommtg://zoom.us/join?confno=1\r\n"
                                                   "DESCRIPTION:Browser: https://zoom.us/j/1\r\n")));
  ASSERT_TRUE(Writer::add(personalCalendar,
                          vevent("hostile", "Hostile", now.addSecs(120 * 60), 30, "URL:file:///etc/passwd\r\n")));

  EdsCalendarSource source;
  ManualScheduler scheduler;
  QDateTime wall = now;
  CalendarStore store{CalendarStore::Services{
      .source = &source, .scheduler = &scheduler, .now = [&] { return wall; }, .remind = {}, .play = {}, .open = {}}};
  store.permission.enabled = true;
  store.permission.refresh();
  ASSERT_TRUE(waitUntil([&] { return store.next().has_value(); }, 60)) << "status "
                                                                       << int(store.permission.status());
  EXPECT_EQ(store.permission.status(), PermissionAccess::Status::allowed);
  // The weekly repeat's occurrence today, listed before the personal lunch
  // at the same start only if its calendar came first: either is right, the
  // all-day holiday never is.
  const QDateTime today = weeklyStart.addDays(14);
  EXPECT_EQ(store.next()->start, today) << store.next()->title.toStdString();
  if (store.next()->title == "Weekly") {
    EXPECT_EQ(store.next()->id, "weekly|" + QString::number(today.toSecsSinceEpoch()) + ".0");
    EXPECT_EQ(store.next()->colorHex, "#336699");
  } else {
    EXPECT_EQ(store.next()->title, "Lunch");
  }

  // An edit reaches next by the following tick at the latest.
  ASSERT_TRUE(Writer::add(workCalendar, vevent("urgent", "Urgent", now.addSecs(5 * 60), 15,
                                               "URL:https://docs.example.com/agenda\r\n"
                                               "DESCRIPTION:Agenda above\\, call on https://acme.zoom.us/j/77\r\n")));
  scheduler.advance(CalendarStore::tickInterval);
  ASSERT_TRUE(waitUntil([&] { return store.next() && store.next()->title == "Urgent"; }, 60));
  EXPECT_EQ(store.next()->joinURL, QUrl("https://acme.zoom.us/j/77"));
  EXPECT_EQ(store.next()->colorHex, "#336699");

  // The links of the later events, read through the same service.
  wall = now.addSecs(85 * 60);
  store.permission.refresh();
  ASSERT_TRUE(waitUntil([&] { return store.next() && store.next()->title == "App link"; }, 60));
  EXPECT_EQ(store.next()->joinURL, QUrl("https://zoom.us/j/1"));
  wall = now.addSecs(121 * 60);
  store.permission.refresh();
  ASSERT_TRUE(waitUntil([&] { return store.next() && store.next()->title == "Hostile"; }, 60));
  EXPECT_FALSE(store.next()->joinURL.has_value());

  store.permission.enabled = false;
  store.permission.onUnavailable();
  EXPECT_FALSE(store.next().has_value());
  g_object_unref(personalCalendar);
  g_object_unref(workCalendar);
  g_object_unref(personal);
  g_object_unref(work);
  g_object_unref(writer.registry);
}
