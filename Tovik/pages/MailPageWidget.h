#pragma once
// The widgets of the mail page (see MailView): a header naming the file, the
// To and Subject rows, the message field, and a footer with the status line,
// "Cancel" and "Send", on the plain card. The send button is dimmed while
// the address is not valid and still takes clicks.

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>
#include <functional>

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

  QLineEdit* to() const { return to_; }
  QLineEdit* subject() const { return subject_; }
  QPlainTextEdit* message() const { return message_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* sendButton() const { return send_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut();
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
};
