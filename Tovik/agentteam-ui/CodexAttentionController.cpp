/*
 * Decides which notice the island shows and for how long. Snapshot updates, activations, setting
 * changes and the timer all lead to reconcile, which syncs desktop notifications, ends a notice
 * that is over, asks the policy for the next one and sets one timer for the nearest deadline.
 * notice_ and bannerUntil_ hold what is shown and until when. Callbacks that may outlive the
 * controller go through weakly or a weak pointer to self_, and shutdown ends it for good.
 */
#include "CodexAttentionController.h"

#include <algorithm>

#include "CodexAttentionSettings.h"
#include "CodexNotificationService.h"

namespace {

constexpr double notchZoneWidth = 520;
constexpr double notchZoneHeight = 160;

bool holds(const std::vector<CodexAttentionNotice>& notices, const QString& id) {
  return std::any_of(notices.begin(), notices.end(), [&](const CodexAttentionNotice& n) { return n.id == id; });
}

}  // namespace

CodexAttentionController::CodexAttentionController(Services services)
    : services_(std::move(services)), self_(std::make_shared<CodexAttentionController*>(this)) {
  // Has to be filled in before the activity subscription at the end, which already runs reconcile.
  if (!services_.deliver) {
    CodexNotificationService* notifications = services_.notifications;
    services_.deliver = [notifications](const CodexAttentionNotice& notice, std::function<void(bool)> done) {
      notifications->post(notice, std::move(done));
    };
  }
  std::weak_ptr<CodexAttentionController*> weak = self_;
  services_.notifications->onOpen = [weak](const CodexAttentionNotice& notice) {
    if (auto self = weak.lock()) (*self)->open(notice);
  };
  observers_.emplace_back(services_.workspace,
                          services_.workspace->addObserver(PlatformNotification::didActivateApplication,
                                                           [this](const Notification&) { reconcile(); }));
  // A screen change is handled on a later scheduler turn, and several of them merge into one
  // reconcile.
  observers_.emplace_back(services_.application,
                          services_.application->addObserver(PlatformNotification::screenParametersChanged,
                                                             [this](const Notification&) { reconcileLater(); }));
  for (Published<bool>* toggle : {&services_.settings->systemNotifications, &services_.settings->sound,
                                  &services_.settings->reminders})
    settingsSubscriptions_.push_back(toggle->subscribeToChanges([this](const bool&) { reconcileLater(); }));
  // Receives the current value at once: the first reconcile runs here.
  activitySubscription_ = services_.isActive->subscribe([this](const bool& active) {
    isActive_ = active;
    reconcile();
  });
}

CodexAttentionController::~CodexAttentionController() {
  // An explicit shutdown has already done this work, so it is not repeated.
  if (!stopped_) shutdown();
}

// The returned function does nothing once self_ is gone, so it can be handed to timers and
// services that may call late.
std::function<void()> CodexAttentionController::weakly(std::function<void(CodexAttentionController&)> work) const {
  std::weak_ptr<CodexAttentionController*> weak = self_;
  return [weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(**self);
  };
}

bool CodexAttentionController::isOverNotch(const QPointF& pointer, const QRectF& screenFrame) {
  // Its far edges are outside, so that zones of screens side by side never overlap.
  const double left = screenFrame.center().x() - notchZoneWidth / 2;
  return pointer.x() >= left && pointer.x() < left + notchZoneWidth && pointer.y() >= screenFrame.top() &&
         pointer.y() < screenFrame.top() + notchZoneHeight;
}

bool CodexAttentionController::available(const std::optional<QString>& frontmost) const {
  // An empty screen frame means no screen holds the island, so there is nowhere to show a notice.
  return isActive_ && !CodexAttentionPolicy::isCodex(frontmost) && services_.island.screenFrame().width() > 0;
}

std::vector<CodexAttentionNotice> CodexAttentionController::pendingNow() const {
  return CodexAttentionPolicy::pending(snapshot, services_.now(), CodexAttentionPolicy::gracePeriod);
}

// ---- evaluation

