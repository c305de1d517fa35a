/*
 * Draws the dragged file whole under the pointer or, once `suck` rises above 0, as bands stretched
 * out of a cached picture, with sparks on top. One Funnel gives the bands' geometry and one
 * visitor the sparks', and both painting and `bounds` use them, so the reported area follows the
 * drawing. The carried page's place and shadow are written out separately in `paintCarried` and
 * `bounds` and have to be changed together.
 */
#include "UploadFileGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "BotDrawing.h"
#include "DevicePixels.h"
#include "UploadCurves.h"

namespace {

using std::numbers::pi;

constexpr double ear = 8;  // the folded corner
constexpr double corner = 2;
const QColor pageColor = QColor::fromRgbF(0.957f, 0.957f, 0.965f);
const QColor earColor = QColor::fromRgbF(0.835f, 0.839f, 0.859f);
const QColor bandColor = QColor::fromRgbF(0.231f, 0.51f, 0.961f);
const QColor sparkColor = QColor::fromRgbF(0.204f, 0.831f, 0.6f);
const QColor shadowColor = QColor::fromRgbF(0, 0, 0, 0.45f);
// A box blur of 4 points on each axis: the soft shadow of radius 8 a page casts.
constexpr double shadowBlur = 4;
// The margin the blur spreads into: 8 points, both at the sides of the cached shadow and around
// the carried page in `bounds`.
constexpr double shadowPad = 2 * shadowBlur;
constexpr QPointF shadowOffset{0, 3};

// The page in `r`, its top right corner cut by a fold of `fold` points.
QPainterPath pagePath(const QRectF& r, double fold) {
  QPainterPath path;
  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + corner, t);
  path.lineTo(rt - fold, t);
  path.lineTo(rt, t + fold);
  path.lineTo(rt, b - corner);
  path.quadTo(rt, b, rt - corner, b);
  path.lineTo(l + corner, b);
  path.quadTo(l, b, l, b - corner);
  path.lineTo(l, t + corner);
  path.quadTo(l, t, l + corner, t);
  path.closeSubpath();
  return path;
}

// The flap's long side is the slanted edge that `pagePath` cuts, so both need the same `fold`.
QPainterPath foldPath(const QRectF& r, double fold) {
  QPainterPath path;
  path.moveTo(r.right() - fold, r.top());
  path.lineTo(r.right() - fold, r.top() + fold);
  path.lineTo(r.right(), r.top() + fold);
  path.closeSubpath();
  return path;
}

// In shares of the page, so it scales with it: on 34 x 42 points the band is 21.76 x 6.72, centred
// across, 24.36 below the top.
QRectF bandRect(const QRectF& r) {
  return {r.left() + 0.18 * r.width(), r.top() + 0.58 * r.height(), 0.64 * r.width(), 0.16 * r.height()};
}

// The page with its fold and label band; `roundBand` rounds the band's corners.
void drawPage(QPainter& p, const QRectF& r, double fold, bool roundBand) {
  p.fillPath(pagePath(r, fold), pageColor);
  p.fillPath(foldPath(r, fold), earColor);
  const QRectF band = bandRect(r);
  if (roundBand) p.fillPath(BotDrawing::roundedRect(band, corner), bandColor);
  else p.fillRect(band, bandColor);
}

void drawFace(QPainter& p, const QRectF& r, double fold, bool roundBand, const QImage& icon) {
  if (!icon.isNull()) p.drawImage(r, icon);
  else drawPage(p, r, fold, roundBand);
}

}  // namespace

void UploadFileGlyph::paint(QPainter& p, const USFrame& f, const QImage& icon) {
  if (f.suck <= 0) paintCarried(p, f, icon);
  else paintSwallowed(p, f, icon);
}

void UploadFileGlyph::paintCarried(QPainter& p, const USFrame& f, const QImage& icon) const {
  // The pointer sits on the page's centre line, 7 points below its top: at (100, 80) the page
  // covers x 83 to 117 and y 73 to 115.
  const QRectF r(f.cursorX - width / 2, f.cursorY - 7, width, height);
  p.save();
  // Multiplied, not set, so that a fade already on the painter still counts.
  p.setOpacity(p.opacity() * 0.92);
  // The shadow is drawn about the origin, so its blurred image is reused
  // wherever the pointer goes.
  p.save();
  p.translate(r.topLeft() + shadowOffset);
  const QRectF atOrigin(0, 0, width, height);
  if (icon.isNull()) BotDrawing::fillBlurred(p, pagePath(atOrigin, ear), shadowColor, shadowBlur);
  else BotDrawing::fillBlurred(p, BotDrawing::roundedRect(atOrigin, corner), shadowColor, shadowBlur);
  p.restore();
  drawFace(p, r, ear, true, icon);
  p.restore();
}

