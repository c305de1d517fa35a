/*
 * Draws the player's current track with artwork, texts and transport buttons, or a pill that opens
 * the music app when there is no track. The rect functions derive the parts' places from the
 * tile's rect alone, and painting, hovering and controls share them. Three things move by
 * themselves: the artwork and play symbol transitions, the scrolling title and the equaliser.
 * After a drawing, nextChange says when the next one is due and changeRect how much of the tile it
 * has to cover; paintTrack then skips the parts outside that clip.
 */
#include "NowPlayingWidget.h"

#include <QPainter>
#include <algorithm>
#include <optional>

#include "EqualizerBars.h"
#include "NowPlaying.h"
#include "NowPlayingView.h"
#include "PageStyle.h"
#include "PaintCache.h"
#include "SymbolIcons.h"

namespace {
const QColor artistColor(0xC5, 0xC8, 0xCD);
const QColor hoveredSymbol(0xF5, 0xF6, 0xF8);
const QColor playGlyph(0x0B, 0x0C, 0x0E);
// The one time scale of the transitions, the title and the equaliser. Painting, hovering and
// nextChange have to use it alike, since moments from one are compared with those from another.
double seconds(const QDateTime& t) { return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0; }
constexpr double artworkRadius = 12, minimumArtwork = 40, minimumColumn = 90;
constexpr double titleHeight = 17, artistHeight = 15, playerHeight = 13, equaliserHeight = 7;
// How far the title's glyphs may reach beyond its line.
constexpr double titleMargin = 4;

}  // namespace

// The callback may be empty; the pill's action tests it before the call.
NowPlayingWidget::NowPlayingWidget(NowPlaying& player, std::function<void()> openMusicApp)
    : player_(player),
      openMusicApp_(std::move(openMusicApp)),
      title_(PageStyle::font(13, QFont::DemiBold), TileStyle::titleColor(), 0) {}

// The artwork takes what the text column can spare. Content of 176 by 96 gives 86 less `spacing`;
// at 400 wide the height of 96 is the limit; at 120 wide the least side of 40 applies. The height
// is applied last, so a tile lower than 40 gets smaller artwork still.
double NowPlayingWidget::artworkSide(QSizeF content) {
  return std::min(std::max(content.width() - spacing - minimumColumn, minimumArtwork), content.height());
}

QRectF NowPlayingWidget::artworkRect(const QRectF& rect) const {
  const double a = artworkSide(rect.size());
  return {rect.topLeft(), QSizeF(a, a)};
}

// The transport row sits at the bottom of the text column, spread across
// it; a column too narrow for its three buttons (a small tile, where the
// artwork keeps its least side) lends it the tile's whole width, below the
// artwork.
QRectF NowPlayingWidget::previousRect(const QRectF& rect) const {
  // Two transport buttons, the play button and a gap of 4 on either side of it.
  constexpr double rowWidth = 2 * transportSide + playSide + 2 * 4;
  const double column = artworkRect(rect).right() + spacing;
  const double left = rect.right() - column < rowWidth ? rect.left() : column;
  // Puts the button's centre half the play button's height above the bottom, level with the play
  // button's own centre. With sides of, say, 30 and 24, its top lies 27 and its centre 15 above
  // the bottom.
  return {left, rect.bottom() - (playSide + transportSide) / 2, transportSide, transportSide};
}
QRectF NowPlayingWidget::nextRect(const QRectF& rect) const {
  return {rect.right() - transportSide, rect.bottom() - (playSide + transportSide) / 2, transportSide, transportSide};
}
QRectF NowPlayingWidget::playRect(const QRectF& rect) const {
  // Taken from the two neighbours, so the play button stays midway whether the row starts at the
  // text column or at the tile's left edge.
  const double centre = (previousRect(rect).center().x() + nextRect(rect).center().x()) / 2;
  return {centre - playSide / 2, rect.bottom() - playSide, playSide, playSide};
}

TileStyle::Pill NowPlayingWidget::pill() const { return {openMusic, QStringLiteral("play.fill"), false}; }
QRectF NowPlayingWidget::pillRect(const QRectF& rect) const {
  const QSizeF size = pill().size();
  return {QPointF(rect.left(), rect.bottom() - size.height()), size};
}

