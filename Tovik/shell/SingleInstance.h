#pragma once
// One Tovik per user and session. The first start owns the session bus name
// "com.fennowick.Tovik" and answers on /com/fennowick/Tovik; a later start
// of the same user on the same bus hands over to it and ends: a bare start
// brings the running one's island (or its open settings) forward, and
// `--connect`/`--disconnect` are carried out by the running one, whose answer
// the later start prints. A later start first checks that the owner of the
// name is a Tovik that answers, so that a stopped one or another program
// holding the name costs it a few seconds, not minutes; its connect or
// disconnect then waits its turn behind earlier ones for as long as the
// running Tovik goes on answering, and is dropped unrun if the later start
// leaves (Ctrl-C) before its turn. The running Tovik makes no blocking bus
// call for a caller and reads every message, however large. A Tovik that quits
// answers nothing more, and a later start it left unanswered takes its place
// once it has ended. The copy installed in ~/.local/opt takes the name from
// a copy running elsewhere, which then gives way (quits); any other copy
// leaves the installed one running. A running Tovik that loses the name to
// any other program queues for it again and gets it back when that program
// lets go. Without a session bus every start runs on its own, as the
// bridge's lock then keeps the agent team to one.

#include <QDBusConnection>
#include <QDBusContext>
#include <QByteArray>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class InstalledCopyWatch;

class SingleInstance : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.fennowick.Tovik")

 public:
  using Done = std::function<void(std::optional<std::string> failure)>;
  // Asks the bus whether the caller is still on it; answers once.
  using StillAsked = std::function<void(std::function<void(bool asked)> answer)>;
  // What the running Tovik does for a later start; set once it has started.
  struct Handlers {
    // `activationToken`: the desktop's token for the later start, if any.
    std::function<void(const QByteArray& activationToken)> reopen;
    std::function<void(const std::filesystem::path& project, Done done, StillAsked stillAsked)> connect;
    // `alsoFolder`: the folder the later start ran in.
    std::function<void(std::optional<std::filesystem::path> alsoFolder, Done done, StillAsked stillAsked)> disconnect;
    // Quits, once the answer has gone.
    std::function<void()> quit;
  };

  static constexpr const char* objectPath = "/com/fennowick/Tovik";
  static constexpr const char* interfaceName = "com.fennowick.Tovik";
  // How long a later start waits for any answer of the running one, and for
  // a bare start's hand-over. A connect or disconnect waits longer, asking
  // this often whether the running one still answers.
  static constexpr int answerTimeoutMs = 5'000;
  // Said once by a later start whose connect or disconnect waits that long.
  static constexpr const char* waitingTurn =
      "Still at work on connection changes; waiting until this one is done.";
  // How long a start waits for the Tovik it replaces (or that is quitting)
  // to end: a quit that finishes a change of a project ends within a minute.
  static constexpr double replacedExitSeconds = 90;
  // How long the bus may hold the name of a Tovik that has ended.
  static constexpr double nameReleaseSeconds = 5;
  // Said once by a start that waits longer than a moment for that Tovik.
  static std::string waitingForQuit(pid_t pid);

  // Claims the name; `installedCopy`: this process runs from ~/.local/opt.
  // `giveWay` is called when the installed copy takes the name away.
  SingleInstance(QDBusConnection bus, std::filesystem::path home, bool installedCopy, std::function<void()> giveWay);
  ~SingleInstance() override;

  // False when another Tovik of this session holds the name.
  bool isFirst() const { return first_; }
  // The program of the Tovik this start took the name from, if it did.
  const std::optional<std::filesystem::path>& replacedCopy() const { return replacedCopy_; }
  void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

  // A later start's hand-over. Each returns nothing, or the sentence that
  // says why the running Tovik did not do it.
  // `activationToken`: the desktop's start-up token of this start, which
  // the running Tovik uses to come forward and to end its busy pointer.
  std::optional<std::string> reopenRunning(const QByteArray& activationToken);
  // Asks nothing of it: only whether a Tovik that answers holds the name.
  std::optional<std::string> checkRunning() { return checkOwner(); }
  std::optional<std::string> connectRunning(const std::filesystem::path& project);
  // `folder`: where this start runs; its Tovik entries go too.
  std::optional<std::string> disconnectRunning(const std::filesystem::path& folder);
  // Asks the Tovik of this session to quit, as its tray menu's "Quit" does.
  std::optional<std::string> quitRunning() { return call(QStringLiteral("Quit"), {}); }
  // After a hand-over the running Tovik left unanswered: waits for it to
  // end and takes its name. True when this start is now the first; else
  // `why`, the sentence of the hand-over, is made true of that Tovik now.
  bool takeOverFromQuitting(std::string& why);

  // Called once the event loop has ended: a call that comes while the
  // program winds down gets an error, one not yet read no answer.
  void stopAnswering();

  // Whether this process runs from ~/.local/opt of `home`.
  static bool runsInstalledCopy(const std::filesystem::path& home);

  // The bus methods.
 public Q_SLOTS:
  Q_SCRIPTABLE void Reopen();
  Q_SCRIPTABLE void ReopenWith(const QString& activationToken);
  // Answer with the failure sentence, "" when it worked.
  Q_SCRIPTABLE QString Connect(const QString& project);
  Q_SCRIPTABLE QString Disconnect();
  // Disconnects, and cleans `folder` as well when its connection record
  // says it holds Tovik's entries.
  Q_SCRIPTABLE QString DisconnectIn(const QString& folder);
  Q_SCRIPTABLE QString Quit();

 private:
  // Registers the object and asks for the name; sets `first_`.
  void claim();
  // The name went to another program: queue for it again unless that is
  // the installed copy, to which this one gives way.
  void nameLost(const QString& name);
  bool ownerLeft();
  // Nothing when the name's owner is a Tovik that answers, else why not.
  std::optional<std::string> checkOwner();
  // The sentence for a call the running Tovik answered with an error.
  std::optional<std::string> failedCall(const QDBusMessage& reply);
  void disconnect(std::optional<std::filesystem::path> folder);
  // Answers the current call later: runs `act` with it once the bus has said
  // that its caller is this user; any other caller, or one the bus cannot
  // name, is answered with why not. Never blocks on the bus.
  void forThisUser(std::function<void(const QDBusMessage& call)> act);
  // Answers `call` with the failure sentence ("" when it worked).
  Done replyTo(const QDBusMessage& call);
  // Asks the bus, when the request's turn comes, whether its caller is still
  // on it: the bus answers in order, so a caller that left before is known
  // to have left.
  StillAsked stillAsked(const QDBusMessage& call);
  // `waitsItsTurn`: a connect or disconnect, which takes as long as the
  // changes before it while the running Tovik answers.
  std::optional<std::string> call(const QString& method, const QVariantList& arguments, bool waitsItsTurn = false);
  // Sends `request` and waits for `reply` while the running Tovik answers.
  std::optional<std::string> waitForTurn(const QDBusMessage& request, QDBusMessage& reply);

  QDBusConnection bus_;
  const std::filesystem::path home_;
  const bool installedCopy_;
  const std::function<void()> giveWay_;
  bool first_ = true;
  // The process that held the name when this start last looked.
  pid_t runningPid_ = 0;
  // The owner left the last hand-over unanswered because it is ending.
  bool ownerEnding_ = false;
  QDBusError::ErrorType lastError_ = QDBusError::NoError;
  Handlers handlers_;
  std::unique_ptr<InstalledCopyWatch> watch_;
  std::optional<std::filesystem::path> replacedCopy_;
};
