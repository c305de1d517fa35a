#include "UploadCanvasView.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "BotDrawing.h"
#include "Color.h"
#include "DevicePixels.h"
#include "PaintCache.h"
#include "RasterFills.h"
#include "UploadSequenceEngine.h"
#include "UploadTexts.h"

namespace {

const QRectF canvasRect(0, 0, UploadCanvasView::width, UploadCanvasView::height);
const QRectF cardRect(10, 42, 500, 108);
constexpr double cardRadius = 20;
// The green wash: a radial gradient, clear from its radius on.
constexpr QPointF washCentre{260, 150};
constexpr double washRadius = 162;
const QRectF washRect = cardRect.intersected(QRectF(washCentre.x() - washRadius, washCentre.y() - washRadius,
                                                    2 * washRadius, 2 * washRadius));
constexpr QPointF titleAt{106, 88}, detailAt{106, 105};
constexpr double iconSize = 64;

QStaticText prepared(const QString& text, const QFont& font) {
  QStaticText t(text);
  t.setTextFormat(Qt::PlainText);
  t.prepare(QTransform(), font);
  return t;
}

// Draws `image`, made at the device's pixel ratio, over `area`: pixel for
// pixel where the painter only moves it by whole pixels, which the raster
// engine copies without scaling.
void drawKept(QPainter& p, const QRectF& area, const QImage& image) {
  const QTransform t = p.deviceTransform();
  const QPointF at = t.map(area.topLeft());
  const QPoint pixel = at.toPoint();
  if (plainPixelRatio(t) == image.devicePixelRatio() && std::abs(at.x() - pixel.x()) < 1e-6 &&
      std::abs(at.y() - pixel.y()) < 1e-6)
    drawOnDevicePixels(p, image, pixel);
  else
    p.drawImage(area, image);
}

// Draws the border of `image` (made as drawKept's) over `area`: its corners,
// `corner` points square, and strips `edge` points wide along its sides
// between them; the inside, which shows nothing, is left alone.
void drawKeptBorder(QPainter& p, const QRectF& area, const QImage& image, double corner, double edge) {
  const QTransform t = p.deviceTransform();
  const QPointF at = t.map(area.topLeft());
  const QPoint pixel = at.toPoint();
  const double ratio = image.devicePixelRatio();
  if (plainPixelRatio(t) != ratio || std::abs(at.x() - pixel.x()) > 1e-6 || std::abs(at.y() - pixel.y()) > 1e-6) {
    drawKept(p, area, image);
    return;
  }
  const int w = image.width(), h = image.height();
  const int c = std::min({int(std::ceil(corner * ratio)), w / 2, h / 2});
  const int e = std::min(int(std::ceil(edge * ratio)), c);
  const QRect pieces[] = {
      {0, 0, c, c},         {w - c, 0, c, c},         {0, h - c, c, c},     {w - c, h - c, c, c},  // corners
      {c, 0, w - 2 * c, e}, {c, h - e, w - 2 * c, e}, {0, c, e, h - 2 * c}, {w - e, c, e, h - 2 * c},
  };
  p.save();
  useDevicePixels(p);
  for (const QRect& piece : pieces)
    if (!piece.isEmpty()) p.drawImage(QRectF(pixel + piece.topLeft(), piece.size()), image, piece);
  p.restore();
}

QColor hex(QStringView text, double opacity = 1) {
  QColor c = Color::hex(text);
  c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

}  // namespace

UploadCanvasView::UploadCanvasView(UploadSequenceEngine& engine, BotEngine::Services mascot)
    : engine_(engine),
      tovik_(std::make_unique<BotEngine>(std::move(mascot))),
      title_(prepared(UploadTexts::title, BotDrawing::uiFont(13, QFont::DemiBold))),
      titleTargeted_(prepared(UploadTexts::titleTargeted, BotDrawing::uiFont(13, QFont::DemiBold))),
      detail_(prepared(UploadTexts::detail, BotDrawing::uiFont(11.5))),
      saving_(prepared(UploadTexts::savingTrailer, BotDrawing::uiFont(12, QFont::Medium))),
      saved_(prepared(UploadTexts::saved, BotDrawing::uiFont(12, QFont::Medium))) {
  tovik_->bodyColor = Color::hex(u"#F5F6F8");
}

UploadCanvasView::UploadCanvasView() : UploadCanvasView(UploadSequenceEngine::shared()) {}

UploadCanvasView::~UploadCanvasView() = default;

void UploadCanvasView::paint(QPainter& p, const QRectF& frame, const UploadCanvasInputs& in) {
  followFile(in);
  last_ = engine_.frameAt(engine_.now());
  stepTovik(last_);
  p.save();
  p.translate(frame.topLeft());
  // The mascot and the file are made of fills large enough for Qt to hand
  // their rows to the fill thread, one by one, and wait: they are painted
  // there in one hand-off while this thread draws what lies beneath them.
  const QRectF moving = (tovikCanvas(last_) | UploadFileGlyph::bounds(last_)) & canvasRect;
  RasterFills::LayerJob above(p, moving, moving, 1, layer_, [this](QPainter& layer) {
    drawTovik(layer, last_);
    if (last_.fileVisible) file_.paint(layer, last_, icon_);
  });
  drawBeneath(p, last_, in);
  above.finish(p);
  drawFileCard(p, last_, in);
  p.restore();
}

void UploadCanvasView::followFile(const UploadCanvasInputs& in) {
  // A cleared file keeps the last icon.
  if (!in.droppedFile || in.droppedFile == iconFile_) return;
  iconFile_ = in.droppedFile;
  icon_ = fileIcon(*in.droppedFile);
}

QImage UploadCanvasView::fileIcon(const QUrl& file) {
  if (!file.isLocalFile()) return {};
  const QIcon icon = QFileIconProvider().icon(QFileInfo(file.toLocalFile()));
  return icon.pixmap(QSize(iconSize, iconSize), 2.0).toImage();
}

// Back to front, beneath the mascot and the file.
void UploadCanvasView::drawBeneath(QPainter& p, const USFrame& f, const UploadCanvasInputs& in) {
  drawCard(p, f);
  if (f.zoneAlpha > 0) drawZone(p, f);
  if (f.barAlpha > 0 || f.barReveal > 0) drawProgressBar(p, f, in);
}

void UploadCanvasView::drawCard(QPainter& p, const USFrame& f) {
  const double dpr = pixelRatioOf(p);
  if (backdrop_.isNull() || backdrop_.devicePixelRatio() != dpr) {
    // Opaque, so it is copied rather than blended.
    backdrop_ = QImage((canvasRect.size() * dpr).toSize(), QImage::Format_RGB32);
    backdrop_.setDevicePixelRatio(dpr);
    backdrop_.fill(Qt::black);
    QPainter bp(&backdrop_);
    bp.setRenderHint(QPainter::Antialiasing);
    bp.fillPath(BotDrawing::continuousRect(cardRect, cardRadius), hex(u"#050506"));
    wash_ = cardWash(dpr);
    zoneEdge_ = zoneEdge(dpr, QColor::fromRgbF(1, 1, 1, 0.12f));
    zoneEdgeOver_ = zoneEdge(dpr, hex(u"#34D399", 0.7));
  }
  drawKept(p, canvasRect, backdrop_);
  if (f.greenWash <= 0) return;
  // The wash's colours all scale with its strength: the kept picture faded.
  p.save();
  p.setOpacity(p.opacity() * std::min(f.greenWash, 1.0));
  drawKept(p, washRect, wash_);
  p.restore();
}

// The card's outline filled with the radial wash at full strength; filling
// the outline is the clip without its cost.
QImage UploadCanvasView::cardWash(double dpr) {
  QImage image = picture(washRect.size(), dpr);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-washRect.topLeft());
  QRadialGradient wash(washCentre, washRadius);
  const QColor green = QColor::fromRgbF(0.157f, 0.831f, 0.51f);
  auto at = [&](double opacity) {
    QColor c = green;
    c.setAlphaF(float(opacity));
    return c;
  };
  wash.setColorAt(0, at(0.45));
  wash.setColorAt(0.55, at(0.15));
  wash.setColorAt(1, at(0));
  p.fillPath(BotDrawing::continuousRect(cardRect, cardRadius), wash);
  return image;
}

