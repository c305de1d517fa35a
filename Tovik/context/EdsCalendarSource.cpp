/*
 * Reads calendar events from Evolution Data Server without blocking the main thread. connect()
 * makes sure a session bus is there, opens the source registry and answers its callers through
 * settle(). fetch() then asks the enabled calendars for their events, opening a client for a
 * calendar that has none yet, and a shared Read joins the results and answers once the last
 * request is in. Registry and view signals run the owner's `changed`. GLib callbacks hold a plain
 * Impl pointer, so they look for cancellation before they touch it; the Qt side checks the `alive`
 * token instead.
 */
#include "EdsCalendarSource.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>
#include <map>

#include "OffMainThread.h"

// The GLib headers use `signals` as a field name.
#undef signals
#include <libecal/libecal.h>

namespace {

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

QString address(const char* value) {
  QString a = text(value).trimmed().toLower();
  if (a.startsWith(QLatin1String("mailto:"))) a.remove(0, 7);
  return a;
}

// A null error counts as not cancelled, so the callbacks can ask this before they know whether the
// call failed.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The time is read in the zone it carries: 09:00 in a zone two hours ahead of UTC becomes the
// instant 07:00 UTC.
QDateTime toDateTime(ICalTime* time) {
  return QDateTime::fromSecsSinceEpoch(i_cal_time_as_timet_with_zone(time, i_cal_time_get_timezone(time)));
}

QString urlOf(ICalComponent* component) {
  ICalProperty* property = i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY);
  if (!property) return {};
  QString url = text(i_cal_property_get_url(property));
  g_object_unref(property);
  return url;
}

// The component keeps the position of this walk, and both getters hand over a reference that the
// loop must release. An attendee without a PARTSTAT parameter counts as not declined.
std::vector<CalendarEvent::Attendee> attendeesOf(ICalComponent* component) {
  std::vector<CalendarEvent::Attendee> attendees;
  for (ICalProperty* p = i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY); p;
       p = i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY)) {
    CalendarEvent::Attendee attendee{address(i_cal_property_get_attendee(p)), false};
    if (ICalParameter* status = i_cal_property_get_first_parameter(p, I_CAL_PARTSTAT_PARAMETER)) {
      attendee.declined = i_cal_parameter_get_partstat(status) == I_CAL_PARTSTAT_DECLINED;
      g_object_unref(status);
    }
    attendees.push_back(attendee);
    g_object_unref(p);
  }
  return attendees;
}

// A missing or unreadable colour gives none; a colour name is turned into hex, "red" into
// "#FF0000".
std::optional<QString> colorOf(ESource* source) {
  auto* calendar = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
  const QColor color(text(e_source_selectable_get_color(calendar)));
  if (!color.isValid()) return std::nullopt;
  return color.name(QColor::HexRgb).toUpper();
}

// Looks for signs of a bus without connecting: the address variable first, then the `bus` entry in
// the runtime directory.
bool hasSessionBus() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

struct EdsCalendarSource::Impl {
  // `connecting` stays true from the connection request until the own address has been answered,
  // so `client` can be set while the calendar is not ready yet. Reads that arrive in between queue
  // in `waiting`.
  struct Calendar {
    ECalClient* client = nullptr;
    ECalClientView* view = nullptr;
    QString ownAddress;
    bool connecting = false;
    std::vector<std::function<void(Calendar*)>> waiting;
  };

  // One read of every calendar; answers once the last one finished.
  struct Read {
    std::function<void(std::vector<CalendarEvent>)> done;
    // One slot for each calendar, so the joined list follows the order of the sources and not the
    // order in which the answers arrive.
    std::vector<std::vector<CalendarEvent>> perCalendar;
    size_t pending = 0;
    std::weak_ptr<int> alive;
    // With two calendars `pending` starts at 3: two answers and the hold of fetch() bring it to 0,
    // and then `done` runs. If the Impl has gone by then, `done` is not called.
    void finished() {
      if (--pending > 0 || alive.expired()) return;
      std::vector<CalendarEvent> all;
      for (auto& events : perCalendar) all.insert(all.end(), events.begin(), events.end());
      done(std::move(all));
    }
  };

