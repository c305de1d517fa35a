/*
 * Turns the application state into the island's layout and motion, and tells where its parts are
 * at a given time. sync() drives it: the first call places everything without motion, later calls
 * compare a layout key with the last one and send the animated values to new targets, and
 * followStore() then handles what needs no new layout. geo_ holds the target geometry as soon as a
 * change begins, while the animated values trail behind it. The drawing and repaint queries sample
 * those values, so they agree when given the same time.
 */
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

// Relies on the order of the enum: relayout() treats a move to a smaller value as closing.
int rank(IslandMode mode) { return static_cast<int>(mode); }

bool isDropPage(IslandView v) {
  return v == IslandView::upload || v == IslandView::uploading || v == IslandView::choose;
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
  // The card's opacity is multiplied into the painter's, so an outer fade still counts: 0.5 inside
  // a fade at 0.4 paints at 0.2.
  upload_.paintFileCard = [this](QPainter& p, const QRectF& frame, double opacity) {
    p.setOpacity(p.opacity() * opacity);
    fileCard_.paint(p, frame);
  };
  // onWingChanged is looked up when the strip reports, not now, so it may be set after
  // construction.
  strip_.onChanged = [this] {
    if (onWingChanged) onWingChanged();
  };
  // Copies the handler, so it has to follow the assignment above.
  strip_.onFrame = strip_.onChanged;
  content_view_.setSize(contentSize_);
  // The page reports areas in its own coordinates; the listener gets them in the panel's. With a
  // panel 600 wide and content 400 wide, x moves by 100.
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
  // The observers' callbacks capture this, so they must be gone before the container is.
  for (auto token : observers_) notifications_.removeObserver(token);
}

// The standard services with the scheduler and notification center swapped for the given ones.
// Only their addresses are stored, so both must outlive whatever uses the result.
BotEngine::Services IslandContainer::mascotServices(Scheduler& scheduler, NotificationCenter& notifications) {
  BotEngine::Services services = BotEngine::Services::standard();
  services.scheduler = &scheduler;
  services.notifications = &notifications;
  return services;
}

// What decides the layout, and nothing else: a change in any of these leads to relayout(). A
// banner or HUD counts only in compact mode, so one that arrives while the island is expanded
// leaves the key as it was.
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
  // Has to come after appear() or relayout(), since it reads the mode and view they put into geo_.
  followStore(now);
  if (key.mode == IslandMode::hidden) {
    // Shown again, the mascot takes up the state of that moment.
    bot_.disappear();
    flatBot_.disappear();
  }
}

// Uses set() throughout, so the island is at its target at once instead of growing from zero. geo_
// comes first because the radii and the mascot's place are derived from it.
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
  // Recorded so that followStore(), later in the same sync(), does not show this page a second
  // time as a change.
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
  // Leaving the file-drop pages ends the drop sequence; going from the file
  // card to the shelf (its tab) is done with the card, as its buttons are.
  auto& upload = UploadSequenceEngine::shared();
  // Counts only when the island ends up expanded, so closing it in the middle of a drop leaves the
  // sequence running.
  if (to.mode == IslandMode::expanded && to.view != from.view && upload.isActive && !isDropPage(to.view))
    upload.clear();
  if (to.mode == IslandMode::expanded && from.view == IslandView::choose && to.view == IslandView::upload)
    upload.finishChoosing();
  // Equal ranks take the open motion, so switching pages in the expanded island uses it too.
  const Motion motion = rank(to.mode) < rank(from.mode) ? IslandMotion::close : IslandMotion::open;
  const QSizeF size = targetSize(to);
  // Opening sets the content size at once and a page switch animates it. Closing matches neither
  // case, so the page keeps its size while it fades out.
  const bool opening = from.mode != IslandMode::expanded && to.mode == IslandMode::expanded;
  const bool bothOpen = from.mode == IslandMode::expanded && to.mode == IslandMode::expanded;
  if (opening) {
    // Laid out at its final size at once, while the shape grows around it.
    contentSize_ = contentSize(to);
    contentW_.set(contentSize_.width());
    contentH_.set(contentSize_.height());
    content_view_.setSize(contentSize_);
    content_view_.forgetHover();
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
  // On the upload track the mascot is drawn at uploadingX(), not at botX_. Moving botX_ there
  // first lets the next animation start from where the mascot is seen; without it the mascot would
  // jump.
  if (from.view == IslandView::uploading && from.mode == IslandMode::expanded)
    botX_.set(BotPlacement::uploadingX(state_, now));
  const auto bot = BotPlacement::place(geo_.mode, geo_.view, geo_.height);
  const Motion botMotion = uploadingSwitch ? uploadingMove : motion;
  botX_.animate(bot.x, botMotion, now);
  botY_.animate(bot.y, botMotion, now);
  botD_.animate(bot.diameter, botMotion, now);

  // Changes between compact and hidden match neither branch and leave the content's visibility
  // alone.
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

  // Outside expanded mode the last kind is kept, so a closing island goes on showing the same
  // content while it fades.
  const Content kind = geo_.mode != IslandMode::expanded ? content_
                       : greetingActive()                ? Content::greeting
                       : uploadActive()                  ? Content::upload
                                                         : Content::page;
  if (kind != content_) {
    previousContent_ = content_;
    content_ = kind;
    // The very first content has nothing to fade from and appears in full; later ones start at 0
    // and fade in, with the kind they replace kept in previousContent_.
    if (previousContent_ == Content::none) contentFade_.set(1);
    else {
      contentFade_.set(0);
      contentFade_.animate(1, contentSwap, now);
    }
  }
  if (greetingActive()) greeting_.appear();
  else greeting_.disappear();

  strip_.setShown(geo_.mode == IslandMode::compact);

  // Depends on the drop sequence, not the view alone: on the uploading page without an active
  // sequence the mascot stays visible.
  const bool mascotShown = !(uploadActive() || greetingActive());
  botOpacity_.animate(mascotShown ? 1 : 0, mascotFade, now);
}

