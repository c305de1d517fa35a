/*
 * Draws the content over a card without a wash. Drawing, tooltips and clicks all pass the same
 * frame to the content, so they agree on where things lie.
 */
#include "ChooseView.h"

#include "CardBackground.h"

ChooseView::ChooseView(AppState& state, std::function<void(const QUrl&)> reveal, QLocale locale)
    : content_(state, std::move(reveal), [] {}, std::move(locale)) {
  subscription_ = state.droppedFile.subscribeToChanges([this](const auto&) { changed(); });
}

void ChooseView::paint(QPainter& p, double) {
  CardBackground().paint(p, frame());
  content_.paint(p, frame());
}

std::vector<IslandPage::Control> ChooseView::controls() const { return content_.controls(frame()); }

bool ChooseView::takesPress(QPointF at) const { return ControlClicks::at(controls(), at).has_value(); }

// Press and release each build the control list anew, so each is tested against the controls of
// its own moment.
bool ChooseView::press(QPointF at, double) { return clicks_.press(controls(), at); }

void ChooseView::release(QPointF at, double) { clicks_.release(controls(), at); }

QString ChooseView::toolTipAt(QPointF at) const {
  return plainToolTip(content_.toolTip(frame(), at));
}
