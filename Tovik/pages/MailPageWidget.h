#pragma once
// The widgets of the mail page (see MailView): a header naming the file, the
// To and Subject rows, the message field, and a footer with the status line,
// "Cancel" and "Send". The plain card they lie on is drawn under them by the
// island (paintCard), so that the island's mascot, left of the rows, sits on
// it. The send button is dimmed while the address is not valid and still
// takes clicks.

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>
#include <QKeyEvent>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

class MailPageWidget : public QWidget {
 public:
  MailPageWidget();

  // The header: the file's name (or "New email"), its size, and whether a
  // file is shown (with its icon).
  void setHeader(const QString& name, const QString& details, const QUrl& file);
  void setStatus(const QString& text);
  QString status() const;
  void setSendEnabledLook(bool valid);
  // Empties the three fields and forgets keys typed for them.
  void clearFields();
  // Fills Subject for the person, its text shown from the start.
  void fillSubject(const QString& text);
  // Gives the To field the keyboard, at once when the form is on screen,
  // else as soon as it shows.
  void focusTo();
  // A key typed into the island while the form does not have the keyboard
  // (the island lays it over the page only once the page has come in):
  // held until To has the keyboard, then played through the form as if
  // typed then. True when the form took it.
  bool takeKey(const QKeyEvent& key);
  // The card under the form.
  static void paintCard(QPainter& painter, const QRectF& rect);

  QLineEdit* to() const { return to_; }
  QLineEdit* subject() const { return subject_; }
  QPlainTextEdit* message() const { return message_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* sendButton() const { return send_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut();
  void typeHeldKeys();
  void paintHeader(QPainter& p) const;
  void paintHeaderRow(QPainter& p, const QRectF& header) const;
  void paintDividers(QPainter& p) const;

  QString name_, details_;
  QUrl file_;
  QLineEdit* to_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
  QLabel* status_;
  QAbstractButton* cancel_;
  QAbstractButton* send_;
  QLabel* toLabel_;
  QLabel* subjectLabel_;
  double dividerY_[2] = {0, 0};
  bool focusGiven_ = false;    // focusTo ran since the fields were cleared
  bool focusPending_ = false;  // To is still to take the keyboard
  std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
};