  // Filled on GLib's side of the instance generation, handed over whole.
  struct Instances {
    std::shared_ptr<Read> read;
    size_t index;
    std::optional<QString> colorHex;
    QString ownAddress;
    std::vector<CalendarEvent> events;
  };

  EdsCalendarSource* owner;
  State state = State::untried;
  GCancellable* cancellable = g_cancellable_new();
  ESourceRegistry* registry = nullptr;
  std::map<QString, Calendar> calendars;
  std::vector<std::function<void()>> connectWaiting;
  QTimer timeout;
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  explicit Impl(EdsCalendarSource* o) : owner(o) {
    timeout.setSingleShot(true);
    timeout.setInterval(registryTimeoutMs);
    QObject::connect(&timeout, &QTimer::timeout, [this] {
      // Cancelling makes a late registry answer end in onRegistry without settling a second time.
      // A cancelled object stays cancelled, so the next attempt needs a new one.
      g_cancellable_cancel(cancellable);
      g_object_unref(cancellable);
      cancellable = g_cancellable_new();
      settle(State::unavailable);
    });
  }

  ~Impl() {
    // Cancelling comes first: callbacks still under way then see the cancelled error and leave
    // this Impl alone.
    g_cancellable_cancel(cancellable);
    for (auto& [uid, calendar] : calendars) drop(calendar);
    if (registry) {
      g_signal_handlers_disconnect_by_data(registry, this);
      g_object_unref(registry);
    }
    g_object_unref(cancellable);
  }

  // Handlers are disconnected before the view is released, because another holder could keep it
  // alive and signal a dead Impl. The entry is left blank in the map; erasing it is the caller's
  // part, as ~Impl is iterating over the map.
  void drop(Calendar& calendar) {
    if (calendar.view) {
      g_signal_handlers_disconnect_by_data(calendar.view, this);
      e_cal_client_view_stop(calendar.view, nullptr);
      g_object_unref(calendar.view);
    }
    if (calendar.client) g_object_unref(calendar.client);
    calendar = Calendar{};
  }

  void settle(State s) {
    timeout.stop();
    state = s;
    // The list is moved out before the calls, since a callback may call connect() again and add to
    // it. The state is already set, so the callbacks can read the outcome.
    auto waiting = std::move(connectWaiting);
    for (auto& done : waiting) done();
  }

  void notifyChanged() {
    if (owner->changed) owner->changed();
  }

  static void onSourcesChanged(ESourceRegistry*, ESource* source, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // A calendar switched off, removed or recoloured is connected afresh.
    auto found = impl->calendars.find(text(e_source_get_uid(source)));
    // An entry still connecting is kept, because its `waiting` list holds reads that would
    // otherwise not be counted down.
    if (found != impl->calendars.end() && !found->second.connecting) {
      impl->drop(found->second);
      impl->calendars.erase(found);
    }
    impl->notifyChanged();
  }

  static void onViewChanged(ECalClientView*, gpointer, gpointer self) { static_cast<Impl*>(self)->notifyChanged(); }

