#include "Pasteboard.h"

QSet<QString> MemoryPasteboard::types() {
  QSet<QString> out;
  for (auto it = contents_.cbegin(); it != contents_.cend(); ++it) out.insert(it.key());
  return out;
}

std::optional<QString> MemoryPasteboard::string() {
  if (ownerGone_ || !contents_.contains(plainText)) return std::nullopt;
  return QString::fromUtf8(contents_.value(plainText));
}

QByteArray MemoryPasteboard::data(const QString& type) { return ownerGone_ ? QByteArray() : contents_.value(type); }

void MemoryPasteboard::setString(const QString& text) { setContents({{plainText, text.toUtf8()}}); }

void MemoryPasteboard::setContents(QMap<QString, QByteArray> contents) {
  contents_ = std::move(contents);
  ownerGone_ = false;
  ++changeCount_;
  if (onChange) onChange();
}
