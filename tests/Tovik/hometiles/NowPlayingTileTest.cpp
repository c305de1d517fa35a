/*
 * Tests the now-playing tile by drawing it into images and comparing pixels, and by calling the
 * actions of its controls. Player state is set on the harness, the widget is drawn for a chosen
 * moment, and nextChange and changeRect then tell when and where it wants to be drawn again. Time
 * enters through the moments passed in, so transitions and scrolling are stepped without waiting.
 * The last test stands apart: it really starts a program through the desktop's file associations.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "MusicApp.h"
#include "NowPlayingView.h"
#include "NowPlayingWidget.h"
#include "TileTestSupport.h"

namespace {
// The moment zero of these tests; later moments are written as offsets from it, so that no
// animation depends on when the test runs.
const QDateTime afternoon(QDate(2026, 12, 16), QTime(15, 0));

// The content drawn on black at 2x in a content area of `size`.
QImage renderContent(const NowPlayingWidget& widget, QSizeF size, const QDateTime& now = afternoon) {
  QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is made, so that painting is in the tile's units while pixel() counts
  // image pixels. This is why the tests double a rectangle before looking it up in an image.
  image.setDevicePixelRatio(2);
  image.fill(Qt::black);
  QPainter p(&image);
  widget.paint(p, QRectF(QPointF(0, 0), size), now);
  return image;
}

// Finds a control by name in a content area that starts at the origin, as in renderContent, so its
// rectangle fits the drawn image once doubled. Empty if the tile has no such control at the
// moment.
std::optional<IslandPage::Control> named(const NowPlayingWidget& w, QSizeF size, const QString& name) {
  for (auto& c : w.controls(QRectF(QPointF(0, 0), size)))
    if (c.name == name) return c;
  return std::nullopt;
}
}  // namespace

TEST(NowPlayingTile, ArtworkSide) {
  // The artwork is a square as high as the content where the width allows it. At 120 by 100 the
  // width decides: the side falls to 40 and leaves 80 for the rest.
  const std::pair<QSizeF, double> cases[] = {{{200, 100}, 100}, {{176, 76}, 76}, {{120, 100}, 40}, {{150, 30}, 30}};
  for (const auto& [size, side] : cases) EXPECT_EQ(NowPlayingWidget::artworkSide(size), side) << size.width();
}

TEST(NowPlayingTile, ControlsFollowTheTrack) {
  TileHarness h;
  int opened = 0;
  // The callback counts calls in place of starting a music application.
  NowPlayingWidget widget(h.player, [&] { ++opened; });
  const QSizeF size(176, 76);
  ASSERT_TRUE(named(widget, size, NowPlayingWidget::openMusic));
  named(widget, size, NowPlayingWidget::openMusic)->action();
  EXPECT_EQ(opened, 1);
  saveShot(renderContent(widget, size), "now-playing-tile-empty.png");

  // The artist is empty here. Having a track is enough to replace the open-music control by the
  // three playback buttons.
  h.player.track.set(NowPlaying::Track{"Song title", "", NowPlaying::spotify, "The album"});
  EXPECT_FALSE(named(widget, size, NowPlayingWidget::openMusic));
  for (const QString& name : {NowPlayingView::previousName, NowPlayingView::playName, NowPlayingView::nextName})
    EXPECT_TRUE(named(widget, size, name)) << name.toStdString();
  h.player.isPlaying.set(true);
  EXPECT_TRUE(named(widget, size, NowPlayingView::pauseName));
  for (const QSizeF tile : {QSizeF(200, 100), QSizeF(120, 100)}) {
    // The tile frame pads its content by 12.
    const QSizeF content = tile - QSizeF(24, 24);
    // Even the narrow tile keeps its three buttons apart and inside it.
    const QRectF previous = named(widget, content, NowPlayingView::previousName)->rect;
    const QRectF pause = named(widget, content, NowPlayingView::pauseName)->rect;
    const QRectF next = named(widget, content, NowPlayingView::nextName)->rect;
    // The narrow tile leaves a content of 96 by 76 for all three. Edges that merely touch do not
    // count as intersecting.
    EXPECT_FALSE(previous.intersects(pause) || pause.intersects(next)) << tile.width();
    EXPECT_TRUE(QRectF(QPointF(), content).contains(previous.united(next))) << tile.width();
    const QImage image = renderContent(widget, content);
    EXPECT_TRUE(anyBright(image, image.rect()));
    saveShot(image, QStringLiteral("now-playing-tile-%1x%2.png").arg(tile.width()).arg(tile.height()));
  }
  h.player.track.set(std::nullopt);
  h.player.isPlaying.set(false);
}

// Pausing replaces the pause symbol by the play symbol, and artwork going
// away fades into the placeholder, on the wall clock the tile is drawn with.
TEST(NowPlayingTile, PlaySymbolAndArtworkTransitions) {
  TileHarness h;
  NowPlayingWidget widget(h.player, {});
  const QSizeF size(176, 76);
  QImage art(64, 64, QImage::Format_ARGB32);
  art.fill(QColor(0x40, 0x60, 0xE0));
  h.player.track.set(NowPlaying::Track{"Song title", "Artist", NowPlaying::music, "The album"});
  h.player.artwork.set(art);
  h.player.isPlaying.set(true);
  const QImage before = renderContent(widget, size);
  // An answer equal to the moment asked means "draw again at once"; a tile at rest must not give
  // it.
  EXPECT_NE(widget.nextChange(afternoon), afternoon);

  h.player.isPlaying.set(false);
  h.player.artwork.set(std::nullopt);
  // The setters carry no time, so this first drawing after them gives both transitions their
  // start. The offsets of 100 and 300 ms below count from it.
  const QImage start = renderContent(widget, size);
  EXPECT_EQ(widget.nextChange(afternoon), afternoon);  // every frame
  const QRect play = named(widget, size, NowPlayingView::playName)->rect.toRect();
  const QRect play2x(play.topLeft() * 2, play.size() * 2);
  // In image pixels, so 10 units in from the corner and well inside the artwork, whose side is 76
  // at this size.
  const QPoint artPixel(20, 20);
  EXPECT_EQ(start.copy(play2x), before.copy(play2x)) << "the old symbol still stands at the change";
  EXPECT_EQ(start.pixel(artPixel), before.pixel(artPixel));
  const QImage middle = renderContent(widget, size, afternoon.addMSecs(100));
  // At 100 ms the blue lies between the artwork's 224 and the dark placeholder: below 204 the fade
  // has begun, above 40 it has not ended.
  EXPECT_LT(qBlue(middle.pixel(artPixel)), 0xE0 - 20);
  EXPECT_GT(qBlue(middle.pixel(artPixel)), 40);
  saveShot(middle, "now-playing-tile-fading.png");
  const QImage end = renderContent(widget, size, afternoon.addMSecs(300));
  // With both transitions over, nothing asks for another frame, so the tile costs no redraws while
  // it is at rest.
  EXPECT_EQ(widget.nextChange(afternoon.addMSecs(300)), std::nullopt);
  EXPECT_LT(qBlue(end.pixel(artPixel)), 40);
  // The symbol too was still on its way at 100 ms, so it did not jump straight to its end.
  EXPECT_NE(middle.copy(play2x), end.copy(play2x));
  EXPECT_NE(before.copy(play2x), end.copy(play2x));
  h.player.track.set(std::nullopt);
  h.player.artwork.set(std::nullopt);
}

// A side button under the pointer lightens: its circle from white at 0.09
// to 0.16 over the tile, its symbol from #C5C8CD to #F5F6F8; leaving
// restores it.
TEST(NowPlayingTile, SideButtonsLightenUnderThePointer) {
  TileHarness h;
  NowPlayingWidget widget(h.player, {});
  const QSizeF size(176, 76);
  const QRectF content(QPointF(0, 0), size);
  h.player.track.set(NowPlaying::Track{"Song title", "Artist", NowPlaying::music, "The album"});
  const QImage rest = renderContent(widget, size);
  for (const QString& name : {NowPlayingView::previousName, NowPlayingView::nextName}) {
    const QRectF button = named(widget, size, name)->rect;
    const QRect pixels(button.topLeft().toPoint() * 2, button.size().toSize() * 2);
    // A point 4 units in from the button's left edge at half its height, where the circle shows
    // without the symbol.
    const QPoint circle = ((button.topLeft() + QPointF(4, button.height() / 2)) * 2).toPoint();
    // The highest red value in the button. The symbol is lighter than its circle, so a fully
    // covered pixel of it gives the symbol's own colour: 0xC5 at rest, 0xF5 under the pointer.
    const auto brightest = [&](const QImage& image) {
      int most = 0;
      for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) most = std::max(most, qRed(image.pixel(x, y)));
      return most;
    };
    // hover returns whether the look changed, so entering and leaving give true, and moving within
    // the same button gives false and needs no redraw.
    EXPECT_TRUE(widget.hover(content, button.center(), afternoon)) << name.toStdString();
    const QImage hovered = renderContent(widget, size);
    // On the black ground white at 0.16 gives 40.8, and at 0.09 it gives 22.95; the tolerance of 2
    // covers rounding and blending.
    EXPECT_NEAR(qRed(hovered.pixel(circle)), 0.16 * 255, 2) << name.toStdString();
    EXPECT_NEAR(qRed(rest.pixel(circle)), 0.09 * 255, 2) << name.toStdString();
    EXPECT_EQ(brightest(hovered), 0xF5) << name.toStdString();
    EXPECT_EQ(brightest(rest), 0xC5) << name.toStdString();
    EXPECT_FALSE(widget.hover(content, button.center() + QPointF(1, 0), afternoon)) << "moved within the button";
    EXPECT_TRUE(widget.hover(content, std::nullopt, afternoon));
    EXPECT_EQ(renderContent(widget, size), rest) << name.toStdString();
  }
  saveShot(rest, "now-playing-tile-rest.png");
  h.player.track.set(std::nullopt);
}

// A title too long for its column scrolls after its pause while the page
// shows, stepping at the scrolling pace and redrawing its line alone; it
// stands still while the page is not current and while the pointer is on it.
TEST(NowPlayingTile, ALongTitleScrollsWhileThePageShows) {
  TileHarness h;
  NowPlayingWidget widget(h.player, {});
  const QSizeF size(176, 76);
  const QRectF content(QPointF(0, 0), size);
  h.player.track.set(NowPlaying::Track{"A Remarkably Long Title That Never Fits", "Artist", NowPlaying::music, ""});
  // Rounded outward to whole units and extended by 2 above and below, so that pixels just outside
  // the line are compared as well.
  const QRect title = (widget.titleRect(content).toAlignedRect().adjusted(0, -2, 0, 2));
  const QRect title2x(title.topLeft() * 2, title.size() * 2);
  // Comes before the first drawing, from whose moment the pause is counted.
  widget.setActive(true);
  const QImage start = renderContent(widget, size);
  // The 33 ms pace is already asked for during the pause, although the title still stands at 1500
  // ms.
  EXPECT_EQ(widget.nextChange(afternoon), afternoon.addMSecs(33));
  // With the equaliser at rest, a step redraws the title's line alone.
  const QRectF step = widget.changeRect(content, afternoon);
  EXPECT_TRUE(step.contains(widget.titleRect(content)));
  EXPECT_LT(step.height(), content.height() / 2);
  EXPECT_EQ(renderContent(widget, size, afternoon.addMSecs(1500)).copy(title2x), start.copy(title2x)) << "the pause";
  const QImage moved = renderContent(widget, size, afternoon.addMSecs(3000));
  EXPECT_NE(moved.copy(title2x), start.copy(title2x)) << "the title did not scroll";
  // A title that had vanished would also differ from the start, so the line must still show
  // something bright.
  EXPECT_TRUE(anyBright(moved, title2x)) << "the scrolled title is blank";
  saveShot(moved, "now-playing-tile-scrolled.png");

  // The pointer on the title sends it back to its start, and 400 ms later it has arrived and asks
  // for nothing more.
  widget.hover(content, widget.titleRect(content).center(), afternoon.addMSecs(3000));
  EXPECT_EQ(widget.nextChange(afternoon.addMSecs(3400)), std::nullopt) << "the title back at its start stands";
  widget.hover(content, std::nullopt, afternoon.addMSecs(3400));
  // The pointer has left by now, so from here on it is the inactive page alone that holds the
  // title still, even at 6000 ms, long after the pause would have ended.
  widget.setActive(false);
  EXPECT_EQ(widget.nextChange(afternoon.addMSecs(3400)), std::nullopt);
  EXPECT_EQ(renderContent(widget, size, afternoon.addMSecs(6000)).copy(title2x), start.copy(title2x));
  h.player.track.set(std::nullopt);
}

// While a long title scrolls and the equaliser plays, each step changes
// nothing outside the area the tile says it redraws: title and equaliser.
TEST(NowPlayingTile, WhilePlayingAStepChangesOnlyTheTitleAndTheEqualiser) {
  TileHarness h;
  NowPlayingWidget widget(h.player, {});
  const QSizeF size(176, 76);
  const QRectF content(QPointF(0, 0), size);
  h.player.track.set(NowPlaying::Track{"A Remarkably Long Title That Never Fits", "Artist", NowPlaying::music, ""});
  h.player.isPlaying.set(true);
  widget.setActive(true);
  QDateTime at = afternoon.addMSecs(3000);  // the title's pause and the play symbol's change are over
  QImage before = renderContent(widget, size, at);
  // Asked once, before the steps: the one area has to cover the changes of all twenty.
  const QRectF redrawn = widget.changeRect(content, at);
  EXPECT_LT(redrawn.width() * redrawn.height(), content.width() * content.height() / 2);
  // Grows to the bounds of every pixel that differed between two successive drawings.
  QRect changed;
  for (int step = 0; step < 20; ++step) {
    // Moves on by the widget's own answer, as a page that draws it would. The value is there
    // because the title scrolls and the music plays throughout.
    at = *widget.nextChange(at);
    const QImage after = renderContent(widget, size, at);
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    before = after;
  }
  // Brings the area from units to image pixels, as `changed` is measured, and rounds outward so
  // that a partly covered edge pixel counts as inside.
  const QRect allowed = QTransform::fromScale(2, 2).mapRect(redrawn).toAlignedRect();
  // Something has to have moved, or the check of the bounds would say nothing.
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_TRUE(allowed.contains(changed)) << "changed " << changed.x() << "," << changed.y() << " "
                                         << changed.width() << "x" << changed.height();
  h.player.isPlaying.set(false);
  h.player.track.set(std::nullopt);
}

// The default handler for MP3 audio, from a temporary XDG data and config
// folder, is started.
TEST(NowPlayingTile, OpenMusicStartsTheDefaultAudioApplication) {
  QTemporaryDir dir;
  // The test player is a mere `touch` of this path, so the file's existence proves that the entry
  // was started.
  const QString marker = dir.filePath(QStringLiteral("started"));
  QDir().mkpath(dir.filePath(QStringLiteral("data/applications")));
  QDir().mkpath(dir.filePath(QStringLiteral("config")));
  QFile desktop(dir.filePath(QStringLiteral("data/applications/tovik-test-player.desktop")));
  ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
  desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Test player\nMimeType=audio/mpeg;\n"
                               "Exec=touch %1\n")
                    .arg(marker)
                    .toUtf8());
  // Closed before the lookup, so that the entry is complete on disk when it is read.
  desktop.close();
  QFile list(dir.filePath(QStringLiteral("config/mimeapps.list")));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // Makes the entry the default for audio/mpeg; its own MimeType line only says that it can open
  // that type.
  list.write("[Default Applications]\naudio/mpeg=tovik-test-player.desktop\n");
  list.close();
  // The environment has to be in place before MusicApp::open looks for the handler. The two system
  // search paths point to a folder that is not created, which keeps applications installed on the
  // machine out of the choice. The settings hold for the whole process.
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("none")).toUtf8());
  qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("none")).toUtf8());
  ASSERT_TRUE(MusicApp::open());
  // The player runs as a process of its own, so its file may appear some time after open has
  // returned.
  EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, 30));
}