void CodexAttentionController::reconcile() {
  if (stopped_) return;
  // Both ways out below end in scheduleReviewRefresh, which sets the timer again.
  wakeup_.cancel();
  const CodexDate now = services_.now();
  const std::optional<QString> frontmost = services_.frontmostClass();
  const auto pending = CodexAttentionPolicy::pending(snapshot, now, CodexAttentionPolicy::gracePeriod);
  const bool isAvailable = available(frontmost);
  if (services_.setManualAvailable) services_.setManualAvailable(isAvailable);

  if (!isAvailable) {
    services_.notifications->synchronize(pending, false);
    policy_.next(snapshot, frontmost, false, now, false);  // only forgets what no longer waits
    endNotice();
    return scheduleReviewRefresh(now);
  }
  services_.notifications->synchronize(pending, services_.settings->systemNotifications());
  // A notice ends when its request no longer waits or its time is up. An empty bannerUntil_ means
  // no time limit, so then only the first reason applies.
  if (notice_ && (!holds(pending, notice_->id) || (bannerUntil_ && *bannerUntil_ <= now))) endNotice();

  // While a notice is shown this only prunes: one notice at a time.
  const auto candidate = policy_.next(snapshot, frontmost, !notice_, now, services_.settings->reminders());
  if (candidate) {
    // Comes before deliver because delivered ignores a notice that is not the one in notice_, and
    // the service may call back at once.
    show(*candidate);
    services_.deliver(*candidate, [weak = weakly([notice = *candidate](CodexAttentionController& c) {
                                     c.delivered(notice);
                                   })](bool) { weak(); });
  }
  scheduleReviewRefresh(now);
}

void CodexAttentionController::reconcileLater() {
  // One pending run is enough for a burst of changes, since reconcile reads everything afresh.
  if (stopped_ || deferred_.isPending()) return;
  deferred_ = services_.scheduler->after(0, weakly([](CodexAttentionController& c) { c.reconcile(); }));
}

// The sound of a first showing, once its notification went out, while the
// notice still stands and the user can see it.
void CodexAttentionController::delivered(const CodexAttentionNotice& notice) {
  if (stopped_ || notice.isReminder || !notice_ || notice_->id != notice.id) return;
  // Time may have passed since the notification was handed over, so both conditions are checked
  // again here.
  if (!available(services_.frontmostClass()) || !holds(pendingNow(), notice.id)) return;
  if (services_.settings->sound() && services_.playSound) services_.playSound(QString::fromLatin1(sound));
}

// ---- showing

void CodexAttentionController::show(const CodexAttentionNotice& notice) {
  if (services_.island.screenFrame().width() <= 0) return;
  const CodexDate now = services_.now();
  notice_ = notice;
  // An approval stays while the pointer rests on the island; permission
  // reviews cannot be answered there and always go after the banner time.
  if (notice.concernsApproval() && services_.notchHovered()) bannerUntil_.reset();
  else bannerUntil_ = now + bannerSeconds;
  services_.island.setNotice(notice);
  if (!services_.island.isExpanded()) {
    // Marks that the controller opened the island. One that was already expanded is left open when
    // the notice ends.
    openedNotch_ = true;
    services_.island.openOnAttentionPage();
  }
  scheduleReviewRefresh(now);
}

void CodexAttentionController::hide() {
  services_.island.setNotice(std::nullopt);
  // Closes only what the controller opened, and only if the attention page is still up; after a
  // switch to another page the island stays as it is.
  if (openedNotch_ && services_.island.isExpanded() && services_.island.showsAttentionPage()) {
    // Under the pointer the island changes to the team page instead of collapsing.
    if (services_.notchHovered()) services_.island.showTeamPage();
    else services_.island.collapse();
  }
  openedNotch_ = false;
}

void CodexAttentionController::endNotice() {
  hide();
  notice_.reset();
  bannerUntil_.reset();
}

void CodexAttentionController::dismiss(const QString& id) {
  // A late answer about an earlier notice must not close the one now shown.
  if (!notice_ || notice_->id != id) return;
  endNotice();
  reconcile();
}

