#include "IslandContainer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "AppState.h"
#include "CodexTeam.h"
#include "DevicePixels.h"
#include "IslandConst.h"
#include "IslandMascotInputs.h"
#include "IslandRuntimeActivity.h"
#include "NotificationCenter.h"
#include "NotificationName.h"
#include "FileReveal.h"
#include "SoundEngine.h"
#include "UploadSequenceEngine.h"

namespace {

constexpr Motion mascotFade = Motion::easeInOut(0.25);
constexpr Motion uploadingMove = Motion::spring(0.36, 0.72);
constexpr Motion contentSwap = Motion::easeInOut(0.2);

int rank(IslandMode mode) { return static_cast<int>(mode); }

bool isDropPage(IslandView v) {
  return v == IslandView::upload || v == IslandView::uploading || v == IslandView::choose;
}

UploadCanvasInputs uploadInputs(const AppState& state) {
  UploadCanvasInputs in;
  if (const auto& file = state.droppedFile()) {
    in.droppedFile = file->url;
    in.droppedFileName = file->name;
  }
  in.importName = state.shelfImportName;
  in.importCount = state.shelfImportCount;
  in.uploadProgress = state.uploadProgress();
  return in;
}

}  // namespace

IslandContainer::IslandContainer(AppState& state, IslandRuntimeActivity& activity, Scheduler& scheduler,
                                 NotificationCenter& notifications, double panelWidth)
    : state_(state),
      activity_(activity),
      notifications_(notifications),
      scheduler_(scheduler),
      panelWidth_(panelWidth),
      content_view_(state, notifications, [&scheduler] { return scheduler.now(); }),
      greeting_({.scheduler = &scheduler,
                 .playSound = [](const QString& name) { SoundEngine::shared().play(name); },
                 .onComplete = [&notifications] { notifications.post(NotificationName::greetComplete); }}),
      upload_(UploadSequenceEngine::shared(), mascotServices(scheduler, notifications)),
      bot_(BotPlacement::particleOverhang, mascotServices(scheduler, notifications), notifications),
      flatBot_(0, mascotServices(scheduler, notifications), notifications),
      countdown_(state),
      fileCard_(state, [](const QUrl& file) { FileReveal::show(file); }, [this] { upload_.fileCardDone(); }),
      strip_([&scheduler] {
        auto services = CodexCompactWorkers::Services::standard(CodexTeam::installed());
        services.scheduler = &scheduler;
        return services;
      }()) {
  upload_.paintFileCard = [this](QPainter& p, const QRectF& frame, double opacity) {
    p.setOpacity(p.opacity() * opacity);
    fileCard_.paint(p, frame);
  };
  strip_.onChanged = [this] {
    if (onWingChanged) onWingChanged();
  };
  strip_.onFrame = strip_.onChanged;
  content_view_.setSize(contentSize_);
  content_view_.onPageChanged = [this](const QRectF& area) {
    invalidateContent(area);
    if (onContentChanged) onContentChanged(area.translated(contentFrame(scheduler_.now()).topLeft()));
  };
  observers_.push_back(notifications.addObserver(NotificationName::greetingInterrupt,
                                                 [this](const Notification&) { greeting_.interrupt(); }));
  observers_.push_back(
      notifications.addObserver(NotificationName::greetingHover, [this](const Notification&) { greeting_.hover(); }));
}

IslandContainer::~IslandContainer() {
  for (auto token : observers_) notifications_.removeObserver(token);
}

BotEngine::Services IslandContainer::mascotServices(Scheduler& scheduler, NotificationCenter& notifications) {
  BotEngine::Services services = BotEngine::Services::standard();
  services.scheduler = &scheduler;
  services.notifications = &notifications;
  return services;
}

IslandContainer::LayoutKey IslandContainer::layoutKey() const {
  const IslandMode mode = state_.mode();
  return {mode, state_.view(), state_.notchWidth(), state_.notchHeight(),
          mode == IslandMode::compact && (state_.banner().has_value() || state_.hud().has_value())};
}