  static void onRegistry(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_finish(result, &error);
    // Cancelled means that the timeout has already settled or the Impl is being destroyed, so
    // `self` must not be used here.
    if (cancelled(error)) {
      g_error_free(error);
      return;
    }
    auto* impl = static_cast<Impl*>(self);
    if (!registry) {
      g_error_free(error);
      impl->settle(State::unavailable);
      return;
    }
    impl->registry = registry;
    // Passing `impl` as the handler data is what lets ~Impl disconnect all five at once.
    for (const char* name : {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
      g_signal_connect(registry, name, G_CALLBACK(onSourcesChanged), impl);
    impl->settle(State::available);
  }

  // With a registry at hand `done` runs before this returns. Otherwise callers queue up and share
  // one attempt; after a failed one, the next call starts another.
  void connect(std::function<void()> done) {
    if (registry) {
      state = State::available;
      done();
      return;
    }
    connectWaiting.push_back(std::move(done));
    if (state == State::connecting) return;
    state = State::connecting;
    timeout.start();
    reachBus();
  }

  // GLib's shared session connection would end the whole process when the
  // bus goes away (its default); the calendar only counts as unavailable
  // then. The connection is made on a worker thread, so the main thread
  // never waits for the bus and the setting is in place as early as can be.
  void reachBus() {
    if (!hasSessionBus()) {
      // GLib would launch a bus of its own, tied to the X display; without
      // a session bus there is simply no calendar service.
      QTimer::singleShot(0, [this, token = std::weak_ptr<int>(alive)] {
        if (!token.expired()) settle(State::unavailable);
      });
      return;
    }
    std::weak_ptr<int> token = alive;
    runOffMain<GDBusConnection*>(
        [] {
          GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
          if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
          return bus;
        },
        [this, token](GDBusConnection* bus) {
          // The worker's reference to the bus has to be released even when the Impl is gone. No
          // bus settles as unavailable at once, without waiting for the timeout.
          if (token.expired() || !bus) {
            if (bus) g_object_unref(bus);
            if (!token.expired()) settle(State::unavailable);
            return;
          }
          g_object_unref(bus);
          // The timeout may have settled the state while the worker waited for the bus; the
          // registry is then not asked.
          if (state == State::connecting) e_source_registry_new(cancellable, &Impl::onRegistry, this);
        });
  }

  // The context of one GLib call, owned by its callback, which deletes it or passes it on. It
  // holds the uid and not a Calendar pointer, because the map entry can be erased while the call
  // is under way.
  struct Connecting {
    Impl* impl;
    QString uid;
  };

  static void onAddress(GObject* object, GAsyncResult* result, gpointer data) {
    auto* connecting = static_cast<Connecting*>(data);
    gchar* value = nullptr;
    GError* error = nullptr;
    e_client_get_backend_property_finish(E_CLIENT(object), result, &value, &error);
    if (cancelled(error)) {
      g_error_free(error);
      delete connecting;
      return;
    }
    // A calendar that cannot tell its address is still read: `value` stays null and the own
    // address becomes empty.
    if (error) g_error_free(error);
    Calendar& calendar = connecting->impl->calendars[connecting->uid];
    calendar.ownAddress = address(value);
    g_free(value);
    calendar.connecting = false;
    // This is where the queued reads go on. The list is moved out first, so a callback that queues
    // again does not disturb the loop.
    auto waiting = std::move(calendar.waiting);
    for (auto& ready : waiting) ready(&calendar);
    delete connecting;
  }

  static void onView(GObject* object, GAsyncResult* result, gpointer data) {
    auto* connecting = static_cast<Connecting*>(data);
    ECalClientView* view = nullptr;
    GError* error = nullptr;
    const bool ok = e_cal_client_get_view_finish(E_CAL_CLIENT(object), result, &view, &error);
    // Without a view the calendar can still be read; its own changes are just not signalled.
    if (cancelled(error) || !ok) {
      if (error) g_error_free(error);
      delete connecting;
      return;
    }
    Impl* impl = connecting->impl;
    impl->calendars[connecting->uid].view = view;
    for (const char* name : {"objects-added", "objects-modified", "objects-removed"})
      g_signal_connect(view, name, G_CALLBACK(onViewChanged), impl);
    // With no flags the view reports later changes and not the objects already there, which a read
    // brings anyway.
    e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
    e_cal_client_view_start(view, nullptr);
    delete connecting;
  }

  static void onClient(GObject*, GAsyncResult* result, gpointer data) {
    auto* connecting = static_cast<Connecting*>(data);
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_finish(result, &error);
    if (cancelled(error)) {
      g_error_free(error);
      delete connecting;
      return;
    }
    Impl* impl = connecting->impl;
    Calendar& calendar = impl->calendars[connecting->uid];
    if (!client) {
      // This calendar is left out of the read; the next read tries again.
      g_error_free(error);
      // The callbacks are taken out before the erase destroys their entry. Calling them with null
      // lets each waiting read count this calendar as finished.
      auto waiting = std::move(calendar.waiting);
      impl->calendars.erase(connecting->uid);
      for (auto& ready : waiting) ready(nullptr);
      delete connecting;
      return;
    }
    calendar.client = E_CAL_CLIENT(client);
    // "#t" matches every object. The view and the address are asked for side by side with a
    // context each, and only the address holds back the waiting reads.
    e_cal_client_get_view(calendar.client, "#t", impl->cancellable, &Impl::onView,
                          new Connecting{impl, connecting->uid});
    e_client_get_backend_property(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, impl->cancellable,
                                  &Impl::onAddress, connecting);
  }

  // A ready calendar is answered at once, one being connected gets another waiter, and a new or
  // failed one starts a connection. So two reads at the same time share one client.
  void withCalendar(ESource* source, std::function<void(Calendar*)> ready) {
    const QString uid = text(e_source_get_uid(source));
    Calendar& calendar = calendars[uid];
    if (calendar.client && !calendar.connecting) {
      ready(&calendar);
      return;
    }
    calendar.waiting.push_back(std::move(ready));
    if (calendar.connecting) return;
    calendar.connecting = true;
    e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 30, cancellable, &Impl::onClient,
                         new Connecting{this, uid});
  }

  // Runs once per occurrence, so a weekly event yields several entries with the same uid and
  // different times. TRUE asks for the next one.
  static gboolean onInstance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                             GCancellable*, GError**) {
    auto* instances = static_cast<Instances*>(data);
    CalendarEvent event;
    event.uid = text(i_cal_component_get_uid(component));
    event.title = text(i_cal_component_get_summary(component));
    event.start = toDateTime(start);
    event.end = toDateTime(end);
    event.allDay = i_cal_time_is_date(start);
    event.location = text(i_cal_component_get_location(component));
    event.notes = text(i_cal_component_get_description(component));
    event.url = urlOf(component);
    event.colorHex = instances->colorHex;
    event.ownAddress = instances->ownAddress;
    event.attendees = attendeesOf(component);
    instances->events.push_back(std::move(event));
    return TRUE;
  }

