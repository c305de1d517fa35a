#include "AppState.h"

#include <cmath>
#include <string>
#include <vector>

#include "UserDefaults.h"

namespace {

AppStateServices& providedServices() {
  static AppStateServices services;
  return services;
}
bool sharedCreated = false;

}  // namespace

void AppState::provideServices(AppStateServices services) {
  Q_ASSERT(!sharedCreated);
  providedServices() = std::move(services);
}

AppState& AppState::shared() {
  static auto* state = [] {
    sharedCreated = true;
    return new AppState(UserDefaults::standard(), providedServices());
  }();
  return *state;
}

AppState::AppState(UserDefaults& defaults, AppStateServices services)
    : teleprompter(defaults), defaults_(defaults), services_(std::move(services)) {
  installObservers();
  readPreferences();
  if (services_.setSoundVolume) services_.setSoundVolume(static_cast<float>(soundVolume()));
  if (services_.setSoundEnabled) services_.setSoundEnabled(soundEnabled());
  loadTovik();
  isLoaded_ = true;
}

void AppState::installObservers() {
  auto saveBool = [this](const char* key) {
    return [this, key](const bool& v) { defaults_.set(key, v); };
  };
  auto saveNumber = [this](const char* key) {
    return [this, key](const double& v) { defaults_.set(key, v); };
  };
  auto saveWidget = [this](const char* key) {
    return [this, key](const HomeWidget& w) { defaults_.set(key, CodexJSON(HomeWidgets::rawValue(w))); };
  };
  // Saves, then (once loaded) starts or stops the service.
  auto saveAndSwitch = [this](const char* key, std::function<void(bool)> AppStateServices::*service) {
    return [this, key, service](const bool& on) {
      defaults_.set(key, on);
      if (isLoaded_ && services_.*service) (services_.*service)(on);
    };
  };

  soundEnabled.setDidSet([this](const bool& on) {
    defaults_.set("soundEnabled", on);
    if (services_.setSoundEnabled) services_.setSoundEnabled(on);
  });
  soundVolume.setDidSet([this](const double& v) {
    defaults_.set("soundVolume", v);  // a value that is not finite is refused there
    if (services_.setSoundVolume) services_.setSoundVolume(static_cast<float>(v));
  });
  autoCloseInterval.setDidSet([this](const double& v) {
    // Not a number has no nearest limit: it takes the default, so the
    // limiting step always ends.
    const double limited = std::isnan(v) ? 15.0 : std::clamp(v, autoCloseMinimum, autoCloseMaximum);
    if (limited != v) autoCloseInterval.set(limited);
    else defaults_.set("autoCloseInterval", v);
  });
  outfitChoice.setDidSet([this](const QString& v) { defaults_.set("outfitChoice", v.toStdString()); });
  homeTile1.setDidSet(saveWidget("homeTile1"));
  homeTile2.setDidSet(saveWidget("homeTile2"));
  calendarEnabled.setDidSet(saveAndSwitch("calendarEnabled", &AppStateServices::switchCalendar));
  weatherEnabled.setDidSet(saveAndSwitch("weatherEnabled", &AppStateServices::switchWeather));
  macReactionsEnabled.setDidSet(saveAndSwitch("macReactionsEnabled", &AppStateServices::switchMacMonitor));
  mediaKeysEnabled.setDidSet(saveAndSwitch("mediaKeysEnabled", &AppStateServices::switchMediaKeys));
  clipboardEnabled.setDidSet(saveAndSwitch("clipboardEnabled", &AppStateServices::switchClipboardHistory));
  breakReminderEnabled.setDidSet(saveBool("breakReminderEnabled"));
  breakInterval.setDidSet(saveNumber("breakInterval"));
  hotkeyEnabled.setDidSet(saveBool("hotkeyEnabled"));
}