QSizeF IslandContainer::targetSize(const LayoutKey& key) {
  QSizeF s = islandTargetSize(key.mode, key.view, key.nw, key.nh);
  if (key.banner) s.rwidth() += bannerExtraWidth;
  return s;
}

QSizeF IslandContainer::contentSize(const LayoutKey& key) {
  return {IslandConst::expandedWidth, IslandConst::viewLayout(key.view).height};
}

void IslandContainer::sync(double now) {
  const LayoutKey key = layoutKey();
  if (!appeared_) {
    key_ = key;
    appear(now);
  } else if (key != key_) {
    const LayoutKey old = key_;
    key_ = key;
    relayout(old, key, now);
  }
  followStore(now);
  if (key.mode == IslandMode::hidden) {
    // Shown again, the mascot takes up the state of that moment.
    bot_.disappear();
    flatBot_.disappear();
  }
}

void IslandContainer::appear(double now) {
  appeared_ = true;
  const QSizeF size = targetSize(key_);
  geo_ = {key_.mode, key_.view, size.width(), size.height()};
  width_.set(size.width());
  height_.set(size.height());
  corner_.set(geo_.cornerRadius());
  ear_.set(geo_.earRadius());
  contentSize_ = contentSize(key_);
  contentW_.set(contentSize_.width());
  contentH_.set(contentSize_.height());
  content_view_.setSize(contentSize_);
  content_view_.resetPage(state_.view());
  shownPage_ = state_.view();
  const auto bot = BotPlacement::place(geo_.mode, geo_.view, geo_.height);
  botX_.set(bot.x);
  botY_.set(bot.y);
  botD_.set(bot.diameter);
  contentShown_.set(geo_.mode == IslandMode::expanded ? 1 : 0);
  stripShown_.set(geo_.mode == IslandMode::compact ? 1 : 0);
  (void)now;
}

void IslandContainer::relayout(const LayoutKey& from, const LayoutKey& to, double now) {
  // Leaving the file-drop pages ends the drop sequence.
  auto& upload = UploadSequenceEngine::shared();
  if (to.mode == IslandMode::expanded && to.view != from.view && upload.isActive && !isDropPage(to.view))
    upload.clear();
  const Motion motion = rank(to.mode) < rank(from.mode) ? IslandMotion::close : IslandMotion::open;
  const QSizeF size = targetSize(to);
  const bool opening = from.mode != IslandMode::expanded && to.mode == IslandMode::expanded;
  const bool bothOpen = from.mode == IslandMode::expanded && to.mode == IslandMode::expanded;
  if (opening) {
    // Laid out at its final size at once, while the shape grows around it.
    contentSize_ = contentSize(to);
    contentW_.set(contentSize_.width());
    contentH_.set(contentSize_.height());
    content_view_.setSize(contentSize_);
  }
  geo_ = {to.mode, to.view, size.width(), size.height()};
  width_.animate(size.width(), motion, now);
  height_.animate(size.height(), motion, now);
  corner_.animate(geo_.cornerRadius(), motion, now);
  ear_.animate(geo_.earRadius(), motion, now);
  if (bothOpen) {
    contentSize_ = contentSize(to);
    contentW_.animate(contentSize_.width(), motion, now);
    contentH_.animate(contentSize_.height(), motion, now);
    content_view_.setSize(contentSize_);
  }

  // The mascot moves with the island, or along its own spring to and from
  // the upload track.
  const bool uploadingSwitch = (from.view == IslandView::uploading) != (to.view == IslandView::uploading) &&
                               (from.mode == IslandMode::expanded || to.mode == IslandMode::expanded);
  if (from.view == IslandView::uploading && from.mode == IslandMode::expanded)
    botX_.set(BotPlacement::uploadingX(state_, now));
  const auto bot = BotPlacement::place(geo_.mode, geo_.view, geo_.height);
  const Motion botMotion = uploadingSwitch ? uploadingMove : motion;
  botX_.animate(bot.x, botMotion, now);
  botY_.animate(bot.y, botMotion, now);
  botD_.animate(bot.diameter, botMotion, now);

  if (to.mode == IslandMode::expanded) contentShown_.animate(1, IslandMotion::contentIn, now);
  else if (from.mode == IslandMode::expanded) contentShown_.animate(0, IslandMotion::contentOut, now);
  stripShown_.animate(to.mode == IslandMode::compact ? 1 : 0, motion, now);
}