void UploadCanvasView::drawZone(QPainter& p, const USFrame& f) {
  p.save();
  p.setOpacity(p.opacity() * f.zoneAlpha);
  // A line along the card's outline: its rounded corners and straight sides.
  drawKeptBorder(p, cardRect, f.zoneOver ? zoneEdgeOver_ : zoneEdge_, cardRadius + 1, 2);
  p.restore();
  if (f.textAlpha > 0) drawDropText(p, f);
}

// The zone's edge around the card in `colour`, on a picture of the card's size.
QImage UploadCanvasView::zoneEdge(double dpr, const QColor& colour) {
  QImage image = picture(cardRect.size(), dpr);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-cardRect.topLeft());
  p.setPen(QPen(colour, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(BotDrawing::continuousRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius - 0.5));
  return image;
}

QImage UploadCanvasView::picture(const QSizeF& size, double dpr) {
  QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  return image;
}

void UploadCanvasView::drawDropText(QPainter& p, const USFrame& f) {
  p.save();
  p.setOpacity(p.opacity() * f.textAlpha);
  // Kept as pictures: drawn glyph by glyph they would cost more than the card.
  const auto line = [&](const QStaticText& text, QPointF leftMiddle, const QFont& font, const QColor& colour,
                        const QString& key) {
    const QPointF at = leftMiddle - QPointF(0, text.size().height() / 2);
    dropTexts_.paint(p, QRectF(at, text.size()), key, [&](QPainter& layer) {
      layer.setFont(font);
      layer.setPen(colour);
      layer.drawStaticText(at, text);
    });
  };
  const QFont titleFont = BotDrawing::uiFont(13, QFont::DemiBold);
  if (f.zoneOver) line(titleTargeted_, titleAt, titleFont, hex(u"#34D399"), QStringLiteral("targeted"));
  else line(title_, titleAt, titleFont, hex(u"#E6E8EB"), QStringLiteral("title"));
  line(detail_, detailAt, BotDrawing::uiFont(11.5), hex(u"#7B8089"), QStringLiteral("detail"));
  p.restore();
}

