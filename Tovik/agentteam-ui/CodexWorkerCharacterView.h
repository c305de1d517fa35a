#pragma once
// A worker's robot as a widget (the team page's rows): it asks the team's
// frame clock for frames only while it animates, and keeps the last frame,
// redrawn still, once it stops.

#include <QWidget>

#include "CodexFrameClock.h"
#include "CodexWorkerCharacter.h"
#include "Published.h"

class CodexWorkerCharacterView : public QWidget {
 public:
  struct Services {
    CodexFrameClock* clock = nullptr;
    const Published<bool>* reduceMotion = nullptr;
    BotEngine::Services engine = BotEngine::Services::standard();

    // The app's clock and the desktop's reduce-motion setting.
    static Services standard();
  };

  explicit CodexWorkerCharacterView(Services services, QWidget* parent = nullptr);

  void setWorker(const CodexWorker& worker, bool active);
  bool isAnimating() const { return animating_; }
  CodexWorkerCharacter& character() { return character_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  Services services_;
  CodexWorkerCharacter character_;
  CodexWorker worker_;
  bool active_ = false;
  bool animating_ = false;
  Subscription frames_;
  Subscription reduceMotion_;
};
