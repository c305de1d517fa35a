/*
 * Draws the shelf into a rectangle given by its page: a header above a row of file tiles that
 * scrolls sideways or, while `confirmingClear_` is set, the question whether to clear it. Frames
 * are worked out from that rectangle and the store's files on every call, so painting, hit testing
 * and controls agree as long as they get the same one. A press on a tile is remembered and may
 * become a drag; other presses go to `clicks_` with the current controls. Clearing and removing go
 * through the store.
 */
#include "ShelfView.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "AppState.h"
#include "CapsuleButton.h"
#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "ShelfFile.h"
#include "ShelfStore.h"

namespace {
constexpr double headerSpacing = 6;
constexpr double clearPadding = 6;
constexpr double tileRadius = 10;
constexpr double iconSize = 34;
constexpr double tileStack = 4;
constexpr double namePadding = 4;
constexpr double confirmSpacing = 5;
constexpr double confirmButtonsGap = 8;
constexpr double confirmEdgeInset = 10;
constexpr double buttonSpacing = 8;
constexpr int oneLine = Qt::AlignVCenter | Qt::TextSingleLine;

QFont titleFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont countFont() { return PageStyle::font(11.5); }
QFont hintFont() { return PageStyle::font(10.5); }
QFont clearFont() { return PageStyle::font(11, QFont::Medium); }
QFont nameFont() { return PageStyle::font(10); }
QFont messageFont() { return PageStyle::font(11); }
double advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// These two are built afresh for their size and looks; what a click on them does is set in
// `controls`, which takes only their frames.
CapsuleButton confirmButton() { return PrimaryButton(PageTexts::Shelf::clearConfirm, std::nullopt, {}); }
CapsuleButton cancelButton() { return SecondaryButton(PageTexts::Shelf::cancel, std::nullopt, {}); }

struct Confirmation {
  QRectF title, message, confirm, cancel;
};

// The question, its message and, trailing below them, the two buttons: one
// block centred in `rect`, clear of the card's edges.
Confirmation confirmationFrames(const QRectF& rect) {
  const double titleH = QFontMetricsF(titleFont()).height();
  // The height of 1000 is just ample room: the width decides the wrapping, and the height of the
  // wrapped text is what is read back.
  const double messageH = QFontMetricsF(messageFont())
                              .boundingRect(QRectF(0, 0, rect.width(), 1000), Qt::TextWordWrap, PageTexts::Shelf::clearMessage)
                              .height();
  const QSizeF confirm = confirmButton().size(), cancel = cancelButton().size();
  const double buttonsH = std::max(confirm.height(), cancel.height());
  const double height = titleH + confirmSpacing + messageH + confirmButtonsGap + buttonsH;
  // A tall block would reach the card's edge if centred: in a rectangle 100 high, a block of 90
  // would start at 5, so it starts at 10 instead.
  const double top = std::max(rect.top() + confirmEdgeInset, rect.center().y() - height / 2);
  const double buttonsTop = top + titleH + confirmSpacing + messageH + confirmButtonsGap;
  // The buttons are placed from the right, confirm first and cancel 8 to its left, each centred in
  // the height of the taller one.
  const QRectF confirmRect(rect.right() - confirm.width(), buttonsTop + (buttonsH - confirm.height()) / 2,
                           confirm.width(), confirm.height());
  return {QRectF(rect.left(), top, rect.width(), titleH),
          QRectF(rect.left(), top + titleH + confirmSpacing, rect.width(), messageH), confirmRect,
          QRectF(confirmRect.left() - buttonSpacing - cancel.width(), buttonsTop + (buttonsH - cancel.height()) / 2,
                 cancel.width(), cancel.height())};
}
}  // namespace

ShelfView::ShelfView(AppState& state, ShelfStore& shelf, Services services)
    : state_(state), shelf_(shelf), services_(std::move(services)) {}

// The title and count are placed from the left and the clear button from the right; the hint gets
// what remains between them. Header and tile row are centred together as one block.
ShelfView::Frames ShelfView::frames(const QRectF& rect) const {
  const double height = headerHeight + rowSpacing + tileHeight;
  const double top = rect.center().y() - height / 2;
  const QRectF header(rect.left(), top, rect.width(), headerHeight);
  const double countLeft = header.left() + advance(titleFont(), PageTexts::Shelf::title) + headerSpacing;
  const QRectF count(countLeft, top, advance(countFont(), PageTexts::Shelf::count(shelf_.files().size())), headerHeight);
  const double clearW = advance(clearFont(), PageTexts::Shelf::clear);
  const QRectF clear(header.right() - clearW, top, clearW, headerHeight);
  // With the count ending at 100 and the clear button starting at 300, the hint may take 300 - 6 -
  // 100 - 6 = 188. It takes less if its text is shorter, and 0 rather than a negative width when
  // there is no room.
  const double hintW = std::min(advance(hintFont(), PageTexts::Shelf::hint),
                                std::max(0.0, clear.left() - clearPadding - count.right() - headerSpacing));
  const QRectF hint(clear.left() - clearPadding - hintW, top, hintW, headerHeight);
  return {header, count, hint, clear, QRectF(rect.left(), header.bottom() + rowSpacing, rect.width(), tileHeight)};
}

