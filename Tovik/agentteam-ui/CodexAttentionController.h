#pragma once
// Turns every snapshot of the agent team into at most one attention notice
// in the island: when a notice comes up, how long its banner stays, when the
// one optional reminder comes, when a desktop notification is posted or
// withdrawn and when the soft sound plays; it opens the island on the
// attention page and closes it again. It alone writes the island's notice.
// The coordinator owns one while it serves, stores every applied snapshot in
// `snapshot` and calls `reconcile`.
//
// All stays quiet while the surface is unavailable: the session inactive,
// the Codex desktop app in front or no screen holding the island. The
// controller wakes only on snapshots, its observed events and one scheduled
// item aimed at the next deadline that can change the outcome. Main thread
// only.

#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CodexAttentionPolicy.h"
#include "CodexSnapshot.h"
#include "NotificationCenter.h"
#include "Published.h"
#include "Scheduler.h"

class CodexAttentionSettings;
class CodexNotificationService;
class NotificationCenter;

class CodexAttentionController {
 public:
  static constexpr double bannerSeconds = 7;
  static constexpr double hoverLeaveSeconds = 0.3;
  static constexpr double reminderLeadSeconds = 0.05;
  static constexpr const char* sound = "new-blip";

  // The island as the controller reads and steers it.
  struct Island {
    std::function<QRectF()> screenFrame;  // empty while no screen holds the island
    std::function<bool()> isExpanded;
    std::function<bool()> showsAttentionPage;
    std::function<void(const std::optional<CodexAttentionNotice>&)> setNotice;
    std::function<void()> openOnAttentionPage;
    std::function<void()> showTeamPage;
    std::function<void()> collapse;
  };

  // Everything the controller reaches outside itself.
  struct Services {
    Scheduler* scheduler = nullptr;
    std::function<CodexDate()> now;  // wall clock, as the snapshot's times
    Island island;
    std::function<std::optional<QString>()> frontmostClass;
    std::function<bool()> notchHovered;
    Published<bool>* isActive = nullptr;      // whether anybody can see the island
    NotificationCenter* workspace = nullptr;  // application activations
    NotificationCenter* application = nullptr;  // screen changes
    CodexAttentionSettings* settings = nullptr;
    CodexNotificationService* notifications = nullptr;
    // Posts a shown notice's desktop notification, then calls back once;
    // empty: the notification service's post.
    std::function<void(const CodexAttentionNotice&, std::function<void(bool)>)> deliver;
    std::function<void(const QString&)> playSound;
    // Open the Team page on a lead-session approval or a worker's review.
    std::function<void(const std::string& approvalID)> reviewMain;
    std::function<void(const std::string& workerID)> reviewWorker;
    std::function<void(bool)> setManualAvailable;
    // Opens a lead task's thread in the Codex desktop app, reporting whether
    // it could.
    std::function<void(const QString& rootID, std::function<void(bool)>)> openCodex;
  };

  explicit CodexAttentionController(Services services);
  ~CodexAttentionController();
  CodexAttentionController(const CodexAttentionController&) = delete;
  CodexAttentionController& operator=(const CodexAttentionController&) = delete;

  // The snapshot judged by the next reconcile.
  CodexSnapshot snapshot;

  void reconcile();
  // Hides the notice with this id when it is the one shown, then re-evaluates.
  void dismiss(const QString& id);
  // The pointer entered or left the island while it shows this notice.
  void hoverReview(const QString& id, bool inside);
  // The review button of the banner, or a click on the desktop notification:
  // opens the matching review on the Team page, else the Codex app.
  void open(const CodexAttentionNotice& notice);
  // Opens a lead task's thread in the Codex app for the island's other
  // controls; their notices follow the snapshot, not this answer.
  void openCodex(const QString& rootID);
  // Withdraws and hides everything and stops; the controller is not used again.
  void shutdown();

  const std::optional<CodexAttentionNotice>& notice() const { return notice_; }
  const std::optional<CodexDate>& bannerUntil() const { return bannerUntil_; }
  const CodexAttentionPolicy& policy() const { return policy_; }
  bool hasWakeup() const { return wakeup_.isPending(); }

  // The pointer over the notch zone: 520 by 160 points hanging from the top
  // of the island's screen, centred on it.
  static bool isOverNotch(const QPointF& pointer, const QRectF& screenFrame);

 private:
  bool available(const std::optional<QString>& frontmost) const;
  std::vector<CodexAttentionNotice> pendingNow() const;
  void show(const CodexAttentionNotice& notice);
  void hide();
  void endNotice();
  void delivered(const CodexAttentionNotice& notice);
  void scheduleReviewRefresh(CodexDate now);
  void reconcileLater();
  // Runs `work` on the controller unless it is gone by then.
  std::function<void()> weakly(std::function<void(CodexAttentionController&)> work) const;
  void stopObserving();

  Services services_;
  CodexAttentionPolicy policy_;
  std::optional<CodexAttentionNotice> notice_;
  bool openedNotch_ = false;
  ScheduledWork wakeup_;
  std::vector<std::pair<NotificationCenter*, NotificationCenter::Token>> observers_;
  ScheduledWork deferred_;
  Subscription activitySubscription_;
  std::vector<Subscription> settingsSubscriptions_;
  std::optional<CodexDate> bannerUntil_;
  bool isActive_ = true;
  bool stopped_ = false;
  // Voids late callbacks (delivery completions, openCodex answers, deferred
  // reconciles) once the controller is gone.
  std::shared_ptr<CodexAttentionController*> self_;
};
