#pragma once
// Keeps the teleprompter's text view and its model in step. The model owns
// the scroll position: the view follows every position the model sends, and
// the coordinator's own scrolling and layout are guarded (`applyingOffset_`)
// so they never come back as the user's. A move of more than half a point
// made by the user (wheel, keys, a selection drag) becomes the model's
// `seek`, which pauses reading; the wheel pauses before it scrolls. Every new
// text, size, edit or resize lays the text out, reports the heights to the
// model and puts the (possibly lowered) position back.
//
// The text is replaced only when the script or the size differ from what
// the view last showed, so typing is never replaced under the cursor. The
// editor takes the keyboard focus once per editing period on an active page.

#include <QObject>
#include <QPointer>
#include <QString>

class PrompterTextView;
class TeleprompterModel;

class PrompterCoordinator : public QObject {
 public:
  explicit PrompterCoordinator(TeleprompterModel& model);

  void attach(PrompterTextView* view);
  void update(const QString& script, double fontSize, bool isEditing, bool isActive);
  void layoutText();

  // Content height of the last layout, in points.
  double contentHeight() const { return contentHeight_; }

 private:
  void replaceText(const QString& script, double fontSize);
  void scrollToModel();
  void focusEditorIfNeeded();
  void textChanged();
  void boundsChanged();

  TeleprompterModel& model_;
  QPointer<PrompterTextView> view_;
  QString script_;
  double fontSize_ = 0;
  bool applyingOffset_ = false;
  bool wasEditing_ = false;
  bool isActive_ = false;
  double contentHeight_ = 0;
};
