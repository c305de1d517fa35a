#pragma once
// The page of `note`: the confirmation text of the last successful send
// (AppState::noteMessage), on the plain card, clear of the mascot. The text
// names a recipient, so it is drawn as plain text, never as markup. Nothing
// clears it; the next send replaces it.

#include "Published.h"
#include "TextCardPage.h"

class AppState;

class NoteView : public TextCardPage {
 public:
  static constexpr double leadingInset = 98;

  explicit NoteView(AppState& state);

 private:
  void show(const std::optional<QString>& message);

  Subscription subscription_;
};