bool IslandContainer::uploadActive() const {
  return geo_.mode == IslandMode::expanded && UploadSequenceEngine::shared().isActive && isDropPage(geo_.view);
}

bool IslandContainer::greetingActive() const {
  return geo_.mode == IslandMode::expanded && geo_.view == IslandView::greeting;
}

// Page, notice, pull, drag and greeting changes that need no relayout.
void IslandContainer::followStore(double now) {
  if (state_.view() != shownPage_) {
    shownPage_ = state_.view();
    content_view_.showPage(shownPage_, now);
  }
  if (state_.hud() != lastHud_) {
    lastHud_ = state_.hud();
    content_view_.header().setHud(lastHud_, now);
  }
  const double pull = state_.islandPull();
  if (pull != lastPull_) {
    // Pulling follows the pointer; letting go springs back.
    if (pull == 0) pull_.animate(0, IslandMotion::snapBack, now);
    else pull_.set(pull);
    lastPull_ = pull;
  }

  const Content kind = geo_.mode != IslandMode::expanded ? content_
                       : greetingActive()                ? Content::greeting
                       : uploadActive()                  ? Content::upload
                                                         : Content::page;
  if (kind != content_) {
    previousContent_ = content_;
    content_ = kind;
    if (previousContent_ == Content::none) contentFade_.set(1);
    else {
      contentFade_.set(0);
      contentFade_.animate(1, contentSwap, now);
    }
  }
  if (greetingActive()) greeting_.appear();
  else greeting_.disappear();

  strip_.setShown(geo_.mode == IslandMode::compact);

  const bool mascotShown = !(uploadActive() || greetingActive());
  botOpacity_.animate(mascotShown ? 1 : 0, mascotFade, now);
}

IslandShape IslandContainer::drawnShape(double now) const {
  IslandGeometry g = geo_;
  g.width = width_.value(now);
  g.height = height_.value(now);
  const double pull = geo_.mode == IslandMode::expanded ? pull_.value(now) : 0;
  IslandShape s = g.shape(pull);
  s.cornerRadius = corner_.value(now);
  s.earRadius = ear_.value(now);
  return s;
}

QRectF IslandContainer::drawnFrame(double now) const {
  const double w = width_.value(now);
  return {(panelWidth_ - w) / 2, 0, w, height_.value(now)};
}

QRectF IslandContainer::paintedBounds(double now) const {
  const IslandShape s = drawnShape(now);
  const double left = (panelWidth_ - s.width) / 2;
  const double side = std::max(s.earRadius, geo_.mode == IslandMode::expanded ? double(IslandShadow::reach) : 0.0);
  const double below = geo_.mode == IslandMode::expanded ? IslandShadow::offset + IslandShadow::reach : 1;
  return QRectF(left - side, 0, s.width + 2 * side, s.height + below);
}

QRectF IslandContainer::contentFrame(double now) const {
  const double w = contentW_.value(now);
  return {(panelWidth_ - w) / 2, 0, w, contentH_.value(now)};
}

BotPlacement::Placement IslandContainer::drawnMascot(double now) const {
  BotPlacement::Placement m{botX_.value(now), botY_.value(now), botD_.value(now), 1};
  if (geo_.mode == IslandMode::expanded && geo_.view == IslandView::uploading)
    m.x += BotPlacement::uploadingX(state_, now) - botX_.target();
  m.opacity = mascotOpacity(now);
  return m;
}

double IslandContainer::mascotOpacity(double now) const {
  if (state_.isDraggingBot()) return 0;
  // The greeting's robot shrinks into the mascot's place at rest and hands
  // over to it there at once.
  if (greeting_.isShrinking(now)) return 0;
  return BotPlacement::place(geo_.mode, geo_.view, geo_.height).opacity * std::clamp(botOpacity_.value(now), 0.0, 1.0);
}

