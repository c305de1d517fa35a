// The mail page: the address check as a table, the header and subject it
// starts with, and sending through a stand-in for xdg-email that records its
// arguments and ends with the status it is given (the real xdg-email is the
// platform tests' peer). Pictures under build/screenshots/pages/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "BotEmote.h"
#include "MailPageWidget.h"
#include "MailView.h"
#include "ManualScheduler.h"
#include "NotificationName.h"
#include "PageTestSupport.h"

namespace {

TEST(MailAddress, TheCheckTakesOneAddressWithADottedDomain) {
  const struct {
    const char* to;
    bool valid;
  } cases[] = {
      {"a@b.c", true},
      {"  \tname@example.com \t", true},  // spaces and tabs around pass
      {"first.last+tag@mail.example.co.uk", true},
      {"", false},
      {"name@example", false},
      {"name@.com", false},
      {"name@example.", false},
      {"@example.com", false},
      {"na me@example.com", false},
      {"name@exa\tmple.com", false},
      {"a@b@c.d", false},
      {"-x@y.z", false},                           // an option to the mail helper
      {"mailto:a@b.c?attach=/etc/passwd", false},  // a URL with fields of its own
      {"MailTo:a@b.c", false},
      {" -a@b.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MailView::toIsValid(QString::fromUtf8(c.to)), c.valid) << c.to;
}

struct MailPage : ::testing::Test {
  MailPage() {
    emotes = h.notifications.addObserver(NotificationName::triggerEmote, [this](const Notification& n) {
      received.push_back(n.object.value<BotEmote>());
    });
    collapses = h.notifications.addObserver(NotificationName::islandCollapse, [this](const Notification&) { ++collapsed; });
  }
  ~MailPage() override {
    h.notifications.removeObserver(emotes);
    h.notifications.removeObserver(collapses);
  }

  // A stand-in for xdg-email that records its arguments and exits with `status`.
  void program(int status) {
    QFile f(dir.filePath("xdg-email"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"%1\"\nexit %2\n")
                .arg(dir.filePath("args"))
                .arg(status)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
  }
  std::optional<QStringList> recorded() const {
    QFile f(dir.filePath("args"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
    out.removeLast();
    return out;
  }

  std::unique_ptr<MailView> open() {
    auto page = std::make_unique<MailView>(
        h.state, MailView::Services{h.notifications, scheduler,
                                    MailHandoff::Services{scheduler, dir.filePath("xdg-email")},
                                    [this](const QString& s) { sounds << s; }, QLocale(QLocale::English)});
    page->setSize(QSizeF(500, 218));
    page->appeared(h.now);
    return page;
  }
  void send(MailView& page, const QString& to) {
    page.form().to()->setText(to);
    page.form().sendButton()->click();
    waitUntil([&] { return !page.isSending(); }, 30);
  }
  QUrl dropFile(const QString& name, qint64 bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    const QUrl url = QUrl::fromLocalFile(dir.filePath(name));
    h.state.droppedFile.set(DroppedFile{url, name});
    return url;
  }

  PageHarness h;
  QTemporaryDir dir;
  ManualScheduler scheduler;
  QStringList sounds;
  std::vector<BotEmote> received;
  int collapsed = 0;
  NotificationCenter::Token emotes = 0, collapses = 0;
};

TEST_F(MailPage, AHandedOverMessageShowsTheNoteAndCollapsesTwoSecondsLater) {
  program(0);
  const QUrl url = dropFile("plan \"v2\".pdf", 1500);
  auto page = open();
  EXPECT_EQ(page->form().subject()->text(), "plan \"v2\".pdf");
  EXPECT_EQ(page->attachmentDetails(), "1.5 kB");
  page->form().message()->setPlainText("Hi,\nsee \\attached\\.");
  send(*page, "  a@b.c ");
  const auto args = recorded();
  ASSERT_TRUE(args);
  ASSERT_EQ(args->size(), 1);
  const QUrl sent(args->front());
  const QUrlQuery q(sent);
  EXPECT_EQ(sent.path(), "a@b.c");  // trimmed as the check trims
  EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "plan \"v2\".pdf");
  EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "Hi,\r\nsee \\attached\\.");
  EXPECT_EQ(q.queryItemValue("attach", QUrl::FullyDecoded), url.toLocalFile());
  EXPECT_EQ(h.state.noteMessage(), std::optional<QString>("Email ready to send to   a@b.c ."));
  EXPECT_EQ(h.state.view(), IslandView::note);
  EXPECT_EQ(sounds, QStringList{"new-send"});
  EXPECT_EQ(received, std::vector<BotEmote>{BotEmote::wink});
  scheduler.advance(1.9);
  EXPECT_EQ(collapsed, 0);
  scheduler.advance(0.1);
  EXPECT_EQ(collapsed, 1);
}

TEST_F(MailPage, FailuresStayOnTheStatusLineAndNothingFollows) {
  const struct {
    int status;
    QString shown;
  } cases[] = {{3, "Mail error: no mail app is set up"}, {1, "Mail error: unknown"}, {4, "Mail error: unknown"}};
  for (const auto& c : cases) {
    program(c.status);
    auto page = open();
    send(*page, "a@b.c");
    EXPECT_EQ(page->statusMessage(), c.shown);
    EXPECT_EQ(h.state.view(), IslandView::overview);
    EXPECT_FALSE(h.state.noteMessage());
  }
  // No program at all.
  QFile::remove(dir.filePath("xdg-email"));
  auto page = open();
  send(*page, "a@b.c");
  EXPECT_EQ(page->statusMessage(), "Mail error: unknown");
  EXPECT_TRUE(sounds.isEmpty());
  EXPECT_TRUE(received.empty());
}

TEST_F(MailPage, ARefusedAddressNeverReachesTheMailProgramUntilItIsEdited) {
  program(0);
  auto page = open();
  for (const char* to : {"mailto:a@b.c?attach=/etc/passwd", "-x@y.z", "nobody"}) {
    send(*page, QString::fromUtf8(to));
    EXPECT_EQ(page->statusMessage(), "Check the email address.");
  }
  EXPECT_FALSE(recorded());
  page->form().subject()->setText("other");
  EXPECT_EQ(page->statusMessage(), "Check the email address.");
  page->form().to()->setText("nobody2");
  EXPECT_EQ(page->statusMessage(), "");
}

TEST_F(MailPage, ACopyDeletedBehindTheShelfGoesWithoutSizeOrAttachment) {
  program(0);
  const QUrl url = dropFile("gone.txt", 10);
  QFile::remove(url.toLocalFile());
  auto page = open();
  EXPECT_EQ(page->attachmentDetails(), "");
  page->form().subject()->clear();
  send(*page, "a@b.c");
  const QUrlQuery q{QUrl(recorded().value().value(0))};
  EXPECT_FALSE(q.hasQueryItem("attach"));
  EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "gone.txt");  // the name when left empty
}

TEST_F(MailPage, CancelReturnsToTheFilePage) {
  auto page = open();
  EXPECT_EQ(page->form().subject()->text(), "");  // no file
  page->form().cancelButton()->click();
  EXPECT_EQ(h.state.view(), IslandView::choose);
}

// What was typed belongs to one showing of the page: back after Cancel, it
// starts empty again, with the file's name as the subject.
TEST_F(MailPage, ThePageStartsEmptyEachTimeItComesIntoView) {
  dropFile("notes.txt", 3);
  auto page = open();
  page->form().to()->setText("keep@me");
  page->form().subject()->setText("changed");
  page->form().message()->setPlainText("typed");
  page->form().cancelButton()->click();
  page->disappeared();
  h.state.view.set(IslandView::mail);
  page->appeared(h.now);
  EXPECT_EQ(page->form().to()->text(), "");
  EXPECT_EQ(page->form().subject()->text(), "notes.txt");
  EXPECT_EQ(page->form().message()->toPlainText(), "");
  EXPECT_EQ(page->statusMessage(), "");
}

// Keys typed right after "Send by email", before the form has the keyboard,
// are played through the form once To has it: a Return or Tab among them
// moves on as it would have later (Subject, reached so, is selected whole
// and replaced), and the keys after it land there. Typed before the page
// asked for the keyboard or after, before the form showed or after.
TEST_F(MailPage, KeysTypedBeforeTheFormHasTheKeyboardMoveOnAtReturnAndTab) {
  const struct {
    const char* name;
    std::vector<QString> keys;  // "\r": Return, "\t": Tab
    const char *to, *subject, *message;
  } cases[] = {
      {"Return", {"zed@example.org", "\r", "Hello"}, "zed@example.org", "Hello", ""},
      {"Tab", {"zed@example.org", "\t", "Hello"}, "zed@example.org", "Hello", ""},
      {"two Returns", {"zed@example.org", "\r", "Hi", "\r", "Notes"}, "zed@example.org", "Hi", "Notes"},
      {"no move", {"zed@example.org"}, "zed@example.org", "a-long-file-name.pdf", ""},
  };
  enum class When { hiddenBeforeTheFocusStep, hiddenAfterIt, shownBeforeIt };
  dropFile("a-long-file-name.pdf", 3);
  auto page = open();
  MailPageWidget& form = page->form();
  // The island's window, active, which the form is laid over.
  QWidget island;
  island.resize(500, 218);
  form.setParent(&island);
  form.hide();
  island.show();
  QApplication::setActiveWindow(&island);
  drainEvents();
  const auto type = [&](const QString& text) {
    const auto key = [&](Qt::Key code, const QString& typed) {
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        EXPECT_TRUE(page->keyWithoutFocus(QKeyEvent(type, code, Qt::NoModifier, typed)));
    };
    if (text == "\r") return key(Qt::Key_Return, "\r");
    if (text == "\t") return key(Qt::Key_Tab, "\t");
    for (QChar c : text) key(Qt::Key(c.toUpper().unicode()), c);
  };
  for (When when : {When::hiddenBeforeTheFocusStep, When::hiddenAfterIt, When::shownBeforeIt}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.name) + " typed at moment " + std::to_string(int(when));
      form.hide();
      page->disappeared();
      page->appeared(h.now);
      if (when == When::hiddenAfterIt) scheduler.advance(MailView::focusDelay);
      if (when == When::shownBeforeIt) form.show();
      for (const QString& keys : c.keys) type(keys);
      EXPECT_EQ(form.to()->text().toStdString(), "") << what;  // held until To has the keyboard
      scheduler.advance(MailView::focusDelay);
      form.show();
      drainEvents();
      EXPECT_EQ(form.to()->text().toStdString(), c.to) << what;
      EXPECT_EQ(form.subject()->text().toStdString(), c.subject) << what;
      EXPECT_EQ(form.message()->toPlainText().toStdString(), c.message) << what;
      // Shown with the keyboard, the form takes keys itself.
      EXPECT_FALSE(page->keyWithoutFocus(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"))) << what;
    }
  }
  form.setParent(nullptr);
}

// Subject is filled with the file's name for the person, who reads it from
// its start: the field shows its beginning, also once Tab selects it whole.
TEST_F(MailPage, ALongSubjectShowsItsBeginning) {
  const QString name = QStringLiteral("quarterly-report-for-the-board-of-directors-final-version-2026-december.pdf");
  dropFile(name, 3);
  auto page = open();
  MailPageWidget& form = page->form();
  form.resize(500, 218);
  form.show();
  QApplication::setActiveWindow(&form);
  scheduler.advance(MailView::focusDelay);
  drainEvents();
  QLineEdit* subject = form.subject();
  ASSERT_GT(subject->fontMetrics().horizontalAdvance(name), subject->width()) << "the name fits: no test";
  EXPECT_EQ(subject->cursorPosition(), 0);
  ASSERT_TRUE(form.to()->hasFocus());
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(form.to(), &tab);
  ASSERT_TRUE(subject->hasFocus());
  EXPECT_EQ(subject->selectedText(), name);
  EXPECT_EQ(subject->cursorPosition(), 0);
  // The caret at the text's start stands at the field's left edge: the
  // beginning shows.
  EXPECT_LT(subject->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8);
  saveShot(render(*page, h.now, 2), "mail-long-subject@2x.png");
}

TEST_F(MailPage, Pictures) {
  program(3);
  dropFile("quarterly report.pdf", 1234567);
  auto page = open();
  saveShot(render(*page, h.now, 2), "mail-empty@2x.png");
  page->form().to()->setText("sam@example.com");
  page->form().message()->setPlainText("Here is the report we talked about.");
  saveShot(render(*page, h.now, 2), "mail-filled@2x.png");
  send(*page, "sam@example.com");
  saveShot(render(*page, h.now, 2), "mail-failed@2x.png");
}

}  // namespace
