/*
 * Turns power and audio output changes into short banners. start() hooks powerChanged() and
 * outputChanged() to the watchers; each takes its first call as the state to compare with and
 * stays silent, then shows a notice when a later change calls for one. Other services call show()
 * directly, so their notices share one banner and one clearing timer, and a new one replaces the
 * last.
 */
#include "DeviceEvents.h"

#include <QVariant>
#include <array>

#include "NotificationCenter.h"
#include "NotificationName.h"

namespace {

const QString pluggedInTint = QStringLiteral("#34D399");
const QString lowTint = QStringLiteral("#F4505E");
const QString plainTint = QStringLiteral("#E6E8EB");
constexpr int lowBelow = 21;

struct LevelIcon {
  int upTo;
  const char* icon;
};
constexpr std::array<LevelIcon, 4> levelIcons{{{10, "battery.0"}, {25, "battery.25"}, {50, "battery.50"}, {75, "battery.75"}}};

struct NameIcon {
  const char* contains;
  const char* icon;
};
// Order matters: "airpods" alone also matches the two longer names, so it stands after them.
constexpr std::array<NameIcon, 4> headphoneIcons{{{"airpods max", "airpodsmax"},
                                                  {"airpods pro", "airpodspro"},
                                                  {"airpods", "airpods"},
                                                  {"beats", "beats.headphones"}}};

QString percentText(int percent) { return QStringLiteral("%1%").arg(percent); }

}  // namespace

void DeviceEvents::show(const NotchBanner& banner, std::optional<BotEmote> emote, double duration) {
  services_.banner->set(banner);
  if (emote) services_.notifications->post(NotificationName::triggerEmote, QVariant::fromValue(*emote));
  bannerClear_.cancel();
  Published<std::optional<NotchBanner>>* shown = services_.banner;
  const QUuid id = banner.id;
  // The id is compared because the banner is shared: if something else has set it since, this
  // timer leaves that one up. The lambda captures the published value, not `this`.
  bannerClear_ = services_.scheduler->after(duration, [shown, id] {
    if ((*shown)() && (*shown)()->id == id) shown->set(std::nullopt);
  });
}

void DeviceEvents::start() {
  if (started_) return;
  started_ = true;
  if (services_.refreshBattery) services_.refreshBattery();
  if (services_.watchPower) services_.watchPower([this] { powerChanged(); });
  if (services_.watchOutput) services_.watchOutput([this](const auto& sink) { outputChanged(sink); });
}

std::optional<PowerState> DeviceEvents::powerState() const {
  return services_.powerState ? services_.powerState() : std::nullopt;
}

void DeviceEvents::powerChanged() {
  if (services_.refreshBattery) services_.refreshBattery();
  const auto now = powerState();
  if (!powerSeen_) {
    powerSeen_ = true;
    if (now) lastOnAC_ = now->onAC;
    return;
  }
  if (!now) return;
  if (lastOnAC_ && *lastOnAC_ != now->onAC) {
    const Notice notice = chargerNotice(*now);
    show({QUuid::createUuid(), notice.icon, notice.text, notice.tintHex}, notice.emote, noticeSeconds);
  }
  // A missing reading has returned above, so the last known state stays and a change across the
  // gap still shows.
  lastOnAC_ = now->onAC;
}

DeviceEvents::Notice DeviceEvents::chargerNotice(const PowerState& now) {
  if (now.onAC) return {QStringLiteral("bolt.fill"), percentText(now.percent), pluggedInTint, BotEmote::happy};
  QString icon = QStringLiteral("battery.100");
  // The first row that reaches the level wins: 20% unplugged takes "battery.25" with the low tint,
  // 21% the same icon with the plain one, and 76% keeps "battery.100".
  for (const LevelIcon& level : levelIcons) {
    if (now.percent <= level.upTo) {
      icon = QString::fromLatin1(level.icon);
      break;
    }
  }
  return {icon, percentText(now.percent), now.percent < lowBelow ? lowTint : plainTint, std::nullopt};
}

void DeviceEvents::outputChanged(const std::optional<AudioSink>& sink) {
  if (!outputSeen_) {
    outputSeen_ = true;
    if (sink) lastOutputID_ = sink->index;
    return;
  }
  // Compared by index, so a repeated signal for the same sink is silent; having no sink leaves the
  // last index in place.
  if (!sink || lastOutputID_ == sink->index) return;
  // Kept before the tests below, so leaving for the speakers and coming back
  // shows the headphones again.
  lastOutputID_ = sink->index;
  if (!sink->bluetooth || sink->description.isEmpty()) return;
  show({QUuid::createUuid(), headphoneIcon(sink->description), shortName(sink->description), plainTint},
       BotEmote::wink, noticeSeconds);
}

QString DeviceEvents::headphoneIcon(const QString& name) {
  const QString lower = name.toLower();
  for (const NameIcon& entry : headphoneIcons)
    if (lower.contains(QLatin1String(entry.contains))) return QString::fromLatin1(entry.icon);
  return QStringLiteral("headphones");
}

QString DeviceEvents::shortName(const QString& name) {
  // The curly apostrophe is tried first. "Guest's AirPods" becomes "AirPods"; a name that ends
  // right after the separator is kept whole.
  for (const QString& separator : {QStringLiteral("’s "), QStringLiteral("'s ")}) {
    const qsizetype at = name.indexOf(separator);
    if (at < 0) continue;
    const qsizetype rest = at + separator.size();
    if (rest < name.size()) return name.mid(rest);
  }
  return name;
}