bool IslandContainer::countdownRuns() const { return state_.mode() == IslandMode::expanded; }

QRectF IslandContainer::countdownRect(double now) const {
  const QRectF frame = drawnFrame(now);
  return QRectF((panelWidth_ - CountdownBar::fullWidth) / 2, frame.bottom() - CountdownBar::thickness,
                CountdownBar::fullWidth, CountdownBar::thickness);
}

bool IslandContainer::isAnimating(double now) const {
  // Nobody sees it: the animations jump to where they are when it shows.
  if (!activity_.isActive()()) return false;
  // The mascot lives whenever the island shows.
  return state_.mode() != IslandMode::hidden || somethingBesidesMascotMoves(now);
}

QRectF IslandContainer::frameBounds(double now) const {
  if (somethingBesidesMascotMoves(now)) return paintedBounds(now);
  return mascotCanvas(now);
}

QRect IslandContainer::frameRedrawArea(double now, const QRectF& lastPainted, bool& mascotOnlyBefore) const {
  const bool mascotOnly = onlyMascotMoves(now);
  QRectF dirty = frameBounds(now);
  if (!mascotOnly || !mascotOnlyBefore) dirty = dirty.united(lastPainted);
  mascotOnlyBefore = mascotOnly;
  return repaintArea(dirty);
}

QRectF IslandContainer::mascotCanvas(double now) const {
  if (!BotPlacement::isDrawn(geo_.mode, geo_.view)) return {};
  const BotPlacement::Placement m = drawnMascot(now);
  return BotPlacement::canvasFrame(geo_.view, m.x, m.y, m.diameter).translated(drawnFrame(now).left(), 0);
}

bool IslandContainer::somethingBesidesMascotMoves(double now) const {
  for (const AnimatedValue* v : {&width_, &height_, &corner_, &ear_, &contentW_, &contentH_, &contentShown_,
                                 &contentFade_, &botX_, &botY_, &botD_, &botOpacity_, &stripShown_, &pull_})
    if (!v->isSettled(now)) return true;
  if (geo_.mode == IslandMode::expanded && content_view_.isAnimating(now)) return true;
  // The drop animation draws a new frame every time.
  if (content_ == Content::upload) return true;
  if (greeting_.isAnimating(now)) return true;
  if (geo_.mode == IslandMode::compact && !strip_.showsTeam() && live_.isAnimating(now)) return true;
  // The mascot rides the upload track until the upload's time is up.
  if (geo_.mode == IslandMode::expanded && geo_.view == IslandView::uploading && state_.uploadStartTime &&
      now - *state_.uploadStartTime < state_.uploadDuration)
    return true;
  return false;
}

int IslandContainer::frameRate(double now) const {
  const bool limited = greetingActive() || greeting_.isShrinking(now) || uploadActive();
  if (limited) return activity_.frameRateLimit();
  if (!mascotAloneMoves(now)) return 60;
  if (bot_.engine().isCalm()) return calmMascotFrameRate;
  if (bot_.engine().onlyBlinks()) return blinkingMascotFrameRate;
  return bot_.engine().onlyDrifts() ? driftingMascotFrameRate : 60;
}

// The resting island's small mascot, alone in motion, calm, blinking or only
// drifting, is drawn at a low rate (its breath moves it by a seventh of a
// point between frames at the calm rate); anything more (a look, an emote)
// is seen on its next frame and brings the display rate back.
bool IslandContainer::mascotAloneMoves(double now) const {
  return geo_.mode == IslandMode::compact && !somethingBesidesMascotMoves(now);
}

void IslandContainer::paint(QPainter& p, double now) {
  sync(now);
  p.save();
  const QRectF frame = drawnFrame(now);
  p.translate(frame.left(), 0);
  // The mascot, the costliest drawing, is painted on the fill thread while
  // this one draws what lies beneath it.
  MascotPaint mascot = startMascot(p, now);
  paintBody(p, now);
  paintContent(p, now);
  paintGreeting(p, now);
  finishMascot(p, mascot);
  paintCountdown(p, now);
  paintCompactStrip(p, now);
  p.restore();
}