// The geometry supplies the shape and the pull, which counts only in expanded mode. Its radii are
// those of the target, so they are overwritten with the animated ones.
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

// The animated frame centered in the panel and fixed to its top, without the pull: 200 wide in a
// panel of 600 starts at x 200.
QRectF IslandContainer::drawnFrame(double now) const {
  const double w = width_.value(now);
  return {(panelWidth_ - w) / 2, 0, w, height_.value(now)};
}

QRectF IslandContainer::paintedBounds(double now) const {
  const IslandShape s = drawnShape(now);
  const double left = (panelWidth_ - s.width) / 2;
  // Ears and shadow share the same space beside the body, so the larger one decides. A compact
  // island 200 wide with ears of 6 gives bounds 212 wide.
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
  // Taking off the target leaves just the distance the spring still has to go, added to the moving
  // track position. With a value of 60, a target of 40 and a track position of 150 it is drawn at
  // 170, and reaches the track as the spring settles.
  if (geo_.mode == IslandMode::expanded && geo_.view == IslandView::uploading)
    m.x += BotPlacement::uploadingX(state_, now) - botX_.target();
  m.opacity = mascotOpacity(now);
  return m;
}

double IslandContainer::mascotOpacity(double now) const {
  // Dragging hides the mascot at once, without the fade that botOpacity_ gives.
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

// Even when the mode is already hidden this stays true until the closing motion has settled, so
// its last frames are still drawn.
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

// The caller keeps mascotOnlyBefore from frame to frame. The last painted area is left out only
// when this frame and the one before both moved the mascot alone; the first such frame after a
// larger motion still has to clear what that motion left behind.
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
  // The mascot's x is relative to the island's left edge, so it is shifted into the panel; y needs
  // no shift because the island's frame starts at 0.
  return BotPlacement::canvasFrame(geo_.view, m.x, m.y, m.diameter).translated(drawnFrame(now).left(), 0);
}

bool IslandContainer::somethingBesidesMascotMoves(double now) const {
  // An animated value that affects drawing must be in this list. Left out, its motion would be
  // repainted only within the mascot's canvas, and possibly at the mascot's low frame rate.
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
  // The activity's limit comes before the other rates, so it also holds while the greeting is
  // still shrinking after its page has gone.
  if (limited) return activity_.frameRateLimit();
  // The low rates below apply only to a resting compact island; the expanded one gets 60 even when
  // nothing but the mascot moves.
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

UploadCanvasInputs IslandContainer::uploadInputs() const {
  UploadCanvasInputs in;
  // Without a dropped file the name and address keep their defaults, while the import and progress
  // fields are filled in either case.
  if (const auto& file = state_.droppedFile()) {
    in.droppedFile = file->url;
    in.droppedFileName = file->name;
  }
  in.importName = state_.shelfImportName;
  in.importCount = state_.shelfImportCount;
  in.uploadProgress = state_.uploadProgress();
  return in;
}

