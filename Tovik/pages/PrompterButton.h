#pragma once
// The small symbol button of the teleprompter's control row: a symbol at 12
// points in a 28 by 28 frame, the whole of which takes clicks; its label is
// its accessible name and its tooltip.

#include <QAbstractButton>
#include <QColor>

class PrompterButton : public QAbstractButton {
 public:
  static constexpr int side = 28;

  explicit PrompterButton(QWidget* parent = nullptr);

  void setLook(const QString& icon, const QString& label, const QColor& color);
  const QString& icon() const { return icon_; }

  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  QColor color_;
};
