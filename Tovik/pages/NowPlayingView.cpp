/*
 * Draws the current track with its progress and buttons, and turns presses into player commands.
 * Player changes only request a redraw; paint then reads the player afresh, so little state is
 * kept here beyond the hover, the press and the drag. The layout is anchored at both ends: artwork
 * from the left, buttons from the right, and the text column takes what is left between them. The
 * same rectangles serve drawing, hit testing and the accessible controls. Being shown and being
 * active together decide whether the player is asked to observe progress.
 */
#include "NowPlayingView.h"

#include <QPainter>
#include <algorithm>

#include "EqualizerBars.h"
#include "NowPlaying.h"
#include "PageStyle.h"
#include "PaintCache.h"
#include "SymbolIcons.h"

namespace {
const QColor titleColor(0xF5, 0xF6, 0xF8);
const QColor artistColor(0x8E, 0x93, 0x9C);
const QColor dimColor(0x5F, 0x64, 0x6D);
const QColor timeColor(0x7B, 0x80, 0x89);
const QColor playGlyph(0x0B, 0x0C, 0x0E);
const QColor buttonGlyph(0xA9, 0xAD, 0xB5);
constexpr double artworkRadius = 10;
constexpr double barHeight = 3, draggingBarHeight = 5;
constexpr double elapsedWidth = 34, remainingWidth = 38, rowSpacing = 8;
constexpr double titleHeight = 17, artistHeight = 15, progressHeight = 12, progressTop = 6, lineSpacing = 3;
constexpr double equaliserHeight = 8;
// How far the title's glyphs may reach beyond its line.
constexpr double titleMargin = 4;

void drawText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  // The page's few short texts, each laid out and drawn once while it stands
  // (the times change once a second).
  static PaintCache drawn(16);
  // The key names what shapes the picture besides the rectangle: text, font, colour and alignment.
  // A new argument that changes the look has to join it, or an old picture would be shown.
  const QString key = text + u'\n' + font.key() + u'\n' + QString::number(color.rgba(), 16) + u'\n' +
                      QString::number(int(align));
  drawn.paint(p, rect, key, [&](QPainter& layer) {
    layer.setFont(font);
    layer.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    layer.drawText(rect, static_cast<int>(align) | Qt::TextSingleLine, shown);
  });
}
}  // namespace

// title_ takes its starting time from clock_, so clock_ has to be declared before it: members are
// initialised in order of declaration.
NowPlayingView::NowPlayingView(NowPlaying& player, std::function<double()> clock)
    : player_(player), clock_(std::move(clock)), title_(PageStyle::font(13, QFont::DemiBold), titleColor, clock_()) {
  const double now = clock_();
  const auto redraw = [this](const auto&) { changed(); };
  subscriptions_.push_back(player_.track.subscribeToChanges(redraw));
  subscriptions_.push_back(player_.isPlaying.subscribeToChanges(redraw));
  subscriptions_.push_back(player_.artwork.subscribeToChanges(redraw));
  subscriptions_.push_back(player_.duration.subscribeToChanges(redraw));
  subscriptions_.push_back(player_.positionSample.subscribeToChanges(redraw));
  // Taking the player's state now keeps the first paint from treating what already plays as a
  // change.
  transitions_.follow(player_, now);
  title_.setActive(active_);  // until the store names the page current
}

NowPlayingView::~NowPlayingView() {
  // A page destroyed while shown and active still owes the player an end.
  if (observing_) player_.endObservingProgress();
}

void NowPlayingView::appeared(double) {
  shown_ = true;
  updateObserving();
}
void NowPlayingView::disappeared() {
  shown_ = false;
  updateObserving();
}
void NowPlayingView::setActive(bool active) {
  active_ = active;
  title_.setActive(active);
  updateObserving();
}

// Every begin is matched by one end: the player polls while any progress row
// that is shown and active asks for it.
void NowPlayingView::updateObserving() {
  // Either flag may change first or be set twice; comparing with observing_ makes only a real
  // change reach the player.
  const bool want = shown_ && active_;
  if (want == observing_) return;
  observing_ = want;
  if (want) player_.beginObservingProgress();
  else player_.endObservingProgress();
}

