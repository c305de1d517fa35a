/*
 * Drives the playing page against a real player whose outside services are replaced by recorders,
 * and checks seeks, commands, polling, redraw times and rendered pixels. A harness owns both and
 * gives them one clock that stands still until a test moves it. Tests load a track through the
 * harness, act on the page, then read what was recorded or drawn. Page calls such as render and
 * press take their own time, separate from that clock, so a test can jump ahead without waiting;
 * where a call takes no time, the clock must be moved as well.
 */
#include "NowPlayingView.h"

#include <gtest/gtest.h>

#include "EqualizerBars.h"
#include "NowPlaying.h"
#include "PageTestSupport.h"

namespace {
// A player on a fixed clock whose commands are only recorded.
struct PlayerHarness {
  // The services capture this, so the harness must stay at one address while the player lives. The
  // player is made before the page, which takes a reference to it.
  PlayerHarness() {
    testApplication();
    NowPlaying::Services s;
    s.playerRunning = [](const QString&) { return true; };
    // The completion callback is dropped, so whatever the player shows after a command comes
    // without word that it finished.
    s.control = [this](const QString&, const QString& c, std::function<void()>) { commands.push_back(c); };
    s.seek = [this](const QString&, double at, std::function<void()>) { seeks.push_back(at); };
    // Replies within the call itself, with an empty position.
    s.readPosition = [this](const QString&, std::function<void(std::optional<double>)> reply) { ++polls, reply({}); };
    s.now = [this] { return clock; };
    player = std::make_unique<NowPlaying>(std::move(s));
    page = std::make_unique<NowPlayingView>(*player, [this] { return clock; });
    page->setSize({500, 108});
  }
  // Loads a track as if the player had reported it. The duration is given in seconds and passed on
  // in milliseconds, 215 becoming 215000. Without a position the page's progress counts as not
  // known.
  void play(const char* state, double durationS, std::optional<double> at) {
    NowPlaying::Info info;
    info.state = QString::fromLatin1(state);
    info.name = QStringLiteral("A fairly long song title that keeps going");
    info.artist = QStringLiteral("The Band");
    info.album = QStringLiteral("Album");
    info.durationMs = durationS * 1000;
    player->update(info, NowPlaying::music);
    if (at) player->seek(*at);
    // Setting the position above goes through the same seek service, so its record is dropped and
    // only the test's own seeks are left. Commands are kept.
    seeks.clear();
  }
  double clock = 100;
  int polls = 0;
  std::vector<QString> commands;
  std::vector<double> seeks;
  // Declared before the page so that it is destroyed after it: the page still reaches the player
  // while it goes.
  std::unique_ptr<NowPlaying> player;
  std::unique_ptr<NowPlayingView> page;
};
}  // namespace