  // May run off the main thread: the events go back to it whole.
  static void onInstancesDone(gpointer data) {
    auto* instances = static_cast<Instances*>(data);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [instances] {
          // Ownership is taken here, on the main thread, so the shared Read is touched and
          // released there alone.
          std::unique_ptr<Instances> owned(instances);
          owned->read->perCalendar[owned->index] = std::move(owned->events);
          owned->read->finished();
        },
        Qt::QueuedConnection);
  }

  void fetch(const QDateTime& from, const QDateTime& to, std::function<void(std::vector<CalendarEvent>)> done) {
    if (!registry) {
      done({});
      return;
    }
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    auto read = std::make_shared<Read>();
    read->done = std::move(done);
    read->alive = alive;
    read->perCalendar.resize(g_list_length(sources));
    // The extra one also covers having no calendars: `pending` is 1 and the last line of fetch()
    // answers with an empty list.
    read->pending = read->perCalendar.size() + 1;  // held until every calendar was asked
    size_t index = 0;
    for (GList* item = sources; item; item = item->next, ++index) {
      ESource* source = E_SOURCE(item->data);
      const std::optional<QString> color = colorOf(source);
      withCalendar(source, [this, read, index, color, from, to](Calendar* calendar) {
        if (!calendar) {
          read->finished();
          return;
        }
        e_cal_client_generate_instances(calendar->client, from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), cancellable,
                                        &Impl::onInstance,
                                        new Instances{read, index, color, calendar->ownAddress, {}},
                                        &Impl::onInstancesDone);
      });
    }
    g_list_free_full(sources, g_object_unref);
    read->finished();
  }
};

EdsCalendarSource::EdsCalendarSource() : impl_(std::make_unique<Impl>(this)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
EdsCalendarSource::~EdsCalendarSource() = default;

CalendarSource::State EdsCalendarSource::state() const { return impl_->state; }

void EdsCalendarSource::connect(std::function<void()> done) { impl_->connect(std::move(done)); }

void EdsCalendarSource::fetch(const QDateTime& from, const QDateTime& to,
                              std::function<void(std::vector<CalendarEvent>)> done) {
  impl_->fetch(from, to, std::move(done));
}
