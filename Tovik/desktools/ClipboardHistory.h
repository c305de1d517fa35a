#pragma once
// The last ten plain texts the user copied anywhere on the desktop, kept in
// memory only while the clipboard preference is on, so that the island can
// show them and put one back on the clipboard. Nothing of it is ever written
// anywhere: not to the preferences, not to a log; it is gone at quit.
//
// It looks at the pasteboard's change count a poll interval after the
// desktop tells of a change (never while nothing changes) and reads types
// and text once per change, without waiting for them: the answers come
// later and count only while no newer look, stop or clear came between. A
// copy is passed over when it carries a privacy marker or was made while a
// password manager was the active application (its text is then never
// read), or when its text is too long to keep. Main thread only.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "Published.h"
#include "Scheduler.h"

class Pasteboard;

class ClipboardHistory {
 public:
  struct Item {
    QUuid id;      // new for every record and every copy back
    QString text;  // exactly as copied, not trimmed
    QDateTime date;
    std::optional<QString> appName;      // the active application's window class
    std::optional<QString> appBundleID;  // the same class, tested against passwordManagers
    bool operator==(const Item&) const = default;
  };

  // The application in front when a copy is noticed; both none when it
  // cannot be known.
  struct FrontApplication {
    std::optional<QString> name;
    std::optional<QString> bundleID;
  };

  struct Services {
    Pasteboard* pasteboard = nullptr;
    std::function<FrontApplication()> frontApplication;
    Scheduler* scheduler = nullptr;  // the poll timer
    std::function<QDateTime()> now;  // the items' dates
    std::function<bool()> enabled;   // the clipboard preference
  };

  static constexpr double pollInterval = 0.6;
  static constexpr qsizetype capacity = 10;
  // User-perceived characters of the trimmed text.
  static constexpr qsizetype maxCharacters = 20000;
  // A text longer than this in UTF-8 is passed over without being fetched:
  // that is more than 50 bytes for each of the characters that may be kept.
  static constexpr qsizetype maxTextBytes = 1 << 20;

  // Types whose presence marks a copy private.
  static const std::array<QString, 4>& privateTypes();
  // Window-class prefixes of password managers, compared ignoring case.
  static const std::array<QString, 11>& passwordManagers();
  // Set by KDE's clipboard convention (KeePassXC and others): data "secret"
  // marks the copy private.
  static inline const QString passwordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

  // The app's history on the desktop's clipboard (made with the store).
  static ClipboardHistory& shared();

  explicit ClipboardHistory(Services services);
  ~ClipboardHistory();
  ClipboardHistory(const ClipboardHistory&) = delete;
  ClipboardHistory& operator=(const ClipboardHistory&) = delete;

  // Newest first; at most `capacity`.
  Published<QList<Item>> items;

  // Begins following the clipboard while the preference is on; what is
  // already on it is not recorded.
  void start();
  // Stops following it and erases the history, whatever the preference says.
  void stop();
  bool isPolling() const { return following_; }

  // Puts the entry back on the clipboard and moves it to the top under a new
  // id; nothing while off, stopped, or when the entry is gone.
  void copy(const Item& item);
  // Erases the history; the clipboard is left alone and its text is not
  // recorded again until copied anew.
  void clear();
  void remove(const Item& item);

  // One look at the pasteboard.
  void poll();

  static bool shouldRecord(const QString& text, const QSet<QString>& types, const std::optional<QString>& bundleID);
  // The short age text: "now", "5m", "3h", "2d".
  static QString ago(const QDateTime& date, const QDateTime& now);
  // Counts no further than `stopAt`.
  static qsizetype graphemeCount(const QString& text, qsizetype stopAt = std::numeric_limits<qsizetype>::max());

 private:
  static bool privateSource(const QSet<QString>& types, const std::optional<QString>& bundleID);
  // One look at a change; its answers count while it is the latest look of
  // a history that still exists.
  struct Look {
    std::weak_ptr<const uint64_t> latest;
    uint64_t number;
    bool current() const {
      const auto l = latest.lock();
      return l && *l == number;
    }
  };
  void readText(const Look& look, const QSet<QString>& types, const FrontApplication& front);
  void record(const QString& text, std::optional<QString> appName, std::optional<QString> bundleID);
  void forget();
  void changed();

  Services services_;
  int64_t lastChangeCount_;
  std::optional<int64_t> ignoreChangeCount_;
  bool following_ = false;
  // The one look planned after a change.
  ScheduledWork poller_;
  // The number of the latest look; shared so that answers can tell whether
  // the history still exists.
  std::shared_ptr<uint64_t> looks_ = std::make_shared<uint64_t>(0);
};