// While a track plays its equaliser steps and its progress runs; a title
// too long for its column scrolls at its own pace.
std::optional<double> NowPlayingView::nextRedraw(double now) const {
  // No value means that no timed redraw is needed; player changes still ask for one through the
  // subscriptions.
  if (!player_.track()) return std::nullopt;
  if (transitions_.running(now)) return now;
  std::optional<double> next;
  if (title_.needsFrames(now)) next = now + MarqueeText::frameInterval;
  // The sooner of the two steps wins; with a title that stands still, value_or leaves the
  // equaliser's step alone.
  if (player_.isPlaying()) next = std::min(next.value_or(now + EqualizerBars::frameInterval), now + EqualizerBars::frameInterval);
  return next;
}

// While the equaliser rests only the scrolling title moves: its line alone
// is drawn again.
QRectF NowPlayingView::redrawRect(double now) const {
  // The fades change the artwork and the play button, which lie outside the text column, so the
  // whole page is needed.
  if (transitions_.running(now)) return bounds();
  if (!player_.isPlaying()) return titleRect().adjusted(0, -titleMargin, 0, titleMargin);
  return columnRect();
}

QRectF NowPlayingView::titleRect() const {
  // The title is placed upwards from the progress row: 6 + 3 + 15 + 3 + 17 = 44 points above its
  // top. barRect must therefore never depend on titleRect.
  const double top = barRect().top() - progressTop - lineSpacing - artistHeight - lineSpacing - titleHeight;
  // The column ends 10 points short of the usual spacing before the buttons, and a page too narrow
  // for it gives width 0, not a negative one.
  return {textLeft(), top, std::max(0.0, previousRect().left() - spacing - 10 - textLeft()), titleHeight};
}

// From the title's line down to the progress row, a little beyond both.
QRectF NowPlayingView::columnRect() const {
  const double top = titleRect().top();
  const double width = std::max(0.0, previousRect().left() - spacing - textLeft());
  return QRectF(textLeft(), top, width, barRect().bottom() - top).adjusted(0, -titleMargin, 0, titleMargin);
}

QRectF NowPlayingView::nextRect() const {
  // The next button is the anchor of the row: play is placed from its left edge and previous from
  // play's, so a change here moves all three and narrows or widens the text column.
  const double right = size().width() - trailingInset;
  return {right - transportSide, (size().height() - transportSide) / 2, transportSide, transportSide};
}
QRectF NowPlayingView::playRect() const {
  const double right = nextRect().left() - transportSpacing;
  return {right - playSide, (size().height() - playSide) / 2, playSide, playSide};
}
QRectF NowPlayingView::previousRect() const {
  const double right = playRect().left() - transportSpacing;
  return {right - transportSide, (size().height() - transportSide) / 2, transportSide, transportSide};
}
QRectF NowPlayingView::artworkRect() const {
  return {leadingInset, (size().height() - artworkSide) / 2, artworkSide, artworkSide};
}
double NowPlayingView::textLeft() const { return artworkRect().right() + spacing; }

// The column: title, artist row, then the progress row padded 6 on top.
QRectF NowPlayingView::barRect() const {
  // The column is 17 + 3 + 15 + 3 + 6 + 12 = 56 high. On a page 100 high it starts at 22, and the
  // progress row runs from 66 to 78.
  const double columnHeight = titleHeight + lineSpacing + artistHeight + lineSpacing + progressTop + progressHeight;
  const double top = (size().height() - columnHeight) / 2 + columnHeight - progressHeight;
  const double left = textLeft() + elapsedWidth + rowSpacing;
  // Room for the remaining time is kept on the right, so that text ends where the title's line
  // ends.
  const double right = previousRect().left() - spacing - 10 - remainingWidth - rowSpacing;
  return {left, top, std::max(0.0, right - left), progressHeight};
}

NowPlayingView::Progress NowPlayingView::progress() const {
  Progress r;
  const double d = player_.duration().value_or(0);
  const double at = player_.currentPosition().value_or(0);
  r.known = player_.positionSample().has_value();
  // During a drag the pointer's place replaces the player's position. With a duration of 200
  // seconds, a drag at 0.25 shows 50 elapsed and 150 remaining. Without a duration the fraction is
  // 0 unless dragged, and the remaining time is 0.
  r.fraction = dragging_ ? *dragging_ : (d > 0 ? at / d : 0);
  r.fraction = std::clamp(r.fraction, 0.0, 1.0);
  r.elapsed = dragging_ ? *dragging_ * d : at;
  r.remaining = std::max(0.0, d - r.elapsed);
  return r;
}