void UploadCanvasView::stepTovik(const USFrame& f) {
  BotEngine& e = *tovik_;
  const double now = e.now();
  e.lookX = f.lookX;
  e.lookY = f.lookY;
  e.update(std::min(now - e.lastTime, 0.05));
  e.morph = f.morph;
  e.slotH = f.mouth;
  e.sx = f.sx;
  e.sy = f.sy;
  e.tilt = f.tilt;
  e.oy = 0;
  switch (f.eye) {
    case USEyeShape::pill: e.eyeOverride.reset(); break;
    case USEyeShape::cup: e.eyeOverride = EyeShape::cup; break;
    case USEyeShape::content: e.eyeOverride = EyeShape::happy; break;
  }
  e.eyeOverrideUntil = now + 0.1;
}

QRectF UploadCanvasView::tovikCanvas(const USFrame& f) {
  const double r = f.d * 0.5 / 1.04;
  const double s = std::max(r / 0.3, 0.0);
  return {f.x - s / 2, f.y + f.hop - s / 2 - 0.06 * r, s, s};
}

void UploadCanvasView::drawTovik(QPainter& p, const USFrame& f) const {
  const QRectF canvas = tovikCanvas(f);
  if (canvas.isEmpty()) return;
  p.save();
  p.translate(canvas.topLeft());
  tovik_->draw(p, canvas.size());
  p.restore();
}

bool UploadCanvasView::showsFileCard(const USFrame& f, const UploadCanvasInputs& in) {
  return f.chooseAlpha > 0 && in.importCount == 1 && in.droppedFile.has_value();
}

QRectF UploadCanvasView::fileCardFrame(const USFrame& f) {
  constexpr double w = 500, h = 108;
  const QPointF centre(260, 96 + 4 * (1 - f.chooseAlpha));  // slides up as it fades in
  return {centre.x() - w / 2, centre.y() - h / 2, w, h};
}

void UploadCanvasView::drawFileCard(QPainter& p, const USFrame& f, const UploadCanvasInputs& in) {
  if (!paintFileCard || !showsFileCard(f, in)) return;
  p.save();
  paintFileCard(p, fileCardFrame(f), f.chooseAlpha);
  p.restore();
}

void UploadCanvasView::fileCardDone() { engine_.finishChoosing(); }