void CodexAttentionController::hoverReview(const QString& id, bool inside) {
  if (stopped_ || !notice_ || notice_->id != id || !notice_->concernsApproval()) return;
  if (inside) {
    // No time limit while the pointer is inside; the notice then ends only with its request, a
    // dismissal or the surface becoming unavailable.
    bannerUntil_.reset();
  } else {
    // Leaving the notice while still over the notch zone does not start the countdown.
    if (services_.notchHovered()) return;
    // Leaving at second 100 sets the end to 100.3. Coming back before that clears it again.
    bannerUntil_ = services_.now() + hoverLeaveSeconds;
  }
  scheduleReviewRefresh(services_.now());
}

void CodexAttentionController::open(const CodexAttentionNotice& notice) {
  if (stopped_) return;
  // A desktop notification can be clicked after its request was settled; that only brings the
  // state up to date.
  if (!holds(pendingNow(), notice.id)) return reconcile();
  if (notice.mainApprovalID) {
    services_.reviewMain(notice.mainApprovalID->toStdString());
  } else if (notice.workerID) {
    services_.reviewWorker(notice.workerID->toStdString());
  } else {
    // The notice stays when Codex cannot be opened.
    services_.openCodex(notice.rootID, [weak = weakly([id = notice.id](CodexAttentionController& c) {
                                          c.dismiss(id);
                                        })](bool opened) {
      // The notice may have changed by the time the answer comes, so dismiss gets the id captured
      // at the click.
      if (opened) weak();
    });
    return;
  }
  dismiss(notice.id);
}

void CodexAttentionController::openCodex(const QString& rootID) {
  if (!stopped_) services_.openCodex(rootID, [](bool) {});
}

// ---- the one timed wake-up

void CodexAttentionController::scheduleReviewRefresh(CodexDate now) {
  // Replaces the earlier timer, so calling this twice in one pass, as reconcile does after show,
  // still leaves only one.
  wakeup_.cancel();
  std::vector<CodexDate> candidates;
  for (const CodexMainReview& review : snapshot.mainReviews) {
    // Time alone can change what the policy reports for a review, with no new snapshot, so both of
    // its limits are candidates.
    candidates.push_back(review.createdAt + CodexAttentionPolicy::gracePeriod);
    candidates.push_back(review.createdAt + CodexAttentionPolicy::reviewWindow);
  }
  if (bannerUntil_) candidates.push_back(*bannerUntil_);
  // A reminder deadline matters only while a reminder could come up: setting on, no notice shown,
  // session active and Codex not in front.
  if (services_.settings->reminders() && !notice_ && isActive_ &&
      !CodexAttentionPolicy::isCodex(services_.frontmostClass())) {
    // An overdue reminder moves to slightly after now. Without that the filter below would drop
    // it: one due at 98 with now at 100 becomes 100.05.
    if (auto due = policy_.reminderDeadline(snapshot, now))
      candidates.push_back(std::max(*due, now + reminderLeadSeconds));
  }
  std::optional<CodexDate> earliest;
  for (CodexDate candidate : candidates)
    if (candidate > now && (!earliest || candidate < *earliest)) earliest = candidate;
  if (!earliest) return;
  wakeup_ = services_.scheduler->after(*earliest - now, weakly([](CodexAttentionController& c) { c.reconcile(); }));
}

// ---- the end

void CodexAttentionController::stopObserving() {
  wakeup_.cancel();
  deferred_.cancel();
  for (auto& [center, token] : observers_) center->removeObserver(token);
  observers_.clear();
  activitySubscription_.cancel();
  settingsSubscriptions_.clear();
}

void CodexAttentionController::shutdown() {
  // Observers and timers go first, so that closing the island below cannot set off another
  // reconcile through them.
  stopObserving();
  services_.notifications->synchronize({}, false);
  services_.notifications->onOpen = nullptr;
  hide();
  notice_.reset();
  snapshot = CodexSnapshot{};
  policy_ = CodexAttentionPolicy{};
  // From here reconcile, open, openCodex and hoverReview return at once; dismiss needs no check of
  // its own because notice_ is empty.
  stopped_ = true;
}