void NowPlayingWidget::paint(QPainter& p, const QRectF& rect, const QDateTime& now) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (player_.track()) paintTrack(p, rect, seconds(now));
  else paintEmpty(p, rect);
  p.restore();
}

void NowPlayingWidget::paintEmpty(QPainter& p, const QRectF& rect) const {
  const double captionHeight = TileStyle::paintCaption(p, rect, QStringLiteral("music.note"), caption);
  TileStyle::paintText(p, QRectF(rect.left(), rect.top() + captionHeight + 6, rect.width(), titleHeight), nothingPlaying,
                       PageStyle::font(13, QFont::DemiBold), TileStyle::titleColor());
  pill().paint(p, pillRect(rect).topLeft());
}

// A redraw of the title and the equaliser alone (their steps) leaves out
// what lies outside its clip: the rest costs more than they do.
void NowPlayingWidget::paintTrack(QPainter& p, const QRectF& rect, double t) const {
  const auto& track = *player_.track();
  // A painter without a clip means a full drawing, for which every part counts as shown.
  const std::optional<QRectF> clip = p.hasClipping() ? std::optional(p.clipBoundingRect()) : std::nullopt;
  // Glyphs may reach a little beyond their lines.
  const auto shown = [&](const QRectF& area) {
    return !clip || clip->intersects(area.adjusted(-titleMargin, -titleMargin, titleMargin, titleMargin));
  };
  const QRectF art = artworkRect(rect);
  // Runs whatever the clip is, as does the title's setText below: both carry state from one
  // drawing to the next, which would fall behind the player if a partial redraw skipped them.
  transitions_.follow(player_, t);
  if (shown(art)) {
    transitions_.paintArtwork(p, art, artworkRadius, 24, t);
    static PaintCache borders(2);
    borders.paint(p, art, {}, [&](QPainter& layer) {
      layer.setPen(QPen(PageStyle::white(0.06), 1));
      layer.setBrush(Qt::NoBrush);
      layer.drawPath(PageStyle::continuousRect(art.adjusted(0.5, 0.5, -0.5, -0.5), artworkRadius - 0.5));
    });
  }

  const QRectF title = titleRect(rect);
  const double left = title.left(), width = title.width();
  title_.setBoxWidth(width);
  title_.setText(track.title, t);
  if (shown(title)) title_.paint(p, title.topLeft(), t);
  if (const QRectF artist(left, title.bottom() + 1, width, artistHeight); shown(artist))
    TileStyle::paintText(p, artist, track.artist.isEmpty() ? track.album : track.artist, PageStyle::font(11.5),
                         artistColor);
  // The player's line starts with the equaliser while music plays.
  const QRectF bars = equaliserRect(rect);
  double x = left;
  // The name moves past the bars while music plays, even when the bars themselves lie outside the
  // clip; otherwise a partial redraw would put it in another place than a full one.
  if (player_.isPlaying()) {
    if (shown(bars))
      EqualizerBars::paint(p, QPointF(bars.left(), bars.center().y() + equaliserHeight / 2), equaliserHeight, true, t);
    x = bars.right() + 4;
  }
  if (const QRectF playerLine(x, bars.top(), rect.right() - x, playerHeight); shown(playerLine))
    TileStyle::paintText(p, playerLine, track.player, PageStyle::font(10, QFont::Medium), TileStyle::secondaryColor());

  // The symbol names double as the buttons' identity: hover() stores the same strings, so a name
  // changed here has to change there too.
  for (const auto& [r, icon] : {std::pair{previousRect(rect), u"backward.fill"}, {nextRect(rect), u"forward.fill"}}) {
    if (!shown(r)) continue;
    const bool hovered = isHovered(icon);
    PaintCache::disc(p, r, PageStyle::white(hovered ? 0.16 : 0.09));
    SymbolIcons::drawCentred(p, icon, r.center(), 10.5, hovered ? hoveredSymbol : artistColor);
  }
  if (const QRectF play = playRect(rect); shown(play)) {
    PaintCache::disc(p, play, TileStyle::titleColor());
    transitions_.paintPlayPause(p, play.center(), 13, playGlyph, t);
  }
}

QRectF NowPlayingWidget::titleRect(const QRectF& rect) const {
  const double left = artworkRect(rect).right() + spacing;
  return {left, rect.top(), rect.right() - left, titleHeight};
}