bool IslandContainer::layerWanted(double now) const {
  // Pages show also while they fade out under the greeting or the upload.
  const bool pagesShown =
      content_ == Content::page || (previousContent_ == Content::page && !contentFade_.isSettled(now));
  return geo_.mode == IslandMode::expanded && pagesShown && content_view_.layerWanted(now);
}

void IslandContainer::prepareLayer(double devicePixelRatio, double now) {
  if (layerWanted(now)) content_view_.prepareLayer(devicePixelRatio, now);
}

void IslandContainer::paintBody(QPainter& p, double now) {
  body_.paint(p, drawnShape(now), geo_.mode == IslandMode::expanded);
}

void IslandContainer::paintContent(QPainter& p, double now) {
  const double shown = std::clamp(contentShown_.value(now), 0.0, 1.0);
  if (shown <= 0.001 || content_ == Content::none) return;
  const double w = width_.value(now);
  const double h = height_.value(now);
  const double cw = contentW_.value(now);
  p.save();
  // The island's rectangle, not its outline: a clip to the outline costs
  // more than everything else, and the content keeps clear of the rounded
  // corners once the body has grown around it.
  p.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
  // Centred in the island's width, at the top; fading in.
  p.translate((w - cw) / 2, 0);
  p.setOpacity(p.opacity() * shown);
  const double fade = std::clamp(contentFade_.value(now), 0.0, 1.0);
  const bool still = fade >= 1 && content_ != Content::greeting && content_ != Content::upload && contentW_.isSettled(now) &&
                     contentH_.isSettled(now) && !content_view_.isAnimating(now);
  if (still) {
    paintContentLayer(p, now);
  } else {
    // What the layer holds is out of date once anything moves.
    invalidateContent();
    if (fade < 1 && previousContent_ != Content::none && previousContent_ != content_) {
      p.save();
      p.setOpacity(p.opacity() * (1 - fade));
      paintContentKind(p, previousContent_, now);
      p.restore();
    }
    p.setOpacity(p.opacity() * fade);
    paintContentKind(p, content_, now);
  }
  p.restore();
}

// Content that stands still is drawn once into an image and blitted, also
// at any opacity, while the island springs open or closed around it; after
// that only the part of it that changed is drawn again.
void IslandContainer::paintContentLayer(QPainter& p, double now) {
  const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QRectF whole(0, 0, contentW_.value(now), contentH_.value(now));
  const QSize pixels = (whole.size() * dpr).toSize();
  if (contentLayer_.size() != pixels || contentLayer_.devicePixelRatio() != dpr || contentLayerKind_ != content_)
    invalidateContent();
  if (content_ == Content::page) {
    content_view_.buildPages(now);
    invalidateContent(content_view_.dueRedrawArea(now));
  }
  if (const QRectF stale = contentStale_ & whole; !stale.isEmpty()) {
    if (contentLayer_.size() != pixels) contentLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    contentLayer_.setDevicePixelRatio(dpr);
    QPainter layer(&contentLayer_);
    clearForRedraw(layer, stale);
    layer.setRenderHint(QPainter::Antialiasing);
    paintContentKind(layer, content_, now);
    contentLayerKind_ = content_;
  }
  contentStale_ = {};
  p.drawImage(QPointF(0, 0), contentLayer_);
}

void IslandContainer::paintContentKind(QPainter& p, Content kind, double now) {
  const QRectF frame(QPointF(0, 0), QSizeF(contentW_.value(now), contentH_.value(now)));
  switch (kind) {
    case Content::none: break;
    case Content::greeting: break;  // its own layer
    case Content::upload:
      upload_.paint(p, frame, uploadInputs(state_));
      content_view_.paintHeader(p, now);
      break;
    case Content::page: content_view_.paint(p, now); break;
  }
}

