/*
 * Wraps the teleprompter widget as an island page and keeps it in step with the model: a change to
 * any of six model values triggers one full refresh of the widget.
 */
#include "TeleprompterIslandView.h"

#include "PageStyle.h"
#include "TeleprompterModel.h"
#include "TeleprompterPageWidget.h"

const QColor& PrompterPalette::background() { return PageStyle::cardFill(); }
const QColor& PrompterPalette::primary() { return PageStyle::defaultText(); }
const QColor& PrompterPalette::secondary() { return PageStyle::rowIcon(); }

TeleprompterIslandView::TeleprompterIslandView(TeleprompterModel& model)
    : widget_(std::make_unique<TeleprompterPageWidget>(model)) {
  TeleprompterPageWidget* page = widget_.get();
  // Captures the bare widget pointer; subscriptions_ is declared after widget_, so it is destroyed
  // before the widget.
  auto refresh = [page](const auto&) { page->refresh(); };
  subscriptions_.push_back(model.script().subscribeToChanges(refresh));
  subscriptions_.push_back(model.fontSize().subscribeToChanges(refresh));
  subscriptions_.push_back(model.speed().subscribeToChanges(refresh));
  subscriptions_.push_back(model.isEditing.subscribeToChanges(refresh));
  subscriptions_.push_back(model.isPlaying.subscribeToChanges(refresh));
  subscriptions_.push_back(model.shortcutNotice.subscribeToChanges(refresh));
}

TeleprompterIslandView::~TeleprompterIslandView() = default;

QWidget* TeleprompterIslandView::widget() { return widget_.get(); }

void TeleprompterIslandView::setActive(bool active) { widget_->setActive(active); }

void TeleprompterIslandView::layout() {
  // Compares whole-pixel sizes, so a fractional change that rounds to the same size leaves the
  // widget alone.
  if (widget_->size() != size().toSize()) widget_->resize(size().toSize());
}
