/*
 * Turns the updater's state into a small card of text and buttons, or a progress bar, and runs the
 * updater call behind a button. Nothing is cached: painting, hit testing and the accessible
 * controls each build the card afresh from the updater, and a change to one of three watched
 * values asks for a redraw. The one piece of state kept here between events is the index of the
 * pressed button, set by press and cleared by release. Button geometry comes from buttonRects
 * alone, so what is drawn is also what is hit.
 */
#include "UpdateCardView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <filesystem>

#include "Color.h"
#include "PageStyle.h"
#include "UpdateChecker.h"
#include "UpdateText.h"

namespace {

using P = UpdateChecker::Phase;
namespace T = UpdateText;

QFont titleFont() { return PageStyle::font(15, QFont::DemiBold); }
QFont lineFont() { return PageStyle::font(12.5); }
QFont buttonFont() { return PageStyle::font(12, QFont::DemiBold); }
QColor lineColour() { return Color::hex(u"#9398A1"); }
QColor barColour() { return Color::hex(u"#B9A9FF"); }

// Lays `text` out in `width`, at most `maxLines` lines, the last elided when
// more would follow; returns the lines' texts.
QStringList wrapped(const QString& text, const QFont& font, double width, int maxLines) {
  // Each QTextLine has to be given its width before its start and length can be used, and lines
  // can be created only between beginLayout and endLayout.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  const QFontMetricsF metrics(font);
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // The last permitted line takes all the remaining text, not just what fits, so that elidedText
    // can tell whether to add the ellipsis. With maxLines 2, line one is cut by the layout and
    // line two holds the rest, shortened if it is too wide.
    if (lines.size() == maxLines - 1) {
      lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QString UpdateCardView::Progress::label() const {
  // Without a known fraction the title stands alone; 0.426 gives the title followed by 43%.
  if (!fraction) return title;
  return title + QLatin1Char(' ') + QString::number(std::lround(*fraction * 100)) + QLatin1Char('%');
}

UpdateCardView::UpdateCardView(UpdateChecker& updater) : updater_(updater) {
  auto redraw = [this](const auto&) { changed(); };
  subscriptions_.push_back(updater_.phase.subscribeToChanges(redraw));
  subscriptions_.push_back(updater_.whatsNew.subscribeToChanges(redraw));
  subscriptions_.push_back(updater_.moveOffer.subscribeToChanges(redraw));
}

// Picks what to show in a fixed order: news of an installed version first, then the offer to move,
// then the update phase. A lower one stays hidden until those above it are cleared.
UpdateCardView::Card UpdateCardView::card() const {
  UpdateChecker& u = updater_;
  if (const auto& news = u.whatsNew()) {
    Card card{news->title(), news->notes.isEmpty() ? QStringList{T::thanks} : news->notes, {}, {}};
    // The actions capture only the updater, so they stay usable after the card they came from is
    // gone. This one clears the news first, then tells the updater that it is finished.
    card.buttons.push_back({T::close, true, [&u] {
                              u.whatsNew.set(std::nullopt);
                              u.finish();
                            }});
    if (!news->changelog.isEmpty()) card.buttons.push_back({T::seeAllChanges, false, [&u] { u.openChangelog(); }});
    return card;
  }
  if (u.moveOffer()) {
    const Button notNow{T::notNow, false, [&u] {
                          u.moveOffer.set(false);
                          u.finish();
                        }};
    // The error_code form does not throw; if the check fails it answers false and the card shows
    // the move instructions.
    std::error_code error;
    if (std::filesystem::exists(u.destination(), error))
      return {T::alreadyInstalledTitle, {T::alreadyInstalledLine}, {{T::openIt, true, [&u] { u.openInstalledCopy(); }}, notNow}, {}};
    return {T::moveTitle, {T::moveLine1, T::runCommand + u.moveCommand()}, {{T::copyCommand, true, [&u] { u.copyMoveCommand(); }}, notNow}, {}};
  }
  return phaseCard();
}

// Maps the updater's phase to a card. Phases at work give a progress bar with no title or buttons,
// and idle gives an empty card, for which paint draws the background alone.
UpdateCardView::Card UpdateCardView::phaseCard() const {
  UpdateChecker& u = updater_;
  const P& phase = u.phase();
  const QString version = phase.feed ? QString::fromStdString(phase.feed->version) : QString();
  // front() on an empty list is undefined, so both the feed and its notes are checked first.
  const QString firstNote =
      phase.feed && !phase.feed->notes.empty() ? QString::fromStdString(phase.feed->notes.front()) : QString();
  const Button later{T::later, false, [&u] { u.later(); }};
  switch (phase.kind) {
    case P::asking:
      return {T::askTitle, {T::askLine}, {{T::yes, true, [&u] { u.setConsent(true); }}, {T::no, false, [&u] { u.setConsent(false); }}}, {}};
    case P::available:
      return {T::readyTitle(version), {firstNote}, {{T::update, true, [&u] { u.install(); }}, later}, {}};
    case P::manual:
      return {T::outTitle(version), {T::manualLine}, {{T::download, true, [&u] { u.openDownloadPage(); }}, later}, {}};
    // The fraction may be absent here too, and the bar then shows no percentage.
    case P::downloading: return {{}, {}, {}, Progress{T::downloading, phase.fraction}};
    case P::installing: return {{}, {}, {}, Progress{T::installing, std::nullopt}};
    case P::restarting: return {{}, {}, {}, Progress{T::restarting, std::nullopt}};
    case P::needsRestart:
      return {T::updatedTitle, {T::restartLine}, {{T::quitTovik, true, [&u] { u.services().quit(); }}}, {}};
    case P::failed:
      // A retry is offered only when a feed is present; otherwise the card can just be dismissed.
      if (phase.feed)
        return {T::failedTitle, {phase.message}, {{T::tryAgain, true, [&u] { u.install(); }}, {T::website, false, [&u] { u.openDownloadPage(); }}}, {}};
      return {T::failedTitle, {phase.message}, {{T::ok, true, [&u] { u.later(); }}}, {}};
    case P::idle: break;
  }
  return {};
}

QRectF UpdateCardView::contentRect() const {
  return QRectF(QPointF(0, 0), size()).adjusted(leadingInset, verticalInset, -trailingInset, -verticalInset);
}

std::vector<QRectF> UpdateCardView::buttonRects(size_t count) const {
  const QRectF content = contentRect();
  // The guard matters because count is unsigned: with no buttons, count - 1 would wrap round to a
  // huge number. Three buttons take three heights and two gaps.
  const double height = count * buttonSize.height() + (count > 0 ? (count - 1) * buttonSpacing : 0);
  // The column is centred vertically and set against the right edge of the content.
  double y = content.center().y() - height / 2;
  std::vector<QRectF> rects;
  for (size_t i = 0; i < count; ++i, y += buttonSize.height() + buttonSpacing)
    rects.emplace_back(QPointF(content.right() - buttonSize.width(), y), buttonSize);
  return rects;
}

std::vector<IslandPage::Control> UpdateCardView::controls() const {
  const Card shown = card();
  const std::vector<QRectF> rects = buttonRects(shown.buttons.size());
  std::vector<Control> controls;
  // Pairs each button with the rectangle of the same index, in the order in which they are drawn.
  for (size_t i = 0; i < shown.buttons.size(); ++i)
    controls.push_back({QAccessible::Button, shown.buttons[i].title, rects[i], shown.buttons[i].action, {}});
  return controls;
}

std::optional<size_t> UpdateCardView::buttonAt(QPointF at) const {
  const std::vector<QRectF> rects = buttonRects(card().buttons.size());
  // A point in the gap between two buttons belongs to neither.
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].contains(at)) return i;
  return std::nullopt;
}

bool UpdateCardView::takesPress(QPointF at) const { return buttonAt(at).has_value(); }

bool UpdateCardView::press(QPointF at, double) {
  // Only the index is kept, since the card is built again at release. A press that misses clears
  // it and returns false.
  pressed_ = buttonAt(at);
  if (pressed_) changed();
  return pressed_.has_value();
}

// The action runs when the pointer is let go over the button it went down on.
void UpdateCardView::release(QPointF at, double) {
  // Cleared before anything else, so the button is drawn unpressed again even if the pointer was
  // let go elsewhere, and before the action can change the updater.
  const std::optional<size_t> pressed = std::exchange(pressed_, std::nullopt);
  if (!pressed) return;
  changed();
  if (buttonAt(at) != pressed) return;
  // This local copy keeps the action alive while it runs, even if it changes the updater so that
  // the card would now be a different one.
  const Card shown = card();
  if (*pressed < shown.buttons.size()) shown.buttons[*pressed].action();
}

void UpdateCardView::paint(QPainter& p, double) {
  background_.paint(p, QRectF(QPointF(0, 0), size()));
  const Card shown = card();
  // Progress is tested before the title because progress cards leave the card's own title empty
  // and would otherwise stop at the next check.
  if (shown.progress) return paintProgress(p, *shown.progress);
  if (shown.title.isEmpty()) return;
  paintText(p, shown);
  paintButtons(p, shown);
}

void UpdateCardView::paintText(QPainter& p, const Card& shown) const {
  const QRectF content = contentRect();
  // Leaves room for the button column and a gap; the clamp keeps the width from going negative on
  // a very narrow card.
  const double width = std::max(0.0, content.width() - buttonSize.width() - rowSpacing);
  struct Block {
    QStringList lines;
    QFont font;
    QColor colour;
  };
  // Title and lines are each held to two lines of text, which bounds the height of the stack.
  std::vector<Block> blocks{{wrapped(shown.title, titleFont(), width, 2), titleFont(), PageStyle::defaultText()}};
  for (const QString& line : shown.lines) blocks.push_back({wrapped(line, lineFont(), width, 2), lineFont(), lineColour()});
  double height = 0;
  for (const Block& b : blocks) height += b.lines.size() * QFontMetricsF(b.font).lineSpacing();
  // A gap of 2 between blocks, so a title with two lines below it adds 4. There is at least the
  // title block, so the count minus one cannot wrap.
  height += 2.0 * (blocks.size() - 1);
  double y = content.center().y() - height / 2;
  p.save();
  for (const Block& b : blocks) {
    const QFontMetricsF metrics(b.font);
    p.setFont(b.font);
    p.setPen(b.colour);
    for (const QString& line : b.lines) {
      p.drawText(QRectF(content.left(), y, width, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += metrics.lineSpacing();
    }
    y += 2;
  }
  p.restore();
}

void UpdateCardView::paintButtons(QPainter& p, const Card& shown) const {
  const std::vector<QRectF> rects = buttonRects(shown.buttons.size());
  const QFontMetricsF metrics(buttonFont());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(buttonFont());
  for (size_t i = 0; i < rects.size(); ++i) {
    const Button& button = shown.buttons[i];
    p.save();
    // An empty pressed_ equals no index, so nothing is shrunk when no button is down.
    if (pressed_ == i) {
      // Moves the origin to the button's centre, scales, and moves back, so the button shrinks in
      // place. Only the drawing changes; the area that takes the pointer stays full size.
      p.translate(rects[i].center());
      p.scale(pressedScale, pressedScale);
      p.translate(-rects[i].center());
    }
    p.fillPath(PageStyle::capsule(rects[i]), button.primary ? Color::hex(u"#F5F6F8") : PageStyle::white(0.08));
    p.setPen(button.primary ? Color::hex(u"#0B0B0D") : Color::hex(u"#F5F6F8"));
    // Keeps 8 free on each side of the label, away from the rounded ends.
    const QString label = metrics.elidedText(button.title, Qt::ElideRight, rects[i].width() - 16);
    p.drawText(rects[i], Qt::AlignCenter | Qt::TextSingleLine, label);
    p.restore();
  }
  p.restore();
}

void UpdateCardView::paintProgress(QPainter& p, const Progress& progress) const {
  // The bar and its label stop 8 short of the content's right edge.
  const QRectF content = contentRect().adjusted(0, 0, -8, 0);
  const QFontMetricsF metrics(titleFont());
  // One line of text, a gap of 10 and a bar of 4, centred as a block; the same 10 and 4 place the
  // track below.
  const double height = metrics.lineSpacing() + 10 + 4;
  const double top = content.center().y() - height / 2;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(titleFont());
  p.setPen(PageStyle::defaultText());
  p.drawText(QRectF(content.left(), top, content.width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
             progress.label());
  const QRectF track(content.left(), top + metrics.lineSpacing() + 10, content.width(), 4);
  p.fillPath(PageStyle::capsule(track), PageStyle::white(0.08));
  // An unknown fraction fills the whole track, drawn at half opacity to tell it from a finished
  // one. A known 0.25 fills a quarter at full strength, and values outside 0 to 1 are held to the
  // ends.
  const double fraction = std::clamp(progress.fraction.value_or(1.0), 0.0, 1.0);
  // At zero the bar is left out, so no capsule of zero width is drawn.
  if (fraction > 0) {
    p.setOpacity(progress.fraction ? 1.0 : 0.5);
    p.fillPath(PageStyle::capsule(QRectF(track.topLeft(), QSizeF(track.width() * fraction, track.height()))),
               barColour());
  }
  p.restore();
}