void NowPlayingView::paint(QPainter& p, double now) {
  card_.paint(p, QRectF(QPointF(0, 0), size()));
  if (!player_.track()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // This comes before the artwork and the play symbol are painted, as both draw the state taken
  // here.
  transitions_.follow(player_, now);
  // A redraw of the column alone (a scrolling title's step) leaves out the
  // artwork and the buttons.
  const auto shows = [&p](const QRectF& r) { return !p.hasClipping() || p.clipBoundingRect().intersects(r); };
  if (shows(artworkRect())) transitions_.paintArtwork(p, artworkRect(), artworkRadius, 20, now);
  paintTexts(p, now);
  paintProgress(p);
  if (shows(previousRect().united(nextRect()))) paintTransport(p, now);
  p.restore();
}

void NowPlayingView::paintTexts(QPainter& p, double now) {
  const auto& track = *player_.track();
  const QRectF title = titleRect();
  const double left = title.left(), width = title.width(), top = title.top();
  // Width and text are set before the title is painted, so a resize or a new track shows in this
  // same frame.
  title_.setBoxWidth(width);
  title_.setText(track.title, now);
  title_.paint(p, title.topLeft(), now);

  const QRectF row(left, top + titleHeight + lineSpacing, width, artistHeight);
  // The album stands in for a missing artist. With neither, the name takes no width and the gap
  // after it is dropped below.
  const QString who = track.artist.isEmpty() ? track.album : track.artist;
  const QFont artistFont = PageStyle::font(11.5);
  const QFont playerFont = PageStyle::font(10.5, QFont::Medium);
  const double playerWidth = QFontMetricsF(playerFont).horizontalAdvance(track.player);
  const double middle = player_.isPlaying() ? EqualizerBars::width : QFontMetricsF(artistFont).horizontalAdvance(u'·');
  // The player's name and the middle mark keep their full width and the artist gives way. The 12
  // is the two gaps of 6: in a row of 200 with a name of 40 and a mark of 10, the artist gets at
  // most 138.
  const double whoWidth = std::min(QFontMetricsF(artistFont).horizontalAdvance(who),
                                   std::max(0.0, row.width() - playerWidth - middle - 12));
  drawText(p, QRectF(row.left(), row.top(), whoWidth, row.height()), who, artistFont, artistColor);
  double x = row.left() + whoWidth + (who.isEmpty() ? 0 : 6);
  if (player_.isPlaying()) {
    EqualizerBars::paint(p, QPointF(x, row.center().y() + equaliserHeight / 2), equaliserHeight, true, now);
  } else {
    drawText(p, QRectF(x, row.top(), middle, row.height()), QStringLiteral("·"), artistFont, dimColor);
  }
  x += middle + 6;
  // The extra point keeps rounding from eliding a name that fits exactly.
  drawText(p, QRectF(x, row.top(), playerWidth + 1, row.height()), track.player, playerFont, dimColor);
}

void NowPlayingView::paintProgress(QPainter& p) const {
  // Read once, so both times and the fill show the same moment.
  const Progress r = progress();
  const QRectF bar = barRect();
  p.save();
  // Until the player has reported a position the whole row is dimmed.
  p.setOpacity(r.known ? 1.0 : 0.4);
  const QFont font = PageStyle::font(10, QFont::Medium);
  drawText(p, QRectF(textLeft(), bar.top(), elapsedWidth, bar.height()), NowPlaying::time(r.elapsed), font, timeColor);
  drawText(p, QRectF(bar.right() + rowSpacing, bar.top(), remainingWidth, bar.height()),
           u'-' + NowPlaying::time(r.remaining), font, timeColor, Qt::AlignRight | Qt::AlignVCenter);
  const double h = dragging_ ? draggingBarHeight : barHeight;
  // The bar is centred in its row, so it thickens equally up and down during a drag while the area
  // that takes presses stays the same.
  const QRectF track(bar.left(), bar.center().y() - h / 2, bar.width(), h);
  p.fillPath(PageStyle::capsule(track), PageStyle::white(0.12));
  if (r.fraction > 0)
    p.fillPath(PageStyle::capsule(QRectF(track.topLeft(), QSizeF(track.width() * r.fraction, h))), titleColor);
  p.restore();
}

void NowPlayingView::paintTransport(QPainter& p, double now) const {
  const auto button = [&](const QRectF& r, QStringView icon) {
    const bool hovered = hover_ && r.contains(*hover_);
    PaintCache::disc(p, r, PageStyle::white(hovered ? 0.1 : 0.05));
    const double box = SymbolIcons::boxForPointSize(12);
    SymbolIcons::named(icon).draw(p, QRectF(r.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                                  hovered ? titleColor : buttonGlyph);
  };
  button(previousRect(), u"backward.fill");
  button(nextRect(), u"forward.fill");
  const QRectF play = playRect();
  PaintCache::disc(p, play, titleColor);
  transitions_.paintPlayPause(p, play.center(), 14, playGlyph, now);
}

std::vector<IslandPage::Control> NowPlayingView::controls() const {
  if (!player_.track()) return {};
  // The actions capture the player and not the page, so they depend only on the player being alive
  // when they run.
  NowPlaying& player = player_;
  std::vector<Control> list{
      {QAccessible::Button, previousName, previousRect(), [&player] { player.send(QStringLiteral("previous track")); }, {}},
      {QAccessible::Button, player.isPlaying() ? pauseName : playName, playRect(),
       [&player] { player.send(QStringLiteral("playpause")); }, {}},
      {QAccessible::Button, nextName, nextRect(), [&player] { player.send(QStringLiteral("next track")); }, {}},
  };
  const Progress r = progress();
  // The slider has no action, which is why release tests for one before calling it. Its value is
  // text made of the elapsed time and the duration.
  list.push_back({QAccessible::Slider, positionName, barRect(), {},
                  NowPlaying::time(r.elapsed) + QStringLiteral(" / ") + NowPlaying::time(player.duration().value_or(0))});
  return list;
}

// Names only the side buttons, as the play button looks the same with the pointer over it.
QString NowPlayingView::buttonAt(std::optional<QPointF> at) const {
  if (!at) return {};
  for (const QRectF& r : {previousRect(), nextRect()})
    if (r.contains(*at)) return r == previousRect() ? previousName : nextName;
  return {};
}

// A side button under the pointer changes the drawing, and the title stops
// under it.
bool NowPlayingView::hover(std::optional<QPointF> at) {
  // Called on its own line because the title must hear of every move; inside the condition below,
  // a button change would skip the call. Without a track the title is told that no pointer is
  // there.
  const bool titleChanged = title_.hoverIn(titleRect(), player_.track() ? at : std::nullopt, clock_());
  // The old and new buttons are compared before hover_ is overwritten.
  const bool changed = buttonAt(at) != buttonAt(hover_) || titleChanged;
  hover_ = at;
  return changed;
}

bool NowPlayingView::takesPress(QPointF at) const {
  if (!player_.track()) return false;
  for (const auto& c : controls())
    if (c.rect.contains(at)) return true;
  return false;
}

double NowPlayingView::dragFraction(QPointF at) const {
  const QRectF bar = barRect();
  // For a bar from 100 to 300, x = 150 gives 0.25. Points beyond an end count as that end, and a
  // bar without width gives 0.
  return bar.width() > 0 ? std::clamp((at.x() - bar.left()) / bar.width(), 0.0, 1.0) : 0.0;
}

bool NowPlayingView::press(QPointF at, double) {
  if (!takesPress(at)) return false;
  pressedButton_.clear();
  // The bar is tested first: a press there starts a drag at that point, while elsewhere only the
  // button's name is kept and nothing is sent until release.
  if (barRect().contains(at)) {
    dragging_ = dragFraction(at);
  } else {
    for (const auto& c : controls())
      if (c.rect.contains(at)) pressedButton_ = c.name;
  }
  changed();
  return true;
}

void NowPlayingView::drag(QPointF at, double) {
  // Only a press on the bar starts a drag. From then on just the horizontal place counts, so the
  // pointer may leave the bar.
  if (!dragging_) return;
  dragging_ = dragFraction(at);
  changed();
}

void NowPlayingView::release(QPointF at, double) {
  if (dragging_) {
    const double d = player_.duration().value_or(0);
    // The target is worked out before the reset empties the drag. At 0.25 of 200 seconds it is 50;
    // without a duration the drag ends with no seek.
    const double target = *dragging_ * d;
    dragging_.reset();
    if (d > 0) player_.seek(target);
  } else if (!pressedButton_.isEmpty()) {
    // A button acts only when the pointer is let go inside the one that was pressed, so sliding
    // off it cancels the press.
    for (const auto& c : controls())
      if (c.name == pressedButton_ && c.rect.contains(at) && c.action) c.action();
  }
  pressedButton_.clear();
  changed();
}