// A position of 50 in 200 gives a fraction of 0.25 with 150 left. No position reads as the start
// with the full length left, and a zero duration gives zeros throughout instead of a division,
// though the position still counts as known.
TEST(NowPlayingView, ProgressTexts) {
  struct Case {
    std::optional<double> at;
    double duration;
    double fraction, elapsed, remaining;
  } cases[] = {{50, 200, 0.25, 50, 150}, {200, 200, 1, 200, 0}, {std::nullopt, 200, 0, 0, 200}, {30, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    // A new harness for each case, so a position from the case before cannot pass for a known one.
    PlayerHarness h;
    h.play("Paused", c.duration, c.at);
    const auto r = h.page->progress();
    EXPECT_DOUBLE_EQ(r.fraction, c.fraction);
    EXPECT_DOUBLE_EQ(r.elapsed, c.elapsed);
    EXPECT_DOUBLE_EQ(r.remaining, c.remaining);
    EXPECT_EQ(r.known, c.at.has_value());
  }
}

TEST(NowPlayingView, ClickAndDragSeekPinnedToTheTrack) {
  PlayerHarness h;
  h.play("Playing", 200, 10);
  const QRectF bar = h.page->barRect();
  ASSERT_GT(bar.width(), 50);
  const QPointF middle(bar.left() + bar.width() / 2, bar.center().y());
  ASSERT_TRUE(h.page->press(middle, 100));
  h.page->release(middle, 100);
  // A press and release on one spot make one seek, not two: the middle of 200 s is 100 s.
  ASSERT_EQ(h.seeks.size(), 1u);
  EXPECT_NEAR(h.seeks[0], 100, 0.5);

  h.page->press(middle, 100);
  h.page->drag(QPointF(bar.right() + 80, middle.y()), 100);
  // While dragging, the progress follows the pointer rather than the player, and 80 points past
  // the end still reads as the end.
  EXPECT_DOUBLE_EQ(h.page->progress().fraction, 1);
  EXPECT_DOUBLE_EQ(h.page->progress().elapsed, 200);
  saveShot(render(*h.page, 100, 2), "now-playing-dragging.png");
  h.page->drag(QPointF(bar.left() - 80, middle.y()), 100);
  EXPECT_DOUBLE_EQ(h.page->progress().fraction, 0);
  h.page->drag(QPointF(bar.right() + 80, middle.y()), 100);
  h.page->release(QPointF(bar.right() + 80, middle.y()), 100);
  EXPECT_EQ(h.seeks.back(), 200);
}

TEST(NowPlayingView, ButtonsSendTransportCommands) {
  PlayerHarness h;
  h.play("Paused", 200, 10);
  const auto play = control(*h.page, QAccessible::Button, NowPlayingView::playName);
  ASSERT_TRUE(play);
  click(*h.page, *play, 100);
  // The player counts as playing straight after the click, though the recorder never reports the
  // command done.
  EXPECT_TRUE(h.player->isPlaying());
  for (const QString& name : {NowPlayingView::previousName, NowPlayingView::nextName}) {
    const auto c = control(*h.page, QAccessible::Button, name);
    ASSERT_TRUE(c) << name.toStdString();
    click(*h.page, *c, 100);
  }
  EXPECT_EQ(h.commands, (std::vector<QString>{"playpause", "previous track", "next track"}));
  // The same button now answers to its other name, so a lookup by the play name would no longer
  // suit it.
  EXPECT_TRUE(control(*h.page, QAccessible::Button, NowPlayingView::pauseName));
}

// Polling needs both conditions, in whichever order they come, and stops as soon as one is lost.
TEST(NowPlayingView, PollsOnlyWhileShownAndActive) {
  PlayerHarness h;
  h.play("Playing", 200, 10);
  h.page->setActive(true);
  EXPECT_FALSE(h.player->isPolling());
  h.page->appeared(100);
  EXPECT_TRUE(h.player->isPolling());
  h.page->setActive(false);
  EXPECT_FALSE(h.player->isPolling());
  h.page->setActive(true);
  h.page->disappeared();
  EXPECT_FALSE(h.player->isPolling());
  h.page->appeared(100);
  // The page is still active and shown here, so its destruction alone has to end the polling.
  h.page.reset();
  EXPECT_FALSE(h.player->isPolling());
}

TEST(NowPlayingView, Renders) {
  PlayerHarness h;
  saveShot(render(*h.page, 100, 2), "now-playing-empty.png");
  h.play("Playing", 215, 64);
  h.page->setActive(true);
  const QImage playing = render(*h.page, 100, 2);
  // The page is 500 by 108 points, so at ratio 2 this rectangle is the whole image.
  EXPECT_TRUE(anyBright(playing, QRect(0, 0, 1000, 216)));
  saveShot(playing, "now-playing-playing.png");
  h.play("Paused", 215, 64);
  QImage art(64, 64, QImage::Format_ARGB32);
  art.fill(QColor(0xE0, 0x60, 0x40));
  h.player->artwork.set(art);
  render(*h.page, 100, 2);  // the changes start here and settle within a second
  saveShot(render(*h.page, 101, 2), "now-playing-paused-artwork.png");
}

// Artwork arriving fades in over the placeholder, and the play symbol is
// replaced by the pause symbol; both on the page's clock, drawing every
// frame only while they run.
TEST(NowPlayingView, ArtworkAndPlaySymbolTransitions) {
  PlayerHarness h;
  h.play("Paused", 215, 64);
  const QRectF artRect = h.page->artworkRect();
  // The page's rectangles are in points and the images are drawn at ratio 2, hence the doubling.
  const QRect play = QRectF(h.page->playRect().topLeft() * 2, h.page->playRect().size() * 2).toRect();
  // Off the placeholder's note, inside the rounded corners.
  const QPoint artPixel = ((artRect.topLeft() + QPointF(12, 12)) * 2).toPoint();
  const QImage before = render(*h.page, 100, 2);
  // The page was not made active, so even the long title asks for no redraw while paused.
  EXPECT_EQ(h.page->nextRedraw(100), std::nullopt);

  QImage art(64, 64, QImage::Format_ARGB32);
  art.fill(QColor(0xE0, 0x60, 0x40));
  h.play("Playing", 215, 64);
  h.player->artwork.set(art);
  // The first drawing after a change starts the transitions, so it must still match the old
  // picture.
  const QImage start = render(*h.page, 200, 2);
  // A redraw time equal to the present asks for the very next frame.
  EXPECT_EQ(h.page->nextRedraw(200), 200);
  EXPECT_EQ(start.pixel(artPixel), before.pixel(artPixel));
  EXPECT_EQ(start.copy(play), before.copy(play)) << "the old symbol still stands at the change";

  const QImage middle = render(*h.page, 200.1, 2);
  EXPECT_EQ(h.page->nextRedraw(200.1), 200.1);
  const int red = qRed(middle.pixel(artPixel));
  // More than 20 levels from either end, so the fade is under way at 0.1 s: the final red is 224,
  // and this must stay below 204.
  EXPECT_GT(red, qRed(before.pixel(artPixel)) + 20);
  EXPECT_LT(red, 0xE0 - 20);
  saveShot(middle, "now-playing-fading.png");

  const QImage end = render(*h.page, 200.3, 2);
  EXPECT_EQ(qRed(end.pixel(artPixel)), 0xE0);
  EXPECT_NE(end.copy(play), before.copy(play));
  EXPECT_NE(middle.copy(play), before.copy(play));
  EXPECT_NE(middle.copy(play), end.copy(play));
  // Settled: back to the equaliser's own pace.
  EXPECT_EQ(h.page->nextRedraw(200.3), 200.3 + EqualizerBars::frameInterval);
}

// The settled square is drawn once per picture: the next track's artwork
// replaces the last one at once (no fade between two pictures), at either
// pixel ratio.
TEST(NowPlayingView, NewArtworkReplacesTheDrawnOne) {
  PlayerHarness h;
  h.play("Paused", 215, 64);
  const QPointF inside = h.page->artworkRect().topLeft() + QPointF(12, 12);
  // The first colour comes back last, so a picture drawn earlier has to be replaced both ways.
  for (const QColor& colour : {QColor(0xE0, 0x60, 0x40), QColor(0x40, 0x60, 0xE0), QColor(0xE0, 0x60, 0x40)}) {
    QImage art(64, 64, QImage::Format_ARGB32);
    art.fill(colour);
    h.player->artwork.set(art);
    for (double dpr : {1.0, 2.0}) {
      render(*h.page, 300, dpr);
      const QImage settled = render(*h.page, 301, dpr);
      EXPECT_EQ(QColor(settled.pixel((inside * dpr).toPoint())).rgb(), colour.rgb()) << colour.name().toStdString() << " at " << dpr;
    }
  }
}

// A title too long for its column scrolls after its pause; the pointer on
// it brings it back to its start and holds it there until it leaves, when
// the cycle starts again. While the equaliser rests, each of its steps
// draws the title's line alone; a playing track draws the whole column.
TEST(NowPlayingView, TheScrollingTitleStopsUnderThePointer) {
  PlayerHarness h;
  h.play("Paused", 215, 64);
  h.page->setActive(true);
  const QRectF title = h.page->titleRect();
  // Four pixels are added above and below, so parts of letters outside the title's rectangle are
  // compared too.
  const QRect title2x = QRectF(title.topLeft() * 2, title.size() * 2).toAlignedRect().adjusted(0, -4, 0, 4);
  const QImage start = render(*h.page, 100, 2);
  EXPECT_EQ(h.page->nextRedraw(100), 100 + MarqueeText::frameInterval);
  const QRectF step = h.page->redrawRect(100);
  EXPECT_TRUE(step.contains(title));
  EXPECT_FALSE(step.intersects(h.page->barRect())) << "a title's step redraws the progress row";

  // Hovering takes no time argument, so the clock has to agree with the time drawn.
  h.clock = 103;
  const QImage moved = render(*h.page, 103, 2);
  ASSERT_NE(moved.copy(title2x), start.copy(title2x)) << "the title did not scroll";
  // The result tells whether the hover changed anything: true on entering the title, false when
  // moving along it.
  EXPECT_TRUE(h.page->hover(title.center()));
  EXPECT_FALSE(h.page->hover(title.center() + QPointF(2, 0))) << "moved along the title";
  EXPECT_EQ(render(*h.page, 103.4, 2).copy(title2x), start.copy(title2x)) << "not back at its start";
  EXPECT_EQ(h.page->nextRedraw(103.4), std::nullopt) << "the title back at its start stands";
  EXPECT_EQ(render(*h.page, 110, 2).copy(title2x), start.copy(title2x)) << "scrolled under the pointer";

  h.clock = 110;
  // Leaving restarts the cycle at 110: at 111.5 the title still pauses, and by 113 it has moved,
  // just as it had 3 s after the first drawing.
  EXPECT_TRUE(h.page->hover(std::nullopt));
  EXPECT_EQ(h.page->nextRedraw(110), 110 + MarqueeText::frameInterval);
  EXPECT_EQ(render(*h.page, 111.5, 2).copy(title2x), start.copy(title2x)) << "the pause after leaving";
  EXPECT_NE(render(*h.page, 113, 2).copy(title2x), start.copy(title2x)) << "the cycle did not start again";

  h.play("Playing", 215, 64);
  render(*h.page, 113, 2);
  render(*h.page, 115, 2);  // the play symbol's change has settled
  // The same call left the progress row out while paused; with the track playing it must cover it.
  EXPECT_TRUE(h.page->redrawRect(115).contains(h.page->barRect()));
}
