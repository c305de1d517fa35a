#pragma once
// The system clipboard as the clipboard history sees it: a change count, the
// offered types, the plain text and a write of plain text. Backends: the
// desktop's CLIPBOARD selection through QClipboard (QtPasteboard) and an
// in-memory one (headless runs, tests), chosen at start-up. Main thread only.

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // Raised by every change of the contents, the history's own writes
  // included; never lowered.
  virtual int64_t changeCount() const = 0;
  // The types the owner offers (MIME names, or the owner's own names).
  virtual QSet<QString> types() = 0;
  // The plain text; none when the owner offers none or fails to give it.
  virtual std::optional<QString> string() = 0;
  // The data of one offered type; empty when it cannot be read.
  virtual QByteArray data(const QString& type) = 0;
  // Replaces the contents with this plain text, the only type written.
  virtual void setString(const QString& text) = 0;

  // Told after every rise of the change count.
  std::function<void()> onChange;
};

// Holds its contents in memory; what a test or a headless run puts there.
class MemoryPasteboard final : public Pasteboard {
 public:
  // The plain-text type.
  static inline const QString plainText = QStringLiteral("text/plain");

  int64_t changeCount() const override { return changeCount_; }
  QSet<QString> types() override;
  std::optional<QString> string() override;
  QByteArray data(const QString& type) override;
  void setString(const QString& text) override;

  // Another application copies: its types with their data (a change).
  void setContents(QMap<QString, QByteArray> contents);
  // The owner quits before its data is read: the types stay listed, every
  // read gives nothing.
  void ownerQuits() { ownerGone_ = true; }

 private:
  QMap<QString, QByteArray> contents_;
  int64_t changeCount_ = 0;
  bool ownerGone_ = false;
};
