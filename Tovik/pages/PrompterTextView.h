#pragma once
// The teleprompter's script view: a plain-text editor (pasted rich text
// arrives plain, a script is never read as HTML) without scroll bars, which
// tells its coordinator when its visible size changes, when the wheel turns
// (before it scrolls) and when it is shown in a window.

#include <QTextEdit>
#include <functional>

class PrompterTextView : public QTextEdit {
 public:
  // Space between the text and the view's edges, in points.
  static constexpr double insetX = 12;
  static constexpr double insetY = 8;

  explicit PrompterTextView(QWidget* parent = nullptr);

  std::function<void()> onResize;
  std::function<void()> onManualScroll;
  std::function<void()> onWindowChange;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  QSize lastSize_;
};
