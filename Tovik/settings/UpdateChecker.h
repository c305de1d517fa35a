#pragma once
// The one self-update controller: whether the user agreed to checks, when the
// next check runs, what the last check found, an offered, downloading,
// installing or failed update, the what's-new card after an update, and the
// offer to put a stray copy into ~/.local/opt. It draws nothing: the island's
// update page shows its state and calls its actions. Main thread only.
//
// Every outside effect goes through `Services`: the app's real ones from
// `Services::standard()`, fakes in tests.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Published.h"
#include "Scheduler.h"
#include "UpdateFeed.h"
#include "WhatsNewStore.h"

class QNetworkAccessManager;
class UserDefaults;

class UpdateChecker {
 public:
  struct Phase {
    enum Case { available, manual, downloading, installing, restarting, needsRestart, failed, idle, asking };
    Case kind = idle;
    std::optional<UpdateFeed> feed;
    double fraction = 0;  // downloading only
    QString message;      // failed only

    Phase(Case c = idle) : kind(c) {}  // NOLINT: a bare case is a phase without payload
    static Phase with(Case c, UpdateFeed feed, double fraction = 0) {
      Phase p(c);
      p.feed = std::move(feed);
      p.fraction = fraction;
      return p;
    }
    static Phase failure(std::optional<UpdateFeed> feed, QString message) {
      Phase p(failed);
      p.feed = std::move(feed);
      p.message = std::move(message);
      return p;
    }
    // Downloading, installing, restarting or needing a restart: the island
    // keeps the page open and no check or question interrupts.
    bool isInstalling() const {
      return kind == downloading || kind == installing || kind == restarting || kind == needsRestart;
    }
    bool operator==(const Phase&) const = default;
  };

  struct Status {
    enum Case { upToDate, available, needsNewerSystem, never, checking, failed };
    Case kind = never;
    double date = 0;  // upToDate: Unix seconds of the check
    QString version;  // available, needsNewerSystem
    QString minimum;  // needsNewerSystem
    Status(Case c = never) : kind(c) {}  // NOLINT
    bool operator==(const Status&) const = default;
  };

  struct CheckOutcome {
    Phase phase;
    bool hintActive = false;
    Status status;
    bool present = false;
    bool operator==(const CheckOutcome&) const = default;
  };

  // The island as the checker sees it; set by the app once the island exists.
  struct Island {
    std::function<bool()> expanded = [] { return false; };
    std::function<bool()> onUpdatePage = [] { return false; };
    // Global screen coordinates of the island's screen (Qt's: y grows down).
    std::function<QRectF()> screenFrame = [] { return QRectF(); };
    // Calls `changed` after every change of the island's mode or screen.
    std::function<Subscription(std::function<void()> changed)> watch = [](std::function<void()>) {
      return Subscription();
    };
    std::function<void()> showUpdate = [] {};
    std::function<void()> showOverview = [] {};
    std::function<void()> collapse = [] {};
  };

  struct Services {
    UserDefaults* defaults = nullptr;
    std::optional<UpdateConfig> config;
    Scheduler* scheduler = nullptr;  // keeps counting through sleep in the app
    std::function<double()> now;     // wall clock, Unix seconds
    QString version = QStringLiteral("0");
    std::int64_t build = 0;
    // The running copy's bundle; empty when it runs from no bundle (a build
    // tree), which gets no move offer.
    std::filesystem::path bundle;
    std::filesystem::path home;
    // The user's private temporary folder; empty when it cannot be had.
    std::function<std::filesystem::path()> temporaryFolder = [] { return std::filesystem::path(); };
    UpdateFeed::SystemVersion system;
    std::function<std::optional<QPointF>()> pointer = [] { return std::nullopt; };
    std::function<bool()> isRemoving = [] { return false; };
    std::function<void(const QUrl&)> open = [](const QUrl&) {};
    std::function<void(const QString&)> copy = [](const QString&) {};
    // Starts `program` once this process has ended and asks it to quit.
    std::function<bool(const QString& program)> relaunch = [](const QString&) { return false; };
    std::function<void()> quit = [] {};

    static Services standard();
  };

  explicit UpdateChecker(Services services);
  ~UpdateChecker();
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  static UpdateChecker& shared();

