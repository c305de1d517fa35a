#pragma once
// The texts a drawing puts on the page, as QPainter hands them to the paint
// engine, each run of glyphs as one string: a text the drawing cut short
// shows up with its ellipsis. The device measures like an image of the same
// size and pixel ratio, so the layout is the one the screen gets. Drawings
// kept as pictures (PaintCache) are drawn once into an image of their own
// and do not pass here.

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextItem>

// What was drawn.
struct TextsDrawn {
  QStringList texts;
  // Every text drawn, without white space (also no-break spaces): a text
  // wrapped over lines reads as the whole of it.
  static QString withoutSpaces(QString text) { return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]"))); }
  QString joined() const { return withoutSpaces(texts.join(QString())); }
  bool showsWhole(const QString& text) const { return joined().contains(withoutSpaces(text)); }
  bool anyElided() const {
    for (const QString& t : texts)
      if (t.contains(QChar(0x2026))) return true;
    return false;
  }
};

class DrawnTexts : public QPaintDevice {
 public:
  DrawnTexts(QSize size, double dpr) : like_((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied) {
    like_.setDevicePixelRatio(dpr);
  }
  ~DrawnTexts() override = default;

  QPaintEngine* paintEngine() const override { return &engine_; }
  TextsDrawn drawn() const { return {engine_.texts}; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return like_.width();
      case PdmHeight: return like_.height();
      case PdmWidthMM: return like_.widthMM();
      case PdmHeightMM: return like_.heightMM();
      case PdmNumColors: return like_.colorCount();
      case PdmDepth: return like_.depth();
      case PdmDpiX: return like_.logicalDpiX();
      case PdmDpiY: return like_.logicalDpiY();
      case PdmPhysicalDpiX: return like_.physicalDpiX();
      case PdmPhysicalDpiY: return like_.physicalDpiY();
      case PdmDevicePixelRatio: return static_cast<int>(like_.devicePixelRatio());
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(like_.devicePixelRatio() * QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
  };
  QImage like_;
  mutable Engine engine_;
};

// The texts `draw` puts on a device of `size` at `dpr`.
template <typename Draw>
inline TextsDrawn drawnTexts(QSizeF size, double dpr, Draw draw) {
  DrawnTexts device(size.toSize(), dpr);
  {
    QPainter p(&device);
    draw(p);
  }
  return device.drawn();
}