// At the start of the player's line, under the artist's.
QRectF NowPlayingWidget::equaliserRect(const QRectF& rect) const {
  const QRectF title = titleRect(rect);
  // 17 + 1 + 15 + 2 = 35 below the top of the tile. The 1 is the gap paintTrack leaves above the
  // artist's line, so the two have to change together.
  return {title.left(), title.bottom() + 1 + artistHeight + 2, EqualizerBars::width, playerHeight};
}

// Every frame while the artwork or the play symbol changes; else the
// scrolling title's and the equaliser's next steps.
std::optional<QDateTime> NowPlayingWidget::nextChange(const QDateTime& now) const {
  if (!player_.track()) return std::nullopt;
  const double t = seconds(now);
  // Returning the present moment asks for another drawing at once, which gives the transition its
  // frames.
  if (transitions_.running(t)) return now;
  std::optional<double> step;
  if (title_.needsFrames(t)) step = MarqueeText::frameInterval;
  // The faster of the two sets the pace: steps of 0.033 and 0.1 seconds would give 0.033, and so
  // 33 ms.
  if (player_.isPlaying()) step = std::min(step.value_or(EqualizerBars::frameInterval), EqualizerBars::frameInterval);
  if (!step) return std::nullopt;
  // At least one millisecond, so that a step is never mistaken for the immediate redraw above.
  return now.addMSecs(std::max<qint64>(1, std::llround(*step * 1000)));
}

// Between changes of track or of playing, only the scrolling title and the
// equaliser move: their lines alone are drawn again.
QRectF NowPlayingWidget::changeRect(const QRectF& rect, const QDateTime& now) const {
  // Without a track, or during a transition, the whole tile may look different.
  if (!player_.track() || transitions_.running(seconds(now))) return rect;
  QRectF moving = titleRect(rect).adjusted(0, -titleMargin, 0, titleMargin);
  // The union is one rectangle, so it also takes in the artist's line between the two. For a rect
  // starting at 0 the title covers 0 to 21; with the equaliser the area reaches 35 + 13 + 1 = 49.
  if (player_.isPlaying()) moving |= equaliserRect(rect).adjusted(-1, -1, 1, 1);
  return moving & rect;
}

// Returns whether the look changed. The play button is left out, as it is drawn alike with and
// without the pointer.
bool NowPlayingWidget::hover(const QRectF& rect, std::optional<QPointF> at, const QDateTime& now) {
  QString button;
  if (at && player_.track()) {
    if (previousRect(rect).contains(*at)) button = QStringLiteral("backward.fill");
    else if (nextRect(rect).contains(*at)) button = QStringLiteral("forward.fill");
  }
  // Called before the comparison and kept in a variable, because the title has to learn of the
  // pointer even when a button's change already decides the result. Without a track it is told
  // that the pointer is gone.
  const bool titleChanged = title_.hoverIn(titleRect(rect), player_.track() ? at : std::nullopt, seconds(now));
  if (button == hoveredButton_ && !titleChanged) return false;
  hoveredButton_ = button;
  return true;
}

std::vector<IslandPage::Control> NowPlayingWidget::controls(const QRectF& rect) const {
  if (!player_.track()) {
    // A copy of the callback, so the action does not depend on this widget still being there.
    auto open = openMusicApp_;
    return {{QAccessible::Button, openMusic, pillRect(rect), [open] { if (open) open(); }, {}}};
  }
  // Capturing this local reference by reference binds the actions to the player itself, so they
  // stay valid after the function returns and need only the player to live on. The play button's
  // name is fixed when the list is made, while its command is the same toggle in both states.
  NowPlaying& player = player_;
  return {
      {QAccessible::Button, NowPlayingView::previousName, previousRect(rect), [&player] { player.send(QStringLiteral("previous track")); }, {}},
      {QAccessible::Button, player.isPlaying() ? NowPlayingView::pauseName : NowPlayingView::playName, playRect(rect),
       [&player] { player.send(QStringLiteral("playpause")); }, {}},
      {QAccessible::Button, NowPlayingView::nextName, nextRect(rect), [&player] { player.send(QStringLiteral("next track")); }, {}},
  };
}