  Published<Phase> phase;
  Published<Status> status;
  Published<std::optional<WhatsNewCard>> whatsNew;
  Published<bool> moveOffer{false};
  Published<bool> hintActive{false};
  Published<std::optional<bool>> consent;

  bool wantsAttention() const;
  bool isConfigured() const { return services_.config.has_value(); }
  std::optional<double> lastCheck() const;
  const QString& currentVersion() const { return services_.version; }
  std::int64_t currentBuild() const { return services_.build; }

  void setIsland(Island island) { island_ = std::move(island); }
  const Services& services() const { return services_; }

  // Opens the island on the update page 1.5 s after it is next free.
  void present();
  // Moves the island off the update page once nothing is left to show.
  void finish();

  // Schedule, check and snooze.
  void tick();
  void setConsent(bool answer);
  void check(bool manual);
  void later();
  // The pure decision of one successful check.
  static CheckOutcome decide(const Phase& current, bool hintActive, std::int64_t currentBuild,
                             UpdateFeed::SystemVersion system, bool canInstall, bool snoozed, bool manual,
                             const UpdateFeed& feed, double now);
  bool isSnoozed(const UpdateFeed& feed) const;

  // The installation run.
  void install();

  // Start-up and the page's actions.
  void start();
  void openChangelog();
  void openDownloadPage();
  void openInstalledCopy();
  // Puts the move card's command on the clipboard, for a terminal.
  void copyMoveCommand();

  // Where the copy that updates itself lives: ~/.local/opt/Tovik.
  std::filesystem::path destination() const;
  // The move card's command that puts this copy there: a folder of its own
  // named Tovik (an unpacked release) is moved whole; a copy in a shared
  // prefix is installed anew from the checkout it was built in.
  QString moveCommand() const;
  // The feed's sibling pages; empty without a configuration.
  QUrl changelogPage() const;
  QUrl downloadPage() const;

  static constexpr double snoozeSeconds = 86'400;
  static constexpr double checkInterval = 21'600;
  static constexpr double firstTick = 120;
  static constexpr double tickInterval = 900;
  static constexpr double presentDelay = 1.5;
  static constexpr double startPresentDelay = 2;
  static constexpr double moveOfferInterval = 86'400;
  static constexpr double feedTimeout = 60;
  static constexpr double transferTimeout = 20;
  static constexpr qint64 largestSmallBody = 65'536;

  static constexpr const char* consentKey = "updateCheckConsent";
  static constexpr const char* askedKey = "updateCheckAsked";
  static constexpr const char* lastCheckKey = "updateLastCheck";
  static constexpr const char* snoozedBuildKey = "updateSnoozedBuild";
  static constexpr const char* snoozedAtKey = "updateSnoozedAt";
  static constexpr const char* firstLaunchKey = "tovikFirstLaunch";
  static constexpr const char* moveOfferedKey = "moveToApplicationsOffered";

 private:
  void observeAssignments();
  // A date in the defaults: a JSON number of Unix seconds; anything else is absent.
  std::optional<double> date(const char* key) const;
  bool canInstall() const;
  bool outsideInstallPlace() const;
  void fetchFeed(std::function<void(std::optional<UpdateFeed>)> done);
  void small(const QUrl& url, std::function<void(std::optional<QByteArray>)> done);
  void applyCheck(const UpdateFeed& feed, bool manual);
  QNetworkAccessManager& feedSession();
  void runFailed(const UpdateFeed& feed, const QString& message);
  void runDownloaded(const UpdateFeed& feed, const std::filesystem::path& folder, const std::filesystem::path& archive);
  void runPrepared(const UpdateFeed& feed, const std::filesystem::path& staged);
  void runReplaced(const UpdateFeed& feed);
  void progress(const UpdateFeed& feed, double fraction);

  Services services_;
  Island island_;
  WhatsNewStore store_;
  double launchedAt_ = 0;
  bool started_ = false;
  bool askedThisLaunch_ = false;
  ScheduledWork ticker_;
  Subscription presentWhenFree_;
  ScheduledWork presentWait_;
  ScheduledWork startPresent_;
  std::uint64_t presentGeneration_ = 0;
  std::unique_ptr<QNetworkAccessManager> feedSession_;
  // Context of the feed replies: none arrive after the checker is gone.
  QObject context_;
  // Off-thread results check it on the main thread before they are applied.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
