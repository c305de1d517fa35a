#include "UpdateChecker.h"

#include <QNetworkAccessManager>

#include "UserDefaults.h"

UpdateChecker::UpdateChecker(Services services)
    : services_(std::move(services)), store_(*services_.defaults) {
  launchedAt_ = services_.now();
  consent.setSilently(services_.defaults->value(consentKey).boolValue());
  observeAssignments();
}

// Only the shared checker lives for the whole run; any other takes its
// waits with it.
UpdateChecker::~UpdateChecker() {
  ticker_.cancel();
  presentWait_.cancel();
  startPresent_.cancel();
}

UpdateChecker& UpdateChecker::shared() {
  static auto* checker = new UpdateChecker(Services::standard());  // lives as long as the process
  return *checker;
}

// Whatever leaves nothing to show releases the page at once.
void UpdateChecker::observeAssignments() {
  auto follow = [this](const auto&) {
    if (!wantsAttention()) finish();
  };
  phase.setDidSet(follow);
  whatsNew.setDidSet(follow);
  moveOffer.setDidSet(follow);
  hintActive.setDidSet(follow);
}

bool UpdateChecker::wantsAttention() const {
  if (whatsNew().has_value() || moveOffer()) return true;
  switch (phase().kind) {
    case Phase::available:
    case Phase::manual: return hintActive();
    case Phase::idle: return false;
    default: return true;
  }
}

std::optional<double> UpdateChecker::date(const char* key) const {
  const CodexJSON value = services_.defaults->value(key);
  if (!value.isNumber()) return std::nullopt;
  return value.numberValue();
}

std::optional<double> UpdateChecker::lastCheck() const { return date(lastCheckKey); }

std::filesystem::path UpdateChecker::destination() const { return services_.home / ".local/opt/Tovik"; }

namespace {

// The feed's address without its last two path components, plus `page`.
QUrl siblingPage(const std::optional<UpdateConfig>& config, const QString& page) {
  if (!config) return {};
  QUrl url = config->feedURL;
  QString path = url.path();
  for (int i = 0; i < 2; ++i) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = slash < 0 ? QString() : path.left(slash);
  }
  url.setPath(path + QLatin1Char('/') + page);
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

}  // namespace

QUrl UpdateChecker::changelogPage() const { return siblingPage(services_.config, QStringLiteral("changelog.html")); }
QUrl UpdateChecker::downloadPage() const { return siblingPage(services_.config, QStringLiteral("download.html")); }

void UpdateChecker::present() {
  // A later call replaces the pending wait, so the page opens once.
  presentWait_.cancel();
  const std::uint64_t generation = ++presentGeneration_;
  auto whenFree = [this, generation] {
    if (generation != presentGeneration_ || presentWait_.isPending()) return;
    if (island_.expanded() || island_.screenFrame().width() <= 0) return;
    ++presentGeneration_;  // the first free moment only
    presentWait_ = services_.scheduler->after(presentDelay, [this] {
      if (wantsAttention() && !island_.expanded()) island_.showUpdate();
    });
  };
  presentWhenFree_ = island_.watch(whenFree);
  whenFree();
}

void UpdateChecker::finish() {
  if (!island_.expanded() || !island_.onUpdatePage()) return;
  if (wantsAttention()) return;
  // The zone under the notch: 520 wide, the top 160 of the island's screen.
  const QRectF frame = island_.screenFrame();
  const QRectF zone(frame.center().x() - 260, frame.top(), 520, 160);
  const std::optional<QPointF> pointer = services_.pointer();
  const bool inZone = pointer && pointer->x() >= zone.left() && pointer->x() < zone.right() &&
                      pointer->y() >= zone.top() && pointer->y() < zone.bottom();
  if (inZone)
    island_.showOverview();
  else
    island_.collapse();
}
