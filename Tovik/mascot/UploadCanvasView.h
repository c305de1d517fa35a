#pragma once
// The file-drop animation, 520 x 160 points of the open island: a dark card
// with the drop zone and its texts, the file under the pointer being sucked
// into the mascot's mouth, the mascot (a private engine), the saving bar with
// the file's name, the check mark and a green wash, and at the end the saved
// file's card fading in over it all. The island shows it in place of the drop
// pages while the shared UploadSequenceEngine runs.
//
// Each frame steps the sequence engine to the frame's instant and samples it
// (or draws the idle frame while it is inactive). The island's frame timer
// paces it: 60 frames a second, 30 in power-saving mode, none while nobody
// can see the island. Main thread only.

#include <QImage>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "BotEngine.h"
#include "PaintCache.h"
#include "UploadFileGlyph.h"
#include "UploadFrame.h"

class QFontMetricsF;
class QPainter;
class UploadSequenceEngine;

// What the canvas shows of the import, read from the app's state each frame.
struct UploadCanvasInputs {
  std::optional<QUrl> droppedFile;  // the saved copy, once there is one
  QString droppedFileName;
  std::optional<QString> importName;
  int64_t importCount = 0;
  double uploadProgress = 0;  // 0 … 1
};

class UploadCanvasView {
 public:
  static constexpr double width = 520, height = 160;
  static constexpr double nameMaxWidth = 392;

  explicit UploadCanvasView(UploadSequenceEngine& engine, BotEngine::Services mascot = BotEngine::Services::standard());
  // On the shared sequence engine.
  UploadCanvasView();
  ~UploadCanvasView();
  UploadCanvasView(const UploadCanvasView&) = delete;
  UploadCanvasView& operator=(const UploadCanvasView&) = delete;

  // One displayed frame at the sequence engine's present instant, into the
  // canvas whose top-left is `frame`'s.
  void paint(QPainter& painter, const QRectF& frame, const UploadCanvasInputs& in);
  const USFrame& lastFrame() const { return last_; }

  // The saved file's card, drawn by its owner into `frame` (canvas points)
  // at `opacity` over the animation once the mascot is home again. It shows
  // only for a single file that was saved; it takes the pointer only while
  // more than half shown, and its done action calls `fileCardDone`.
  std::function<void(QPainter& painter, const QRectF& frame, double opacity)> paintFileCard;
  static bool showsFileCard(const USFrame& f, const UploadCanvasInputs& in);
  static QRectF fileCardFrame(const USFrame& f);
  static bool fileCardTakesInput(const USFrame& f) { return f.chooseAlpha > 0.5; }
  void fileCardDone();

  // The file's name cut in the middle to at most m characters ("…" between
  // the first m − m/3 − 1 and the last m/3); names of 3 characters or fewer
  // stay whole.
  static QString middleCut(const QString& name, int m);
  // The name as the bar shows it: at most 60 characters, then shorter until
  // it fits `nameMaxWidth`, never below 4.
  static QString barName(const QString& name, const QFontMetricsF& metrics);
  // The system icon of a file, 64 x 64 points; null when there is none.
  static QImage fileIcon(const QUrl& file);

 private:
  void followFile(const UploadCanvasInputs& in);
  void drawBeneath(QPainter& p, const USFrame& f, const UploadCanvasInputs& in);
  void drawCard(QPainter& p, const USFrame& f);
  void drawZone(QPainter& p, const USFrame& f);
  void drawDropText(QPainter& p, const USFrame& f);
  void drawProgressBar(QPainter& p, const USFrame& f, const UploadCanvasInputs& in);
  void drawBarName(QPainter& p, const UploadCanvasInputs& in);
  void drawBarEnd(QPainter& p, const USFrame& f, const UploadCanvasInputs& in);
  static QImage picture(const QSizeF& size, double dpr);
  static QImage cardWash(double dpr);
  static QImage zoneEdge(double dpr, const QColor& colour);
  static void drawBarTrack(QPainter& p, const USFrame& f);
  static void drawStreak(QPainter& p, const USFrame& f, double end);
  // The mascot's engine steps on this thread; its drawing, which touches no
  // widget, is done on the fill thread, within its canvas.
  void stepTovik(const USFrame& f);
  static QRectF tovikCanvas(const USFrame& f);
  void drawTovik(QPainter& p, const USFrame& f) const;
  void drawFileCard(QPainter& p, const USFrame& f, const UploadCanvasInputs& in);

  UploadSequenceEngine& engine_;
  std::unique_ptr<BotEngine> tovik_;
  UploadFileGlyph file_;
  USFrame last_;
  std::optional<QUrl> iconFile_;
  QImage icon_;
  // The black backdrop with the empty card, the card's green wash at full
  // strength and the zone's two edges, drawn once per pixel ratio; the
  // backdrop is drawn first in every frame.
  QImage backdrop_, wash_, zoneEdge_, zoneEdgeOver_;
  QImage layer_;  // the mascot and the file, painted on the fill thread
  QStaticText title_, titleTargeted_, detail_, saving_, saved_;
  PaintCache dropTexts_{3};  // the two titles and the detail, as drawn
  QString shownName_;
  QStaticText nameText_;
};