// Inside the open island while shown; over the island, unclipped, while the
// robot shrinks into the resting island after a cut.
void IslandContainer::paintGreeting(QPainter& p, double now) {
  const bool shown = greetingActive();
  if (!shown && !greeting_.isShrinking(now)) return;
  const double w = width_.value(now);
  p.save();
  if (shown) {
    p.setClipRect(QRectF(0, 0, w, height_.value(now)), Qt::IntersectClip);
    p.setOpacity(p.opacity() * std::clamp(contentShown_.value(now), 0.0, 1.0) *
                 std::clamp(contentFade_.value(now), 0.0, 1.0));
  }
  QRectF canvas((w - Greeting::canvasWidth) / 2, 0, Greeting::canvasWidth, Greeting::canvasHeight);
  // On whole device pixels, also while the island springs around it: its
  // card is kept as pixels for one place on them.
  const QPointF corner = p.deviceTransform().map(canvas.topLeft());
  canvas.moveTopLeft(p.deviceTransform().inverted().map(QPointF(std::round(corner.x()), std::round(corner.y()))));
  greeting_.paint(p, canvas, now, state_.notchWidth(), state_.notchHeight());
  p.restore();
}

IslandContainer::MascotPaint IslandContainer::startMascot(QPainter& p, double now) {
  if (!BotPlacement::isDrawn(geo_.mode, geo_.view)) return {};
  const BotPlacement::Placement m = drawnMascot(now);
  if (m.opacity <= 0.001 || m.diameter <= 0) return {};
  const QRectF frame = BotPlacement::canvasFrame(geo_.view, m.x, m.y, m.diameter);
  // A repaint of another part (the wing's equaliser) leaves the mascot as
  // it is; it moves on at its own next frame.
  if (p.hasClipping() && !p.clipBoundingRect().intersects(frame)) return {};
  BotCanvasView& bot = mascot();
  if (state_.mode() != IslandMode::hidden) bot.frame(IslandMascotInputs::gather(state_, IslandMascotSources::shared()));
  // Growing or shrinking, it is drawn as it stands at one end of the change,
  // size and place (what it keeps between frames is kept per size and
  // sub-pixel place), then scaled and moved into its place of the moment: at
  // the smaller end, the cheaper to draw, unless that would blow it up more
  // than half again (into the upload track, or out of nothing).
  const double larger = std::max(botD_.origin(), botD_.target());
  const double smaller = std::min(botD_.origin(), botD_.target());
  const double drawnDiameter = smaller >= 0.65 * larger ? smaller : larger;
  if (botD_.isSettled(now) || drawnDiameter <= 0) return {bot.startPaint(p, frame, frame, m.opacity), std::nullopt};
  const bool atOrigin = botD_.origin() != botD_.target() && drawnDiameter == botD_.origin();
  const double k = m.diameter / drawnDiameter;
  auto end = [&](const AnimatedValue& v) { return atOrigin && !v.isSettled(now) ? v.origin() : v.target(); };
  const QPointF middle(end(botX_), end(botY_));
  const QRectF drawn = BotPlacement::canvasFrame(geo_.view, middle.x(), middle.y(), drawnDiameter);
  const QRectF stretched(QPointF(m.x, m.y) + (drawn.topLeft() - middle) * k, drawn.size() * k);
  // Its particles' room above it does not scale: kept within its canvas.
  p.save();
  p.setClipRect(frame, Qt::IntersectClip);
  MascotPaint paint{bot.startPaint(p, drawn, stretched, m.opacity), frame};
  p.restore();
  return paint;
}

void IslandContainer::finishMascot(QPainter& p, MascotPaint& mascot) {
  if (!mascot.job) return;
  p.save();
  if (mascot.clip) p.setClipRect(*mascot.clip, Qt::IntersectClip);
  mascot.job->finish(p);
  p.restore();
}

void IslandContainer::paintCountdown(QPainter& p, double now) {
  countdown_.paint(p, width_.value(now), height_.value(now));
}

// The right wing at rest: the team strip or the live activity.
void IslandContainer::paintCompactStrip(QPainter& p, double now) {
  const double shown = std::clamp(stripShown_.value(now), 0.0, 1.0);
  if (shown <= 0.001) return;
  const QRectF frame = wingInIsland(now);
  const QPointF centre = frame.center();
  p.save();
  p.translate(centre);
  const double scale = 0.5 + 0.5 * shown;
  p.scale(scale, scale);
  p.translate(-centre);
  strip_.paint(p, frame, shown, [this, now](QPainter& painter, const QRectF& wing) {
    live_.paint(painter, wing, LiveActivityView::current(state_), now, QDateTime::currentDateTimeUtc());
  });
  p.restore();
}

