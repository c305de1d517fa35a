#include "QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QtPasteboard::QtPasteboard() : clipboard_(QGuiApplication::clipboard()) {
  connect(clipboard_, &QClipboard::dataChanged, this, [this] {
    ++changeCount_;
    if (onChange) onChange();
  });
}

const QMimeData* QtPasteboard::contents() const { return clipboard_->mimeData(QClipboard::Clipboard); }

QSet<QString> QtPasteboard::types() {
  const QMimeData* mime = contents();
  if (!mime) return {};
  const QStringList formats = mime->formats();
  return {formats.begin(), formats.end()};
}

std::optional<QString> QtPasteboard::string() {
  const QMimeData* mime = contents();
  // Qt would also give a file copy's locations as text; only a text the
  // owner offers as such counts.
  if (!mime || !mime->hasFormat(QStringLiteral("text/plain"))) return std::nullopt;
  // An owner that quit while being asked answers with nothing.
  QString text = mime->text();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QByteArray QtPasteboard::data(const QString& type) {
  const QMimeData* mime = contents();
  return mime ? mime->data(type) : QByteArray();
}

void QtPasteboard::setString(const QString& text) {
  auto* mime = new QMimeData;
  mime->setText(text);
  clipboard_->setMimeData(mime, QClipboard::Clipboard);
}
