#pragma once
// Presents the teleprompter in the island. The shell asks it to present (menu
// entry, "tovik.openTeleprompter") and tells it whether the island shows the
// teleprompter page; the island itself opens and closes through the two
// callbacks. The hide hot key comes with the teleprompter's scrolling.

#include <functional>

class TeleprompterModel;

class TeleprompterController {
 public:
  explicit TeleprompterController(TeleprompterModel& model);
  TeleprompterController(const TeleprompterController&) = delete;
  TeleprompterController& operator=(const TeleprompterController&) = delete;

  std::function<void()> onPresent;
  std::function<void()> onHide;

  // Opens the teleprompter: editing first when there is nothing to read.
  void present();
  // Follows the island: presented exactly while it shows the teleprompter.
  void setPresented(bool presented);

  bool isPresented() const { return presented_; }

 private:
  TeleprompterModel& model_;
  bool presented_ = false;
};