// The rectangle is not cut to the row: a tile scrolled away lies partly or wholly outside it, so
// callers clip, intersect or test the row themselves.
QRectF ShelfView::tileRect(const QRectF& rect, qsizetype index) const {
  const QRectF row = frames(rect).row;
  return {row.left() + double(index) * (tileWidth + tileSpacing) - scroll_, row.top(), tileWidth, tileHeight};
}

std::optional<qsizetype> ShelfView::tileAt(const QRectF& rect, QPointF at) const {
  // The row is tested first because a tile scrolled past its edge still has a rectangle out there,
  // which must not answer to the pointer.
  if (confirmingClear_ || !frames(rect).row.contains(at)) return std::nullopt;
  for (qsizetype i = 0; i < shelf_.files().size(); ++i)
    if (PageStyle::continuousRect(tileRect(rect, i), tileRadius).contains(at)) return i;
  return std::nullopt;
}

double ShelfView::maxScroll(const QRectF& rect) const {
  // There is one gap fewer than there are tiles, so the last spacing is taken off. An empty shelf
  // makes this negative, and the maximum below turns it into 0.
  const double content = double(shelf_.files().size()) * (tileWidth + tileSpacing) - tileSpacing;
  return std::max(0.0, content - rect.width());
}

void ShelfView::paint(QPainter& p, const QRectF& rect) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (confirmingClear_) paintConfirmation(p, rect);
  else {
    paintHeader(p, frames(rect));
    paintTiles(p, rect);
  }
  p.restore();
}

void ShelfView::paintHeader(QPainter& p, const Frames& f) const {
  p.setFont(titleFont());
  p.setPen(Color::hex(u"#E6E8EB"));
  p.drawText(f.header, Qt::AlignLeft | oneLine, PageTexts::Shelf::title);
  p.setFont(countFont());
  p.setPen(Color::hex(u"#7B8089"));
  p.drawText(f.count, Qt::AlignLeft | oneLine, PageTexts::Shelf::count(shelf_.files().size()));
  p.setFont(hintFont());
  p.setPen(Color::hex(u"#5F646D"));
  // `frames` may have narrowed the hint, so its text is elided to the width it was given.
  p.drawText(f.hint, Qt::AlignRight | oneLine,
             QFontMetricsF(hintFont()).elidedText(PageTexts::Shelf::hint, Qt::ElideRight, f.hint.width()));
  p.setFont(clearFont());
  p.setPen(Color::hex(u"#8E939C"));
  p.drawText(f.clear, Qt::AlignLeft | oneLine, PageTexts::Shelf::clear);
}

void ShelfView::paintTiles(QPainter& p, const QRectF& rect) const {
  const QRectF row = frames(rect).row;
  p.save();
  // Cuts the tiles that are scrolled halfway past either end of the row.
  p.setClipRect(row);
  const QFontMetricsF names(nameFont());
  const auto& files = shelf_.files();
  for (qsizetype i = 0; i < files.size(); ++i) {
    const QRectF tile = tileRect(rect, i);
    // Tiles wholly out of view are skipped before their icon and name are worked out.
    if (!tile.intersects(row)) continue;
    p.fillPath(PageStyle::continuousRect(tile, tileRadius), PageStyle::white(hovered_ == i ? 0.08 : 0.03));
    // Icon, gap and name are centred in the tile as one stack, so the name's font height also
    // shifts the icon.
    const double stackH = iconSize + tileStack + names.height();
    const double top = tile.center().y() - stackH / 2;
    ShelfFile::paintIcon(p, QRectF(tile.center().x() - iconSize / 2, top, iconSize, iconSize), files[i]);
    const QRectF name(tile.left() + namePadding, top + iconSize + tileStack, tile.width() - 2 * namePadding,
                      names.height());
    p.setFont(nameFont());
    p.setPen(Color::hex(u"#C5C8CD"));
    p.drawText(name, Qt::AlignHCenter | oneLine,
               names.elidedText(ShelfFile::name(files[i]), Qt::ElideMiddle, name.width()));
  }
  p.restore();
}

void ShelfView::paintConfirmation(QPainter& p, const QRectF& rect) const {
  const Confirmation f = confirmationFrames(rect);
  p.setFont(titleFont());
  p.setPen(PageStyle::defaultText());
  p.drawText(f.title, Qt::AlignLeft | oneLine, PageTexts::Shelf::clearTitle);
  p.setFont(messageFont());
  p.setPen(Color::hex(u"#A9ADB5"));
  p.drawText(f.message, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, PageTexts::Shelf::clearMessage);
  confirmButton().paint(p, f.confirm.topLeft());
  cancelButton().paint(p, f.cancel.topLeft());
}

