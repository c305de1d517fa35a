#pragma once
// The page of `choose`: the file just saved, on the plain card, with what to
// do with it (FileReadyContent).

#include "ControlClicks.h"
#include "FileReadyContent.h"
#include "IslandPage.h"
#include "Published.h"

class ChooseView : public IslandPage {
 public:
  ChooseView(AppState& state, std::function<void(const QUrl&)> reveal, QLocale locale = QLocale());

  const FileReadyContent& content() const { return content_; }

  void paint(QPainter& painter, double now) override;
  std::vector<Control> controls() const override;
  bool takesPress(QPointF at) const override;
  bool press(QPointF at, double now) override;
  void release(QPointF at, double now) override;
  QString toolTipAt(QPointF at) const override;

 private:
  QRectF frame() const { return {QPointF(0, 0), size()}; }

  FileReadyContent content_;
  ControlClicks clicks_;
  Subscription subscription_;
};
