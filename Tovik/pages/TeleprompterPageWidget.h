#pragma once
// The widgets of the teleprompter page (see TeleprompterIslandView): the
// script view with its placeholder and bottom fade, and the control row.
// `refresh` shows the model's current state.

#include <QWidget>
#include <memory>

class PrompterButton;
class PrompterCoordinator;
class PrompterTextView;
class QLabel;
class QSlider;
class TeleprompterModel;

class TeleprompterPageWidget : public QWidget {
 public:
  explicit TeleprompterPageWidget(TeleprompterModel& model);
  ~TeleprompterPageWidget() override;

  void setActive(bool active);
  void refresh();

  PrompterTextView* textView() const { return text_; }
  PrompterCoordinator& coordinator() const { return *coordinator_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeControls();
  void layOutControls();
  void refreshControls();

  TeleprompterModel& model_;
  bool active_ = false;
  std::unique_ptr<PrompterCoordinator> coordinator_;
  PrompterTextView* text_;
  QLabel* placeholder_;
  QWidget* fade_;
  PrompterButton* play_;
  PrompterButton* restart_;
  QWidget* divider_;
  QWidget* speedSymbol_;
  QSlider* speed_;
  PrompterButton* smaller_;
  PrompterButton* larger_;
  PrompterButton* edit_;
  QWidget* info_;
};
