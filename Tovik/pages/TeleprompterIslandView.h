#pragma once
// The teleprompter's page: the script in large light text on a near-black
// card, scrolled by the teleprompter model, with one row of controls below
// (play or pause, restart, speed, text size, edit, sharing information).
// A widget page: its editor is a real text field that takes the keyboard.
// `setActive` says whether the island is open on this page; only then is the
// script editable. No mascot, and the island does not close on leave.

#include <QColor>
#include <memory>
#include <vector>

#include "IslandPage.h"
#include "Published.h"

class TeleprompterModel;
class TeleprompterPageWidget;

// The page's three colours.
namespace PrompterPalette {
const QColor& background();  // the card and the bottom fade
const QColor& primary();     // the play button, the edit button while editing
const QColor& secondary();   // the placeholder, the control row
}  // namespace PrompterPalette

class TeleprompterIslandView : public IslandPage {
 public:
  static constexpr double cornerRadius = 14;
  static constexpr double controlRowHeight = 28;
  static constexpr double fadeHeight = 8;

  explicit TeleprompterIslandView(TeleprompterModel& model);
  ~TeleprompterIslandView() override;

  QWidget* widget() override;
  void setActive(bool active) override;

 protected:
  void layout() override;

 private:
  std::unique_ptr<TeleprompterPageWidget> widget_;
  std::vector<Subscription> subscriptions_;
};
