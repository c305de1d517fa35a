// The clipboard history on a real X server: its own Xvfb, xclip as the other
// application, this test playing the window manager that marks windows
// active, and this same program started again as an owner that offers a
// password manager's hint. The history keeps its texts in memory only: after
// the run no file under the temporary home holds one.

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QGuiApplication>
#include <QMimeData>
#include <QClipboard>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CheckOutcome.h"
#include "ClipboardHistory.h"
#include "FrontmostApplication.h"
#include "NotificationCenter.h"
#include "PeerProcess.h"
#include "QtPasteboard.h"
#include "QtScheduler.h"
#include "QtTestSupport.h"
#include "X11SelectionReader.h"
#include "XcbWindowManager.h"
#include "XvfbServer.h"

namespace {

std::string display;
QString selfPath;

// xclip's exit status; its background child keeps the selection.
int xclip(const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(QStringLiteral("xclip"), args);
  if (!p.waitForStarted(20000)) return -1;
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(20000)) return -1;
  return p.exitCode();
}

// Reads the types the owner offers, waiting for the answer.
QSet<QString> offeredTypes(Pasteboard& pasteboard) {
  std::optional<QSet<QString>> types;
  pasteboard.readTypes([&](QSet<QString> t) { types = std::move(t); });
  waitUntil([&] { return types.has_value(); });
  return types.value_or(QSet<QString>());
}

// Read by another application while this one, the owner, keeps answering.
QString readClipboard() {
  QProcess p;
  p.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
  waitUntil([&] { return p.state() == QProcess::NotRunning; });
  return QString::fromUtf8(p.readAllStandardOutput());
}

struct ClipboardOnX11 : ::testing::Test {
  ClipboardOnX11() { history.start(); }

  QStringList texts() const {
    QStringList out;
    for (const auto& item : history.items()) out << item.text;
    return out;
  }
  bool copy(const QByteArray& text, const QStringList& extra = {}) {
    return xclip(QStringList{"-selection", "clipboard"} + extra, text) == 0;
  }
  // A copy that must be recorded, on top.
  void copyRecorded(const QString& text) {
    ASSERT_TRUE(copy(text.toUtf8()));
    ASSERT_TRUE(waitUntil([&] { return !history.items().isEmpty() && history.items().front().text == text; }))
        << text.toStdString();
  }
  // What is passed over leaves no trace; the next good copy proves the poll
  // ran past it.
  void expectPassedOver(const QString& text) {
    copyRecorded(QStringLiteral("after ") + QString::number(++marks));
    EXPECT_FALSE(texts().contains(text)) << text.toStdString();
  }
  // Lets the poll run twice while the change stands.
  void letPollSee() { waitUntil([] { return false; }, 2 * ClipboardHistory::pollInterval + 0.3); }

  NotificationCenter workspace;
  std::unique_ptr<FrontmostApplication> front = FrontmostApplication::x11(workspace, display.c_str());
  QtPasteboard pasteboard;
  ClipboardHistory history{{.pasteboard = &pasteboard,
                            .frontApplication =
                                [this] {
                                  const auto cls = front->windowClass();
                                  return ClipboardHistory::FrontApplication{cls, cls};
                                },
                            .scheduler = &QtScheduler::shared(),
                            .now = [] { return QDateTime::currentDateTime(); },
                            .enabled = [] { return true; }}};
  int marks = 0;
};

TEST_F(ClipboardOnX11, TenCopiesNewestFirstAndPrimaryIsNeverRead) {
  for (int i = 1; i <= 11; ++i) copyRecorded(QStringLiteral("t%1").arg(i));
  EXPECT_EQ(texts().size(), 10);
  EXPECT_EQ(texts().front(), "t11");
  EXPECT_FALSE(texts().contains("t1"));
  ASSERT_EQ(xclip({"-selection", "primary"}, "highlighted in a terminal"), 0);
  letPollSee();
  expectPassedOver("highlighted in a terminal");
}

