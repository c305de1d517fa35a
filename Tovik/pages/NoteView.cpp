/*
 * Shows the state's note message as one line, first at construction and then at each change the
 * subscription reports; no message gives an empty line.
 */
#include "NoteView.h"

#include "AppState.h"
#include "PageStyle.h"

NoteView::NoteView(AppState& state) : TextCardPage(std::nullopt, Layout{leadingInset, 0, 4}) {
  show(state.noteMessage());
  subscription_ = state.noteMessage.subscribeToChanges([this](const std::optional<QString>& m) { show(m); });
}

void NoteView::show(const std::optional<QString>& message) {
  setLines({{message.value_or(QString()), PageStyle::font(15, QFont::DemiBold), PageStyle::defaultText()}});
}