// Load rules: a key is used only when present with the expected kind (a JSON
// Boolean, a finite number, an integral number, a text) and a value the rule
// of its preference takes; anything else keeps the initial value. Accepted
// values of published preferences go through their observer, which writes
// them back. A value that cannot be used is dropped from the file (which is
// kept aside as it was) and the person is told.
void AppState::readPreferences() {
  std::vector<std::string> unusable;
  auto read = [&](const char* key, auto extract) {
    const CodexJSON stored = defaults_.value(key);
    auto v = extract(stored);
    if (!v && !stored.isNull()) unusable.emplace_back(key);
    return v;
  };
  // The stored value when `usable` takes it.
  auto usableOnly = [&](const char* key, auto value, auto usable) -> decltype(value) {
    if (!value || usable(*value)) return value;
    unusable.emplace_back(key);
    return std::nullopt;
  };
  auto boolean = [&](const char* key) { return read(key, [](const CodexJSON& j) { return j.boolValue(); }); };
  auto number = [&](const char* key) {
    return read(key, [](const CodexJSON& j) -> std::optional<double> {
      auto v = j.numberValue();
      if (!v || !std::isfinite(*v)) return std::nullopt;
      return v;
    });
  };
  auto integer = [&](const char* key) { return read(key, [](const CodexJSON& j) { return j.asInt(); }); };
  auto text = [&](const char* key) {
    return read(key, [](const CodexJSON& j) -> std::optional<std::string> {
      if (const std::string* s = j.stringValue()) return *s;
      return std::nullopt;
    });
  };
  auto tile = [&](const char* key) -> std::optional<HomeWidget> {
    const auto raw = usableOnly(key, text(key), [](const std::string& t) { return HomeWidgets::fromRawValue(t).has_value(); });
    return raw ? HomeWidgets::fromRawValue(*raw) : std::nullopt;
  };

  if (auto v = boolean("soundEnabled")) soundEnabled.set(*v);
  // A volume is a share of the loudest, from none to all.
  if (auto v = usableOnly("soundVolume", number("soundVolume"), [](double d) { return d >= 0 && d <= 1; }))
    soundVolume.set(*v);
  // Below the shortest it loads as the default; above the longest it is held there.
  if (auto v = usableOnly("autoCloseInterval", number("autoCloseInterval"),
                          [](double d) { return d >= autoCloseMinimum; }))
    autoCloseInterval.set(*v);
  if (auto v = text("outfitChoice")) outfitChoice.set(QString::fromStdString(*v));
  if (auto v = tile("homeTile1")) homeTile1.set(*v);
  if (auto v = tile("homeTile2")) homeTile2.set(*v);
  if (auto v = boolean("calendarEnabled")) calendarEnabled.set(*v);
  if (auto v = boolean("weatherEnabled")) weatherEnabled.set(*v);
  if (auto v = boolean("macReactionsEnabled")) macReactionsEnabled.set(*v);
  if (auto v = boolean("mediaKeysEnabled")) mediaKeysEnabled.set(*v);
  if (auto v = boolean("clipboardEnabled")) clipboardEnabled.set(*v);
  if (auto v = boolean("breakReminderEnabled")) breakReminderEnabled.set(*v);
  if (auto v = usableOnly("breakInterval", number("breakInterval"),
                          [](double d) { return d == 1800 || d == 3000 || d == 5400; }))
    breakInterval.set(*v);
  // The combination first: switching the hot key on grabs what is stored.
  if (auto v = usableOnly("hotkeyFlags", integer("hotkeyFlags"), [](int64_t i) { return i >= 0; }))
    hotkeyFlags = static_cast<uint64_t>(*v);
  if (auto v = usableOnly("hotkeyCode", integer("hotkeyCode"), [](int64_t i) { return i >= 0 && i <= 65535; }))
    hotkeyCode = static_cast<uint16_t>(*v);
  if (auto v = boolean("hotkeyEnabled")) hotkeyEnabled.set(*v);
  // The agent team reads its project itself; one that is not a text is
  // told and dropped here with the rest.
  text("codexConnectedProject");
  defaults_.finishLoading(unusable);
}

void AppState::loadTovik() {
  const QString& id = AgentTask::tovik().id;
  const auto& current = tasks();
  const bool present = std::any_of(current.begin(), current.end(), [&](const AgentTask& t) { return t.id == id; });
  if (!present) {
    auto updated = current;
    updated.push_back(AgentTask::tovik());
    tasks.set(std::move(updated));
  }
  if (!focusId()) focusId.set(id);
}

std::optional<AgentTask> AppState::focusTask() const {
  const auto& all = tasks();
  if (all.empty()) return std::nullopt;
  if (const auto& focus = focusId()) {
    for (const auto& t : all)
      if (t.id == *focus) return t;
  }
  return all.front();
}