TEST_F(ClipboardOnX11, MarkedAndPasswordManagerCopiesStayOut) {
  // An owner offering text with the password manager's hint.
  PeerProcess owner;
  owner.start(selfPath, {"--offer-secret", "hunter2"});
  ASSERT_TRUE(owner.waitForStarted(20000));
  ASSERT_TRUE(
      waitUntil([&] { return offeredTypes(pasteboard).contains(ClipboardHistory::passwordManagerHint); }));
  letPollSee();
  owner.kill();
  owner.waitForFinished(20000);
  expectPassedOver("hunter2");

  XcbWindowManager wm(display);
  wm.activate(wm.window(std::string("keepassxc\0KeePassXC\0", 20)));
  ASSERT_TRUE(waitUntil([&] { return front->windowClass() == QStringLiteral("KeePassXC"); }));
  ASSERT_TRUE(copy("from the vault"));
  letPollSee();
  wm.activate(wm.window(std::string("kate\0kate\0", 10)));
  ASSERT_TRUE(waitUntil([&] { return front->windowClass() == QStringLiteral("kate"); }));
  expectPassedOver("from the vault");
  EXPECT_EQ(history.items().front().appName, QStringLiteral("kate"));
}

TEST_F(ClipboardOnX11, CopyAgainReachesOtherApplicationsAndIsNotRecordedTwice) {
  copyRecorded("alpha");
  copyRecorded("beta");
  const auto alpha = history.items().back();
  history.copy(alpha);
  EXPECT_EQ(readClipboard(), "alpha");
  const auto top = history.items().front();
  letPollSee();
  ASSERT_EQ(history.items().size(), 2);
  EXPECT_EQ(history.items().front(), top);
  copyRecorded("gamma");
}

TEST_F(ClipboardOnX11, BadInputIsPassedOverWithoutHarm) {
  QTemporaryDir dir;
  const QString image = dir.filePath("dot.png");
  QImage(4, 4, QImage::Format_RGB32).save(image);
  ASSERT_EQ(xclip({"-selection", "clipboard", "-t", "image/png", "-i", image}), 0);
  letPollSee();
  ASSERT_EQ(xclip({"-selection", "clipboard", "-t", "text/uri-list"}, "file:///etc/hostname\n"), 0);
  letPollSee();
  ASSERT_TRUE(copy(" \n\t \n"));
  letPollSee();
  const QByteArray tooLong(ClipboardHistory::maxCharacters + 1, 'x');
  ASSERT_TRUE(copy(tooLong));
  letPollSee();
  // An owner that offers text and quits when asked for it.
  PeerProcess owner;
  owner.start(selfPath, {"--quit-when-read", "gone"});
  ASSERT_TRUE(owner.waitForStarted(20000));
  ASSERT_TRUE(waitUntil([&] { return owner.state() == QProcess::NotRunning; }, 60));
  // Far more than is ever kept: the read stops at the cap.
  ASSERT_TRUE(copy(QByteArray(20 * ClipboardHistory::maxTextBytes, 'y')));
  letPollSee();
  // An owner that never answers: the history gives up on it and goes on.
  QProcess silent;
  silent.start(selfPath, {"--never-answer", "-"});
  ASSERT_TRUE(silent.waitForStarted(20000));
  letPollSee();
  expectPassedOver(QString::fromUtf8(tooLong));
  EXPECT_EQ(texts(), QStringList{"after 1"});  // only the proof
  silent.kill();
  silent.waitForFinished(20000);
}

