#pragma once
// The mascot's view. For now a still placeholder robot head, so that a person
// looking at the island can tell where the mascot sits.

#include <QWidget>

class BotCanvasView : public QWidget {
  Q_OBJECT
 public:
  explicit BotCanvasView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
