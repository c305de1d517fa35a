/*
 * Works out where the file's name, its details and two buttons go in a given rectangle, and draws
 * them there. frames() does the layout anew for painting, controls and the tooltip, from the
 * current dropped file, so the three agree as long as they get the same rectangle. Clicks arrive
 * through the actions in controls(), which call showInFolder and sendByEmail; the buttons made
 * here are just measured and painted.
 */
#include "FileReadyContent.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include "Color.h"
#include "PageStyle.h"
#include "PageTexts.h"
#include "ShelfFile.h"
#include "SymbolIcons.h"

namespace {
constexpr double spacing = 8;
constexpr double lineSpacing = 3;
constexpr double columnTrailing = 8;
QFont nameFont() { return PageStyle::font(13, QFont::DemiBold); }
QFont detailFont() { return PageStyle::font(11.5); }
constexpr double checkSpacing = 5;
double checkBox() { return SymbolIcons::boxForPointSize(10); }
// The details are never cut: a line too long for the column goes on below.
constexpr int detailFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
}  // namespace

FileReadyContent::FileReadyContent(AppState& state, std::function<void(const QUrl&)> reveal,
                                   std::function<void()> onDone, QLocale locale)
    : state_(state), reveal_(std::move(reveal)), onDone_(std::move(onDone)), locale_(std::move(locale)) {}

namespace {
// Parts that can't be had are left out: a name without a suffix starts with the size, and an
// unknown size is skipped.
QStringList detailParts(const std::optional<DroppedFile>& file, const QLocale& locale) {
  if (!file) return {PageTexts::FileReady::ready};
  QStringList parts;
  // Takes what follows the last dot, so archive.tar.gz gives GZ.
  if (const QString ext = QFileInfo(file->url.path()).suffix(); !ext.isEmpty()) parts << ext.toUpper();
  if (const auto size = ShelfFile::size(file->url, locale)) parts << *size;
  parts << PageTexts::FileReady::onShelf;
  return parts;
}

// The details as drawn: a line too long for the column breaks only after a
// separator, never inside a part ("3 bytes", "on your shelf").
QString wrappableDetails(const std::optional<DroppedFile>& file, const QLocale& locale) {
  const QChar noBreak(0x00A0);
  QStringList parts = detailParts(file, locale);
  for (QString& part : parts) part.replace(QLatin1Char(' '), noBreak);
  QString separator = PageTexts::FileReady::separator;
  // Just the first character changes, so with the separator " · " the dot stays on the line of the
  // part before it and the line can break at the space after. The separator must have at least one
  // character.
  separator[0] = noBreak;
  return parts.join(separator);
}
}  // namespace

QString FileReadyContent::details(const std::optional<DroppedFile>& file, const QLocale& locale) {
  return detailParts(file, locale).join(PageTexts::FileReady::separator);
}

QString FileReadyContent::name() const {
  const auto& file = state_.droppedFile();
  return file ? file->name : PageTexts::FileReady::noFile;
}

CapsuleButton FileReadyContent::revealButton() const {
  return SecondaryButton(PageTexts::Shelf::showInFolder, std::nullopt, [this] { showInFolder(); });
}

CapsuleButton FileReadyContent::sendButton() const {
  return PrimaryButton(PageTexts::Shelf::sendByEmail, std::nullopt, [this] { sendByEmail(); });
}

// Lays out from the right, since the buttons set their own sizes and the text takes the rest. In a
// rectangle from 0 to 600 with buttons 120 and 110 wide, send starts at 600 - 18 - 120 = 462,
// reveal at 462 - 8 - 110 = 344, and the text runs from 96 for 344 - 8 - 8 - 96 = 232.
FileReadyContent::Frames FileReadyContent::frames(const QRectF& rect) const {
  const QSizeF send = sendButton().size(), reveal = revealButton().size();
  const double right = rect.right() - trailingInset;
  const QRectF sendRect(right - send.width(), rect.center().y() - send.height() / 2, send.width(), send.height());
  const QRectF revealRect(sendRect.left() - spacing - reveal.width(), rect.center().y() - reveal.height() / 2,
                          reveal.width(), reveal.height());
  const double left = rect.left() + leadingInset;
  const double width = std::max(0.0, revealRect.left() - spacing - columnTrailing - left);
  // The check mark shares the details' frame, so the wrap width is narrower than the column; it
  // must match the offset used in paint, or the height would be measured for other line breaks.
  const double textW = std::max(0.0, width - checkBox() - checkSpacing);
  const double nameH = QFontMetricsF(nameFont()).height();
  const double detailH = std::max(QFontMetricsF(detailFont()).height(),
                                  QFontMetricsF(detailFont())
                                      .boundingRect(QRectF(0, 0, textW, 1e6), detailFlags,
                                                    wrappableDetails(state_.droppedFile(), locale_))
                                      .height());
  const double top = rect.center().y() - (nameH + lineSpacing + detailH) / 2;
  return {QRectF(left, top, width, nameH), QRectF(left, top + nameH + lineSpacing, width, detailH), revealRect,
          sendRect};
}

void FileReadyContent::paint(QPainter& p, const QRectF& rect) const {
  const Frames f = frames(rect);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(nameFont());
  p.setPen(PageStyle::defaultText());
  // Cut in the middle, so the start of a long name and its extension both stay visible.
  p.drawText(f.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(nameFont()).elidedText(name(), Qt::ElideMiddle, f.name.width()));
  const double box = checkBox();
  SymbolIcons::named(u"checkmark.circle.fill")
      .draw(p, QRectF(f.details.left(), f.details.center().y() - box / 2, box, box), Color::hex(u"#34D399"));
  p.setFont(detailFont());
  p.setPen(Color::hex(u"#7B8089"));
  p.drawText(f.details.adjusted(box + checkSpacing, 0, 0, 0), detailFlags, wrappableDetails(state_.droppedFile(), locale_));
  revealButton().paint(p, f.reveal.topLeft());
  sendButton().paint(p, f.send.topLeft());
  p.restore();
}

std::vector<IslandPage::Control> FileReadyContent::controls(const QRectF& rect) const {
  const Frames f = frames(rect);
  // The actions hold this object's address, so it must stay in place while they can be run.
  return {{QAccessible::Button, PageTexts::Shelf::showInFolder, f.reveal, [this] { showInFolder(); }, {}},
          {QAccessible::Button, PageTexts::Shelf::sendByEmail, f.send, [this] { sendByEmail(); }, {}}};
}

QString FileReadyContent::toolTip(const QRectF& rect, QPointF at) const {
  return frames(rect).name.contains(at) ? name() : QString();
}

void FileReadyContent::showInFolder() const {
  if (const auto& file = state_.droppedFile(); file && reveal_) reveal_(file->url);
}

void FileReadyContent::sendByEmail() const {
  // The view is switched first, so onDone_ already finds the mail page set.
  state_.view.set(IslandView::mail);
  if (onDone_) onDone_();
}