std::vector<IslandPage::Control> ShelfView::controls(const QRectF& rect) const {
  // The method is const, but the actions it returns change the view. They hold a plain pointer to
  // it, so they must not run after the view is gone.
  auto* self = const_cast<ShelfView*>(this);
  if (confirmingClear_) {
    const Confirmation f = confirmationFrames(rect);
    return {{QAccessible::Button, PageTexts::Shelf::cancel, f.cancel, [self] { self->confirmingClear_ = false; }, {}},
            {QAccessible::Button, PageTexts::Shelf::clearConfirm, f.confirm,
             [self] {
               // The question is closed before the files go, so whatever the removal sets off
               // finds the view in its ordinary state.
               self->confirmingClear_ = false;
               self->shelf_.removeAll();
             },
             {}}};
  }
  std::vector<IslandPage::Control> out{{QAccessible::Button, PageTexts::Shelf::clear, frames(rect).clear,
                                        [self] { self->confirmingClear_ = true; }, {}}};
  const QRectF row = frames(rect).row;
  const auto& files = shelf_.files();
  for (qsizetype i = 0; i < files.size(); ++i)
    if (const QRectF tile = tileRect(rect, i).intersected(row); !tile.isEmpty())
      out.push_back({QAccessible::ListItem, ShelfFile::name(files[i]), tile, {}, {}});
  return out;
}

// True only when the highlighted tile changes, so moving about within one tile reports nothing.
// Without a point the highlight is cleared.
bool ShelfView::hover(const QRectF& rect, std::optional<QPointF> at) {
  const auto tile = at ? tileAt(rect, *at) : std::nullopt;
  if (tile == hovered_) return false;
  hovered_ = tile;
  return true;
}

bool ShelfView::press(const QRectF& rect, QPointF at) {
  pressedTile_.reset();
  if (const auto tile = tileAt(rect, at)) {
    // The file's URL is kept rather than its index, so a drag still carries the pressed file if
    // the list changes in between.
    pressedTile_ = shelf_.files()[*tile];
    pressedAt_ = at;
    return true;
  }
  // Reached only when no tile was hit, so a press is either the start of a possible drag or a
  // click on a control, never both.
  return clicks_.press(controls(rect), at);
}

bool ShelfView::drag(const QRectF&, QPointF at) {
  // A small slip of the hand is not a drag: the straight distance from the press must reach
  // `dragDistance`, however long the path was.
  if (!pressedTile_ || QLineF(pressedAt_, at).length() < dragDistance) return false;
  // The pressed file is taken out before the drag starts, so further moves, even those arriving
  // while it runs, cannot start a second one.
  const QUrl url = *std::exchange(pressedTile_, std::nullopt);
  if (services_.startDrag) services_.startDrag(url);
  return false;
}

// A tile released without a drag does nothing. The controls are built anew, so the release is
// judged by the frames as they are now.
void ShelfView::release(const QRectF& rect, QPointF at) {
  pressedTile_.reset();
  clicks_.release(controls(rect), at);
}

bool ShelfView::scroll(const QRectF& rect, QPointF at, double dy) {
  if (confirmingClear_ || !frames(rect).row.contains(at)) return false;
  // A positive `dy` moves back towards the first tile: from 50, a `dy` of 20 gives 30. At either
  // end the offset stays as it was and the call returns false.
  const double next = std::clamp(scroll_ - dy, 0.0, maxScroll(rect));
  if (next == scroll_) return false;
  scroll_ = next;
  return true;
}

QString ShelfView::toolTip(const QRectF& rect, QPointF at) const {
  if (confirmingClear_) return {};
  if (frames(rect).clear.contains(at)) return PageTexts::Shelf::clearHelp;
  // The tile's full name is given, since the one painted may be elided.
  if (const auto tile = tileAt(rect, at)) return ShelfFile::name(shelf_.files()[*tile]);
  return {};
}

std::unique_ptr<QMenu> ShelfView::menu(const QRectF& rect, QPointF at) const {
  const auto tile = tileAt(rect, at);
  if (!tile) return nullptr;
  // The URL is copied into each action, so the menu goes on meaning this file even if the shelf
  // changes while it is open.
  const QUrl url = shelf_.files()[*tile];
  // The menu may outlive the page: its actions hold only the store, the
  // shelf and the reveal, which outlive every page.
  AppState* state = &state_;
  ShelfStore* shelf = &shelf_;
  auto menu = std::make_unique<QMenu>();
  menu->addAction(PageTexts::Shelf::sendByEmail, [state, url] { sendByEmail(*state, url); });
  // The callback itself is copied into the action; reading it from `services_` later would need
  // the view to be alive still.
  menu->addAction(PageTexts::Shelf::showInFolder, [reveal = services_.reveal, url] {
    if (reveal) reveal(url);
  });
  menu->addSeparator();
  menu->addAction(PageTexts::Shelf::removeCopy, [shelf, url] { shelf->remove(url); });
  return menu;
}

// Takes everything it needs as arguments, so the menu can call it without a view. The file is set
// before the view changes, so it is already in the store when the mail view is switched to.
void ShelfView::sendByEmail(AppState& state, const QUrl& url) {
  state.droppedFile.set(DroppedFile{url, ShelfFile::name(url)});
  state.view.set(IslandView::mail);
}