void UploadFileGlyph::paintSwallowed(QPainter& p, const USFrame& f, const QImage& icon) {
  const USMouthRect& m = f.mouthRect;
  const double mouthY = m.y + m.h / 2;
  // With the middle of the mouth at or above the canvas's top nothing of the bands could show; the
  // sparks are drawn all the same.
  if (mouthY > 0) {
    const double dpr = pixelRatioOf(p);
    prepareFace(icon, dpr);
    p.save();
    // Nothing shows below the middle of the mouth.
    p.setClipRect(QRectF(0, 0, 520, mouthY), Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSlices(p, f, shadow_, shadowPad, shadowOffset);
    paintSlices(p, f, face_, 0, {});
    p.restore();
  }
  paintSparks(p, f);
}

// The file's face, and its blurred shadow, as images at the largest size the
// swallow draws them; each band of the funnel is a stretch of these.
void UploadFileGlyph::prepareFace(const QImage& icon, double dpr) {
  // QImage's cache key changes when its pixels are modified, so an altered icon is drawn afresh; 0
  // stands for the drawn page.
  const qint64 key = icon.isNull() ? 0 : icon.cacheKey();
  if (!face_.isNull() && key == faceKey_ && dpr == faceDpr_) return;
  faceKey_ = key;
  faceDpr_ = dpr;
  // 1.08 is the funnel's greatest stretch in height, at the start of the swallow. At a pixel ratio
  // of 2 the face becomes 74 x 91 pixels.
  const double scale = dpr * 1.08;
  face_ = QImage(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
  face_.fill(Qt::transparent);
  {
    QPainter fp(&face_);
    fp.setRenderHint(QPainter::Antialiasing);
    fp.setRenderHint(QPainter::SmoothPixmapTransform);
    fp.scale(scale, scale);
    drawFace(fp, QRectF(0, 0, width, height), ear, false, icon);
  }
  const int pad = int(std::ceil(shadowPad * scale));
  // Padded at the sides only: the shadow must keep the face's number of rows, as the bands pick
  // their stretch of either image by share of height.
  shadow_ = QImage(face_.width() + 2 * pad, face_.height(), QImage::Format_ARGB32_Premultiplied);
  shadow_.fill(Qt::transparent);
  {
    QPainter sp(&shadow_);
    sp.drawImage(pad, 0, face_);
    // Keeps the face's alpha as a stencil and swaps its colours for the shadow's.
    sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    sp.fillRect(shadow_.rect(), shadowColor);
  }
  BotDrawing::boxBlur(shadow_, std::max(1, int(std::lround(shadowBlur * scale))));
}

// Each band shows its own stretch of the file at its own width: from 0.92 at
// the top towards the mouth's width at the bottom as the swallow goes on.
// `image` is the face, or its shadow widened by `pad` points on each side.
void UploadFileGlyph::paintSlices(QPainter& p, const USFrame& f, const QImage& image, double pad,
                                  QPointF offset) const {
  const Funnel funnel(f);
  const double rows = image.height();
  for (int i = 0; i < slices; ++i) {
    const Funnel::Band band = funnel.band(i, pad);
    p.save();
    p.setTransform(funnel.placeOf(i, offset), true);
    p.drawImage(band.rect, image, QRectF(0, band.from * rows, image.width(), band.share * rows));
    p.restore();
  }
}

UploadFileGlyph::Funnel::Funnel(const USFrame& f) {
  const double s = f.suck;
  const USMouthRect& m = f.mouthRect;
  const double c = UploadEase::inOutCubic(s);
  top_ = (f.cursorY - 7) + ((m.y - 2) - (f.cursorY - 7)) * c;
  H_ = height * (1.08 - 0.53 * c);
  E_ = 1 - std::pow(1 - s, 3);
  A_ = 1 - 0.45 * std::pow(s, 3);
  X_ = f.cursorX + (m.x + m.w / 2 - f.cursorX) * E_;
  degrees_ = (1 - std::pow(s, 3)) * 0.1 * std::sin(2 * pi * s) * 180 / pi;
  k_ = 0.22 * m.w / width - 0.92;
}

// Moves first and turns second, so each band tilts about its own top centre while the centres stay
// on one upright line.
QTransform UploadFileGlyph::Funnel::placeOf(int i, QPointF offset) const {
  const double u = double(i) / slices;
  return QTransform().translate(X_ + offset.x(), top_ + u * H_ + offset.y()).rotate(degrees_);
}

UploadFileGlyph::Funnel::Band UploadFileGlyph::Funnel::band(int i, double pad) const {
  const double u = double(i) / slices;
  // `E_` blends from the full width to the funnel's profile and `A_` thins the whole. At `suck` 0
  // every band has width 1; at 1 the top band has 0.92 × 0.55 = 0.506.
  const double w = ((std::pow(u, 1.2) * k_ + 0.92 - 1) * E_ + 1) * A_;
  // The extra 0.6 points overlap the next band so that no seam shows; the second limit stops the
  // last band at the file's end.
  const double tall = std::min(H_ / slices + 0.6, H_ * (1 - u));
  return {QRectF(-(width / 2 + pad) * w, 0, (width + 2 * pad) * w, tall), u, tall / H_};
}

QRectF UploadFileGlyph::bounds(const USFrame& f) {
  if (!f.fileVisible) return {};
  if (f.suck <= 0) {
    // The page and its blurred shadow.
    const QRectF r(f.cursorX - width / 2, f.cursorY - 7, width, height);
    return r | r.translated(shadowOffset).adjusted(-shadowPad, -shadowPad, shadowPad, shadowPad);
  }
  QRectF drawn;
  const USMouthRect& m = f.mouthRect;
  if (const double mouthY = m.y + m.h / 2; mouthY > 0) {
    const Funnel funnel(f);
    QRectF bands;
    for (int i = 0; i < slices; ++i) {
      bands |= funnel.placeOf(i, {}).mapRect(funnel.band(i, 0).rect);
      bands |= funnel.placeOf(i, shadowOffset).mapRect(funnel.band(i, shadowPad).rect);
    }
    // Cuts at the middle of the mouth as the painter's clip does, but not at the canvas's sides.
    drawn = bands & QRectF(bands.left(), bands.top(), bands.width(), mouthY - bands.top());
  }
  forEachSpark(f, [&](QPointF at, double radius, const QColor&) {
    drawn |= QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius);
  });
  return drawn;
}

void UploadFileGlyph::paintSparks(QPainter& p, const USFrame& f) {
  p.save();
  p.setPen(Qt::NoPen);
  forEachSpark(f, [&](QPointF at, double radius, const QColor& color) {
    p.setBrush(color);
    p.drawEllipse(at, radius, radius);
  });
  p.restore();
}

template <typename Visit>
void UploadFileGlyph::forEachSpark(const USFrame& f, Visit&& visit) {
  const USMouthRect& m = f.mouthRect;
  const QPointF target(m.x + m.w / 2, m.y + 0.3 * m.h);
  for (int i = 0; i < 4; ++i) {
    // Spark i sets off at `suck` 0.08 i and travels for 0.7, so the last one arrives at 0.94,
    // before the swallow ends.
    const double C = Easing::clamp01((f.suck - 0.08 * i) / 0.7);
    if (C <= 0 || C >= 1) continue;
    const double a = i * 0.25 * 2 * pi + 0.6;
    // The sparks start a quarter turn apart on a circle of 24 points about the carried page's
    // centre, which is 14 below the pointer.
    const QPointF start(f.cursorX + 24 * std::cos(a), f.cursorY + 14 + 24 * std::sin(a));
    QPointF at = start + (target - start) * std::pow(C, 0.7);
    // Lifts the path into an arc, 6 points high halfway.
    at.ry() -= 6 * std::sin(pi * C);
    QColor color = sparkColor;
    color.setAlphaF(float(1 - C));
    visit(at, (1 - 0.5 * C) * 2.2, color);
  }
}
