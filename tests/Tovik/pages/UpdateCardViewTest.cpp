// The update page: which card each state of the checker shows, what its
// buttons do, the progress row's label and bar, and every card saved as a
// PNG under the build folder (screenshots/pages/update-*.png).

#include <QColor>
#include <QTemporaryDir>

#include <filesystem>

#include "Color.h"
#include "ManualScheduler.h"
#include "PageTestSupport.h"
#include "UpdateCardView.h"
#include "UpdateChecker.h"

namespace {

namespace fs = std::filesystem;
using P = UpdateChecker::Phase;

// The version and build are the same in each test: the cards print 1.5, and 42 is the build that
// snoozing has to remember.
UpdateFeed feed(std::vector<std::string> notes) {
  UpdateFeed f;
  f.version = "1.5";
  f.build = 42;
  f.notes = std::move(notes);
  return f;
}

// A checker with all its outside effects replaced, and the page that shows it. Tests put the
// checker into a state directly, then read the card or press a button and look at what the checker
// or the recorders below took in.
struct UpdatePage : ::testing::Test {
  UpdatePage() {
    testApplication();
    UpdateChecker::Services services;
    services.defaults = &defaults;
    services.scheduler = &scheduler;
    // A constant clock, so nothing in the checker ages during a test.
    services.now = [] { return 1'800'000'000.0; };
    // The home folder is a temporary one. Paths inside it come out as "~/…" on the cards, which
    // lets the expected texts be fixed although the real folder name changes with each run.
    services.home = homePath();
    // Lies outside ~/.local/opt, which is what gives the move card a command to show. The folder
    // itself is not created: the command is made from the path alone.
    services.bundle = homePath() / "Downloads/Tovik";
    // Quitting, opening and copying are recorded only, so pressing these buttons neither ends the
    // test program nor touches the desktop's browser or clipboard.
    services.quit = [this] { quits++; };
    services.open = [this](const QUrl& url) { opened << url; };
    services.copy = [this](const QString& text) { copied << text; };
    checker = std::make_unique<UpdateChecker>(std::move(services));
    page = std::make_unique<UpdateCardView>(*checker);
    page->setSize(QSizeF(500, 108));
  }

  // Keeps the order of the controls, so comparing the list also checks which button comes first.
  QStringList buttonNames() const {
    QStringList names;
    for (const auto& c : page->controls()) names << c.name;
    return names;
  }
  // Looks the button up at the moment of the press, so it finds the one on the card now showing,
  // even when the press before changed the card. A missing name ends this helper but not the
  // calling test.
  void press(const QString& name) {
    auto c = control(*page, QAccessible::Button, name);
    ASSERT_TRUE(c) << name.toStdString();
    click(*page, *c, 0);
  }
  // Draws the current card at normal and double scale. The name goes into the file name, so two
  // states with one name would overwrite each other.
  void shoot(const QString& name) {
    for (double scale : {1.0, 2.0})
      saveShot(render(*page, 0, scale), QStringLiteral("update-%1@%2x.png").arg(name).arg(int(scale)));
  }

  // Declared ahead of the checker and the page, as are the defaults and the scheduler that the
  // checker holds by pointer. Members are destroyed in reverse, so the page goes first, then the
  // checker, and what they refer to last.
  QTemporaryDir home;
  fs::path homePath() const { return home.path().toStdString(); }
  MemoryUserDefaults defaults;
  ManualScheduler scheduler;
  std::unique_ptr<UpdateChecker> checker;
  std::unique_ptr<UpdateCardView> page;
  int quits = 0;
  QList<QUrl> opened;
  QStringList copied;
};

TEST_F(UpdatePage, EachStateShowsItsCardAndButtons) {
  // Some of the lambdas below capture this by reference; it has to stay alive for as long as the
  // cases do.
  const UpdateFeed four = feed({"Faster island", "Fewer crashes", "Calmer mascot", "Quicker pairing"});
  struct Case {
    const char* name;
    std::function<void(UpdateChecker&)> set;
    QString title;
    QStringList lines;
    QStringList buttons;
  };
  // The notes are used differently by card: what's-new lists all four, the ready card just the
  // first, and the manual card none. With no notes the what's-new title turns into "Updated to". A
  // failure without a feed has nothing to try again, so it leaves a single "OK".
  const Case cases[] = {
      {"whats-new", [&](UpdateChecker& c) { c.whatsNew.set(WhatsNewCard{"1.5", {"Faster island", "Fewer crashes", "Calmer mascot", "Quicker pairing"}, QUrl("https://example.org/changelog.html")}); },
       "What's new in 1.5", {"Faster island", "Fewer crashes", "Calmer mascot", "Quicker pairing"}, {"Close", "See all changes"}},
      {"updated", [](UpdateChecker& c) { c.whatsNew.set(WhatsNewCard{"1.5", {}, {}}); },
       "Updated to 1.5", {"Thanks for keeping Tovik up to date."}, {"Close"}},
      {"move", [](UpdateChecker& c) { c.moveOffer.set(true); }, "Put Tovik in ~/.local/opt",
       {"It can only update itself from there.", "Run: mkdir -p ~/.local/opt && mv ~/Downloads/Tovik ~/.local/opt/"},
       {"Copy command", "Not now"}},
      {"asking", [](UpdateChecker& c) { c.phase.set(P::asking); }, "Check for new versions now and then?",
       {"Tovik asks its website. Nothing about you is sent."}, {"Yes", "No"}},
      {"available", [&](UpdateChecker& c) { c.phase.set(P::with(P::available, four)); }, "Tovik 1.5 is ready",
       {"Faster island"}, {"Update", "Later"}},
      {"manual", [&](UpdateChecker& c) { c.phase.set(P::with(P::manual, four)); }, "Tovik 1.5 is out",
       {"Download it from the website to update."}, {"Download", "Later"}},
      {"needs-restart", [&](UpdateChecker& c) { c.phase.set(P::with(P::needsRestart, four)); }, "Tovik is updated",
       {"Quit it and open it again to finish."}, {"Quit Tovik"}},
      {"failed", [&](UpdateChecker& c) { c.phase.set(P::failure(four, "The download didn't match. Try again.")); },
       "Couldn't update", {"The download didn't match. Try again."}, {"Try again", "Website"}},
      {"failed-no-feed", [](UpdateChecker& c) { c.phase.set(P::failure(std::nullopt, "Couldn't open the other copy. Open it from ~/.local/opt.")); },
       "Couldn't update", {"Couldn't open the other copy. Open it from ~/.local/opt."}, {"OK"}},
      {"idle", [](UpdateChecker& c) { c.phase.set(P::idle); }, "", {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Clears all three sources before setting one, because they compete for the same card. A
    // what's-new card left from an earlier case would hide the move card.
    checker->whatsNew.set(std::nullopt);
    checker->moveOffer.set(false);
    checker->phase.set(P::idle);
    k.set(*checker);
    const UpdateCardView::Card card = page->card();
    EXPECT_EQ(card.title, k.title);
    EXPECT_EQ(card.lines, k.lines);
    EXPECT_EQ(buttonNames(), k.buttons);
    // Buttons have one size whatever their label, so a longer text has to fit the same 124 by 28
    // points.
    for (const auto& c : page->controls()) EXPECT_EQ(c.rect.size(), QSizeF(124, 28));
    shoot(QString::fromLatin1(k.name));
  }
}

TEST_F(UpdatePage, TheMoveCardNamesTheCommandThatPutsThisCopyInPlace) {
  struct Case {
    fs::path bundle;
    const char* command;
  };
  // The commands must survive pasting into a shell. "~/" stays outside the quotes, since a quoted
  // tilde is not expanded, and the rest is quoted only when it needs it, as with the space in "My
  // Apps". An apostrophe closes the quotes, is written as \' and opens them again. A trailing
  // slash on the folder is dropped.
  const Case cases[] = {
      {homePath() / "Downloads/Tovik", "mkdir -p ~/.local/opt && mv ~/Downloads/Tovik ~/.local/opt/"},
      {homePath() / "My Apps/Tovik/", "mkdir -p ~/.local/opt && mv ~/'My Apps/Tovik' ~/.local/opt/"},
      {"/srv/it's/Tovik", "mkdir -p ~/.local/opt && mv '/srv/it'\\''s/Tovik' ~/.local/opt/"},
      // A shared prefix holds more than Tovik: it is installed anew instead.
      {homePath() / ".local", "cmake --install build --prefix ~/.local/opt/Tovik"},
  };
  for (const Case& k : cases) {
    // Copies the fixture's services and changes the folder alone, so home stays the same and the
    // difference in the command comes from the path.
    UpdateChecker::Services services = checker->services();
    services.bundle = k.bundle;
    EXPECT_EQ(UpdateChecker(services).moveCommand(), QString::fromUtf8(k.command)) << k.bundle;
  }
}

TEST_F(UpdatePage, TheProgressRowReadsWholePercentsAndFillsTheBar) {
  struct Case {
    double fraction;
    const char* label;
  };
  // Percentages are rounded to the nearest whole, halves upwards: 0.004 is 0.4 % and reads 0,
  // 0.005 is 0.5 % and reads 1.
  const Case cases[] = {{0.004, "Downloading… 0%"}, {0.005, "Downloading… 1%"}, {0.42, "Downloading… 42%"},
                        {1.0, "Downloading… 100%"}};
  for (const Case& k : cases) {
    checker->phase.set(P::with(P::downloading, feed({"x"}), k.fraction));
    ASSERT_TRUE(page->card().progress);
    EXPECT_EQ(page->card().progress->label(), QString::fromUtf8(k.label));
    // A running download offers no buttons, so it cannot be started twice from the card.
    EXPECT_TRUE(page->controls().empty());
  }
  checker->phase.set(P::with(P::downloading, feed({"x"}), 0.42));
  shoot(QStringLiteral("downloading-42"));
  // The bar is lavender up to 42 % of its width and only the track beyond.
  const QImage image = render(*page, 0);
  // Shares of the bar are measured over the content less 8 points at its right end.
  const QRectF content = page->contentRect().adjusted(0, 0, -8, 0);
  // Searches the whole column at that share, so the test does not depend on the bar's height on
  // the card. White and grey text does not count: where its blue is above 200, its green is too,
  // and the limit of 190 rules it out.
  auto lavenderAt = [&](double share) {
    for (int y = 0; y < image.height(); ++y) {
      const QColor c = image.pixelColor(int(content.left() + content.width() * share), y);
      if (c.blue() > 200 && c.red() > 150 && c.green() < 190) return true;
    }
    return false;
  };
  // 0.4 lies just inside the filled 42 % and 0.6 well beyond it, so neither sample sits on the
  // rounded end of the fill.
  EXPECT_TRUE(lavenderAt(0.2));
  EXPECT_TRUE(lavenderAt(0.4));
  EXPECT_FALSE(lavenderAt(0.6));

  // These steps have no measurable share. The row is still there, but its fraction is unset, which
  // is different from 0.
  for (P::Case step : {P::installing, P::restarting}) {
    checker->phase.set(P::with(step, feed({"x"})));
    ASSERT_TRUE(page->card().progress);
    EXPECT_FALSE(page->card().progress->fraction);
  }
  shoot(QStringLiteral("restarting"));
  checker->phase.set(P::with(P::installing, feed({"x"})));
  shoot(QStringLiteral("installing"));
}

TEST_F(UpdatePage, ButtonsCallTheCheckersActions) {
  // What's new comes first; "Close" lets the move card follow.
  checker->whatsNew.set(WhatsNewCard{"1.5", {"Faster island"}, {}});
  // Both cards are now due at once, so the one showing before "Close" tells which has precedence.
  checker->moveOffer.set(true);
  press("Close");
  EXPECT_FALSE(checker->whatsNew());
  EXPECT_EQ(page->card().title, "Put Tovik in ~/.local/opt");
  // The command goes on the clipboard whole, without the card's "Run: ".
  press("Copy command");
  EXPECT_EQ(copied, QStringList{"mkdir -p ~/.local/opt && mv ~/Downloads/Tovik ~/.local/opt/"});
  // Copying also withdraws the offer, so it is made again for the next steps.
  EXPECT_FALSE(checker->moveOffer());
  checker->moveOffer.set(true);

  // The move card changes form once a copy lies in ~/.local/opt.
  fs::create_directories(homePath() / ".local/opt/Tovik");
  // Nothing was set on the checker after the folder appeared, so the card has to look at the disk
  // when it is asked for its buttons.
  EXPECT_EQ(buttonNames(), (QStringList{"Open it", "Not now"}));
  shoot(QStringLiteral("move-already-installed"));
  press("Not now");
  EXPECT_FALSE(checker->moveOffer());

  checker->hintActive.set(true);
  // The feed matters here: "Later" stores its build, 42, as the snoozed one and puts out the hint.
  checker->phase.set(P::with(P::available, feed({"x"})));
  press("Later");
  EXPECT_FALSE(checker->hintActive());
  EXPECT_EQ(defaults.value(UpdateChecker::snoozedBuildKey).asInt(), 42);

  checker->phase.set(P::with(P::needsRestart, feed({"x"})));
  press("Quit Tovik");
  EXPECT_EQ(quits, 1);

  checker->phase.set(P::asking);
  press("No");
  // The refusal is recorded as an answer of its own, and the question leaves the card by returning
  // the phase to its default.
  EXPECT_EQ(checker->consent(), false);
  EXPECT_EQ(checker->phase(), P());
}

TEST_F(UpdatePage, APressLetGoElsewhereDoesNothing) {
  checker->phase.set(P::asking);
  auto yes = control(*page, QAccessible::Button, "Yes");
  ASSERT_TRUE(yes);
  // The press has to be accepted first; otherwise the release would prove nothing.
  ASSERT_TRUE(page->press(yes->rect.center(), 0));
  // 100 points below the centre is far outside a button 28 points high.
  page->release(yes->rect.center() + QPointF(0, 100), 0);
  EXPECT_EQ(checker->phase(), P(P::asking));
  EXPECT_FALSE(checker->consent());
}

}  // namespace