// Centred in the wing beside the notch, 6 points in from either side.
QRectF IslandContainer::wingInIsland(double now) const {
  const double w = width_.value(now);
  const double h = height_.value(now);
  const double wing = std::max((w - state_.notchWidth()) / 2, 46.0);
  const double centre = w - wing / 2;
  return {centre - (wing - 12) / 2, 0, wing - 12, h};
}

QRectF IslandContainer::wingFrame(double now) const { return wingInIsland(now).translated(drawnFrame(now).left(), 0); }

std::optional<QRectF> IslandContainer::badgeFrame(double now) const {
  if (geo_.mode != IslandMode::compact || !stripShown_.isSettled(now) || !strip_.badge()) return std::nullopt;
  return strip_.badgeFrame(wingFrame(now));
}

std::optional<QRectF> IslandContainer::robotsFrame(double now) const {
  if (geo_.mode != IslandMode::compact || !stripShown_.isSettled(now) || !strip_.workers()) return std::nullopt;
  return CodexCompactWorkers::stripFrame(wingFrame(now));
}

QRectF IslandContainer::wingRedrawRect(double now) const {
  const QRectF wing = wingFrame(now);
  // While the strip scales in or out the wing is drawn scaled: all of it.
  return stripShown_.isSettled(now) ? live_.redrawRect(wing, now) : wing;
}

std::optional<double> IslandContainer::nextWingRedraw(double now) const {
  if (geo_.mode != IslandMode::compact || strip_.showsTeam()) return std::nullopt;
  // The wing compares instants only: the UTC clock reads no time zone, where
  // the local one checks the zone file on every reading, frames included.
  return live_.nextRedraw(now, QDateTime::currentDateTimeUtc());
}

// The header row in the panel while it shows and takes the pointer.
std::optional<QRectF> IslandContainer::headerFrame(double now) const {
  if (geo_.mode != IslandMode::expanded || (content_ != Content::page && content_ != Content::upload)) return {};
  if (content_ == Content::page && content_view_.headerOpacity(now) <= 0.01) return {};
  return content_view_.headerFrame().translated(contentFrame(now).topLeft());
}

std::optional<QPointF> IslandContainer::toHeader(QPointF panelPoint, double now) const {
  const auto header = headerFrame(now);
  if (!header || !header->contains(panelPoint)) return {};
  return panelPoint - header->topLeft();
}

std::optional<QRectF> IslandContainer::headerControlFrame(int control, double now) const {
  const auto header = headerFrame(now);
  if (!header) return {};
  return content_view_.header().controlRect(control).translated(header->topLeft());
}

// Larger than any content: all of it.
void IslandContainer::invalidateContent() { contentStale_ = QRectF(-1e4, -1e4, 2e4, 2e4); }

std::optional<QPointF> IslandContainer::toPage(QPointF panelPoint, double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page || !contentShown_.isSettled(now)) return {};
  const QRectF frame = content_view_.pagesFrame().translated(contentFrame(now).topLeft());
  if (!frame.contains(panelPoint)) return {};
  return panelPoint - frame.topLeft();
}

IslandPage* IslandContainer::settledPage(double now) {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return nullptr;
  return content_view_.settledPage(now);
}

QRectF IslandContainer::pageFrame(double now) const {
  return content_view_.pagesFrame().translated(contentFrame(now).topLeft());
}

std::optional<QRectF> IslandContainer::fileCardFrame(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::upload) return std::nullopt;
  const USFrame& f = upload_.lastFrame();
  if (!UploadCanvasView::fileCardTakesInput(f) || !UploadCanvasView::showsFileCard(f, uploadInputs(state_)))
    return std::nullopt;
  return UploadCanvasView::fileCardFrame(f).translated(contentFrame(now).topLeft());
}