// The reader answers later on its own thread, so its caller never waits for
// an owner: not for one that never answers, not for a hundred megabytes.
TEST(X11SelectionReaderOnXvfb, NeverHoldsTheCallerGivesUpOnSilenceAndStopsAtTheCap) {
  // Deadlines loose enough for a busy machine; the owner that never answers
  // meets them all the same.
  X11SelectionReader reader(display, {std::chrono::milliseconds(2000), std::chrono::milliseconds(30000)});
  ASSERT_TRUE(reader.isConnected());
  struct Answer {
    std::atomic<bool> given{false};
    std::optional<X11SelectionReader::Data> data;
  };
  const auto read = [&](size_t maxBytes) {
    auto answer = std::make_shared<Answer>();
    reader.data({"UTF8_STRING"}, maxBytes, [answer](std::optional<X11SelectionReader::Data> d) {
      answer->data = std::move(d);
      answer->given = true;
    });
    return answer;
  };
  const auto answered = [](const std::shared_ptr<Answer>& a) { return waitUntil([&] { return a->given.load(); }, 30); };

  QProcess silent;
  silent.start(selfPath, {"--never-answer", "-"});
  ASSERT_TRUE(silent.waitForStarted(20000));
  ASSERT_TRUE(silent.waitForReadyRead(20000));  // it owns the clipboard
  const auto unanswered = read(1024);
  EXPECT_FALSE(unanswered->given);  // the call came back before any answer
  ASSERT_TRUE(answered(unanswered));
  EXPECT_FALSE(unanswered->data);
  silent.kill();
  silent.waitForFinished(20000);

  // Large enough that xclip sends it in pieces; exactly as copied.
  QByteArray text;
  for (int i = 0; text.size() < 6 << 20; ++i) text += QByteArray::number(i) + ' ';
  ASSERT_EQ(xclip({"-selection", "clipboard"}, text), 0);
  // xclip's background child takes the clipboard a moment after xclip ends.
  std::shared_ptr<Answer> whole;
  ASSERT_TRUE(waitUntil([&] { return answered(whole = read(8 << 20)) && whole->data; }, 60));
  EXPECT_EQ(QByteArray::fromStdString(whole->data->bytes), text);
  const auto capped = read(text.size() - 1);
  ASSERT_TRUE(answered(capped));
  EXPECT_FALSE(capped->data);
}

// Runs last (tests run in order): nothing the history held reached a file.
TEST_F(ClipboardOnX11, ZNoFileUnderHomeHoldsACopiedText) {
  copyRecorded("a copied text that stays in memory");
  QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray data = file.readAll();
    for (const char* text : {"a copied text that stays in memory", "alpha", "beta", "t11", "hunter2"})
      EXPECT_FALSE(data.contains(text)) << file.fileName().toStdString() << " holds " << text;
  }
}

// An owner of CLIPBOARD on its own connection that lists its text among its
// targets and quits, without answering, when the text itself is asked for.
int quitWhenRead() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t clipboard = xcbAtom(c, "CLIPBOARD"), targets = xcbAtom(c, "TARGETS"),
                   utf8 = xcbAtom(c, "UTF8_STRING");
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
  xcb_flush(c);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
      auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
      if (request->target != targets) {
        std::free(event);
        xcb_disconnect(c);
        return 0;
      }
      const xcb_atom_t offered[] = {targets, utf8};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property, XCB_ATOM_ATOM, 32, 2,
                          offered);
      xcb_selection_notify_event_t notify{};
      notify.response_type = XCB_SELECTION_NOTIFY;
      notify.time = request->time;
      notify.requestor = request->requestor;
      notify.selection = request->selection;
      notify.target = request->target;
      notify.property = request->property;
      xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
      xcb_flush(c);
    }
    std::free(event);
  }
  return 1;
}

// An owner of CLIPBOARD that answers no request at all until it is killed.
int neverAnswer() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_set_selection_owner(c, w, xcbAtom(c, "CLIPBOARD"), XCB_CURRENT_TIME);
  xcb_flush(c);
  std::printf("owner\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
  return 1;
}

// This program started again as another application on the clipboard.
int offer(int argc, char** argv) {
  if (std::strcmp(argv[1], "--quit-when-read") == 0) return quitWhenRead();
  if (std::strcmp(argv[1], "--never-answer") == 0) return neverAnswer();
  QGuiApplication app(argc, argv);
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(argv[2]));
  if (std::strcmp(argv[1], "--offer-secret") == 0) mime->setData(ClipboardHistory::passwordManagerHint, "secret");
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--", 2) == 0) return offer(argc, argv);
  if (XvfbServer::findOnPath("xclip").empty()) {
    std::fprintf(stderr, "xclip is not installed; skipping the X11 clipboard check.\n");
    return XvfbServer::skipped;
  }
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck("clipboard", exitCode);
  if (!x) return exitCode;
  display = x->display();
  x->useForQt();
  QTemporaryDir home;
  ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit().constData(), 1);
  ::setenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit().constData(), 1);
  testApplication();
  selfPath = QCoreApplication::applicationFilePath();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
