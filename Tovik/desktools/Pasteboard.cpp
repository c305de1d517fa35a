/*
 * Keeps clipboard contents as a map from type to bytes. Reads call done before they return, and
 * both writers go through setContents.
 */
#include "Pasteboard.h"

void MemoryPasteboard::readTypes(std::function<void(QSet<QString>)> done) {
  QSet<QString> out;
  for (auto it = contents_.cbegin(); it != contents_.cend(); ++it) out.insert(it.key());
  done(std::move(out));
}

void MemoryPasteboard::readString(qsizetype maxBytes, std::function<void(std::optional<QString>)> done) {
  const QByteArray text = contents_.value(plainText);
  // An empty text is still a text: it yields an empty string, while a missing one yields none.
  if (ownerGone_ || !contents_.contains(plainText) || text.size() > maxBytes) return done(std::nullopt);
  done(QString::fromUtf8(text));
}

void MemoryPasteboard::readData(const QString& type, qsizetype maxBytes, std::function<void(QByteArray)> done) {
  const QByteArray data = contents_.value(type);
  done(ownerGone_ || data.size() > maxBytes ? QByteArray() : data);
}

void MemoryPasteboard::setString(const QString& text) { setContents({{plainText, text.toUtf8()}}); }

void MemoryPasteboard::setContents(QMap<QString, QByteArray> contents) {
  contents_ = std::move(contents);
  ownerGone_ = false;
  // Raised before onChange, so a listener already sees the new count.
  ++changeCount_;
  if (onChange) onChange();
}