bool IslandContainer::pageTakesPress(QPointF p, double now) {
  if (const auto card = fileCardFrame(now)) return ControlClicks::at(fileCard_.controls(*card), p).has_value();
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  return page && page->takesPress(*local);
}

bool IslandContainer::pagePress(QPointF p, double now) {
  if (const auto card = fileCardFrame(now)) return fileCardClicks_.press(fileCard_.controls(*card), p);
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  if (!page || !page->press(*local, now)) return false;
  pressedPage_ = page;
  return true;
}

void IslandContainer::pageDrag(QPointF p, double now) {
  if (pressedPage_ && pressedPage_ == settledPage(now)) pressedPage_->drag(p - pageFrame(now).topLeft(), now);
}

void IslandContainer::pageRelease(QPointF p, double now) {
  if (fileCardClicks_.isPressed()) {
    const auto card = fileCardFrame(now);
    fileCardClicks_.release(card ? fileCard_.controls(*card) : std::vector<IslandPage::Control>{}, p);
    return;
  }
  IslandPage* page = std::exchange(pressedPage_, nullptr);
  if (page && page == settledPage(now)) page->release(p - pageFrame(now).topLeft(), now);
}

bool IslandContainer::pageContextMenu(QPointF p, QPoint globalPos, double now) {
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  return page && page->contextMenu(*local, globalPos);
}

bool IslandContainer::pageScroll(QPointF p, double dy, double now) {
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  if (!page || !page->scroll(*local, dy)) return false;
  content_view_.currentPageChanged();
  return true;
}

std::vector<IslandPage::Control> IslandContainer::pageControls(double now) {
  if (const auto card = fileCardFrame(now)) return fileCard_.controls(*card);
  IslandPage* page = settledPage(now);
  if (!page) return {};
  std::vector<IslandPage::Control> controls = page->controls();
  const QPointF origin = pageFrame(now).topLeft();
  for (IslandPage::Control& c : controls) c.rect.translate(origin);
  return controls;
}

std::optional<double> IslandContainer::nextPageRedraw(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return std::nullopt;
  return content_view_.nextPageRedraw(now);
}

QRectF IslandContainer::pageRedrawArea(double now) const {
  if (geo_.mode != IslandMode::expanded || content_ != Content::page) return {};
  const QRectF area = content_view_.dueRedrawArea(now);
  return area.isEmpty() ? area : area.translated(contentFrame(now).topLeft());
}

QRectF IslandContainer::pointerMoved(std::optional<QPointF> p, double now) {
  const bool inside = p && drawnFrame(now).contains(*p);
  if (inside != pointerInside_) {
    pointerInside_ = inside;
    const auto& notice = state_.codexAttention();
    if (state_.mode() == IslandMode::expanded && state_.view() == IslandView::attention && notice && onAttentionHover)
      onAttentionHover(notice->id, inside);
  }
  QRectF changed;
  if (content_view_.header().hover(p ? toHeader(*p, now) : std::nullopt)) {
    invalidateContent(content_view_.headerFrame());
    changed = content_view_.headerFrame().translated(contentFrame(now).topLeft());
  }
  // A page's hover is drawn as any other change of it (see IslandPage::changed).
  const auto onPage = p ? toPage(*p, now) : std::nullopt;
  if (IslandPage* page = settledPage(now); page && page->hover(onPage)) content_view_.currentPageChanged();
  return changed;
}

bool IslandContainer::click(QPointF p, double now) {
  const auto local = toHeader(p, now);
  invalidateContent();
  return local && content_view_.header().click(*local);
}

QString IslandContainer::toolTipAt(QPointF p, double now) {
  if (const auto local = toHeader(p, now)) return content_view_.header().toolTipAt(*local);
  const auto local = toPage(p, now);
  IslandPage* page = local ? settledPage(now) : nullptr;
  return page ? page->toolTipAt(*local) : QString();
}

int IslandContainer::controlAt(QPointF p, double now) const {
  const auto local = toHeader(p, now);
  return local ? content_view_.header().controlAt(*local) : -1;
}
