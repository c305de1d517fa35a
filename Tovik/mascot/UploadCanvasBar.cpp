// The saving bar of the drop animation: the file's name, the status or the
// check mark at its right end, the track, the fill and a speed streak.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "BotDrawing.h"
#include "Color.h"
#include "UploadCanvasView.h"
#include "UploadSequenceEngine.h"
#include "UploadTexts.h"

namespace {

// The bar ends at 36 + 448 = 484, where the status text ends too; the check mark, centred at 476
// with radius 8, reaches the same edge.
constexpr double barLeft = 36, barWidth = 448, barTop = 108, barHeight = 4;
constexpr double labelY = 86, statusRight = 484;
constexpr QPointF checkCentre{476, 86};
constexpr int longestName = 60, shortestName = 4;

QFont nameFont() { return BotDrawing::uiFont(12.5, QFont::Medium); }

}  // namespace

// Keeps about twice as much of the start as of the end, with the ellipsis counted in m: for m = 10
// the tail is 3 and the head 6, making 10 characters. Names of up to three characters are never
// cut.
QString UploadCanvasView::middleCut(const QString& name, int m) {
  // Characters, not UTF-16 units: a cut never splits a character in two.
  const QList<uint> chars = name.toUcs4();
  const qsizetype n = chars.size();
  if (n <= 3 || n <= m) return name;
  const int tail = m / 3;
  const int head = std::max(0, m - tail - 1);
  const QList<uint> first = chars.first(head), last = chars.last(tail);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(first.constData()), first.size()) + QChar(0x2026) +
         QString::fromUcs4(reinterpret_cast<const char32_t*>(last.constData()), last.size());
}

// Starts from at most 60 characters and drops one at a time until the label fits. It stops at four
// characters even if those are still too wide, and names under five characters are returned whole.
QString UploadCanvasView::barName(const QString& name, const QFontMetricsF& metrics) {
  const int count = int(name.toUcs4().size());
  int m = std::min(count, longestName);
  QString label = middleCut(name, m);
  if (count < 5) return label;
  while (m > shortestName && metrics.horizontalAdvance(label) > nameMaxWidth) label = middleCut(name, --m);
  return label;
}

void UploadCanvasView::drawProgressBar(QPainter& p, const USFrame& f, const UploadCanvasInputs& in) {
  p.save();
  p.setOpacity(p.opacity() * std::max(f.barAlpha, 0.001));
  drawBarName(p, in);
  drawBarEnd(p, f, in);
  drawBarTrack(p, f);
  const double end = barLeft + barWidth * f.progress;
  // The fill waits until it is more than one point wide; at half progress it ends at 36 + 224 =
  // 260.
  if (end > barLeft + 1) {
    const double flash = f.flash;
    // Blends from near white to the check mark's green: a flash of 1 gives 0.204, 0.827, 0.6,
    // which is #34D399.
    const QColor fill = QColor::fromRgbF(float(0.961 - 0.757 * flash), float(0.965 - 0.138 * flash),
                                         float(0.973 - 0.373 * flash));
    p.fillPath(BotDrawing::continuousRect(QRectF(barLeft, barTop, end - barLeft, barHeight), 2), fill);
  }
  if (f.progress > 0.01 && f.progress < 1) drawStreak(p, f, end);
  p.restore();
}

void UploadCanvasView::drawBarName(QPainter& p, const UploadCanvasInputs& in) {
  const QString name = in.droppedFile ? in.droppedFileName : in.importName.value_or(UploadTexts::someFile);
  // The empty-text test makes the first frame lay the text out even when the name equals the
  // initial shownName_.
  if (name != shownName_ || nameText_.text().isEmpty()) {
    // Measured once per name, not per frame.
    shownName_ = name;
    nameText_.setText(barName(name, QFontMetricsF(nameFont())));
    // A file name may look like markup; plain text shows it literally. Set before prepare, which
    // lays the text out.
    nameText_.setTextFormat(Qt::PlainText);
    nameText_.prepare(QTransform(), nameFont());
  }
  p.setFont(nameFont());
  p.setPen(Color::hex(u"#E6E8EB"));
  p.drawStaticText(QPointF(barLeft, labelY - nameText_.size().height() / 2), nameText_);
}

// The check mark once it pops, else "Saving…" or "Saved".
void UploadCanvasView::drawBarEnd(QPainter& p, const USFrame& f, const UploadCanvasInputs& in) {
  if (f.check > 0) {
    p.save();
    // Moved first and scaled second, so that the mark grows around its own centre.
    p.translate(checkCentre);
    p.scale(f.check, f.check);
    p.setPen(Qt::NoPen);
    p.setBrush(Color::hex(u"#34D399"));
    p.drawEllipse(QPointF(0, 0), 8, 8);
    QPainterPath tick;
    tick.moveTo(-3.6, 0.2);
    tick.lineTo(-1, 2.8);
    tick.lineTo(3.8, -2.6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0.027f, 0.075f, 0.055f), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.restore();
    return;
  }
  // Follows the upload itself, not the animated progress that sizes the fill.
  const QStaticText& status = in.uploadProgress >= 1 ? saved_ : saving_;
  p.setFont(BotDrawing::uiFont(12, QFont::Medium));
  p.setPen(Color::hex(u"#7B8089"));
  // Static text is placed by its top left corner, hence the full width off for right alignment and
  // half the height off for centring.
  p.drawStaticText(QPointF(statusRight - status.size().width(), labelY - status.size().height() / 2), status);
}

void UploadCanvasView::drawBarTrack(QPainter& p, const USFrame& f) {
  const double w = f.barReveal * barWidth;
  if (w <= 0) return;
  p.fillPath(BotDrawing::continuousRect(QRectF(barLeft, barTop, w, barHeight), 2), QColor::fromRgbF(1, 1, 1, 0.08f));
}

// A blurred highlight behind the fill's end, longer the faster it moves.
void UploadCanvasView::drawStreak(QPainter& p, const USFrame& f, double end) {
  auto pc = [&](double u) { return UploadSequenceEngine::progressAt(u, f.uploadDuration); };
  // The progress gained over the next 0.01 of time gives the speed: 0 yields the minimum of 8
  // points, 0.5 yields 28, and from 0.65 on the length stays at 34.
  double L = std::clamp((pc(f.t + 0.01) - pc(f.t)) / 0.01 * 40 + 8, 8.0, 34.0);
  // Whole half points, so that the blurred image repeats from frame to frame.
  L = std::round(L * 2) / 2;
  QLinearGradient g(0, 0, L, 0);
  g.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0));
  g.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.45f));
  p.save();
  // The highlight's right end sits on the fill's end; 8 points high from 106, it is centred on the
  // bar's middle at 110.
  p.translate(end - L, 106);
  BotDrawing::fillBlurred(p, BotDrawing::continuousRect(QRectF(0, 0, L, 8), 4), QBrush(g), 3);
  p.restore();
}
