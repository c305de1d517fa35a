#pragma once
// The system clipboard as the clipboard history sees it: a change count, the
// offered types, the plain text and a write of plain text. Backends: the
// desktop's CLIPBOARD selection (QtPasteboard) and an in-memory one
// (headless runs, tests), chosen at start-up. Main thread only.
//
// Reads are answered later, on the main thread (the in-memory board answers
// at once): another program owns the contents and may answer slowly, never,
// or with far more than anyone keeps, and the main thread never waits for it.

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
  // The types the owner offers (MIME names, or the owner's own names); none
  // when it gives no list.
  virtual void readTypes(std::function<void(QSet<QString>)> done) = 0;
  // The plain text; none when the owner offers none, fails to give it, or
  // it is longer than `maxBytes` in UTF-8 (the rest is never fetched).
  virtual void readString(qsizetype maxBytes, std::function<void(std::optional<QString>)> done) = 0;
  // The data of one offered type, at most `maxBytes`; empty when it cannot
  // be read or is longer.
  virtual void readData(const QString& type, qsizetype maxBytes, std::function<void(QByteArray)> done) = 0;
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
  void readTypes(std::function<void(QSet<QString>)> done) override;
  void readString(qsizetype maxBytes, std::function<void(std::optional<QString>)> done) override;
  void readData(const QString& type, qsizetype maxBytes, std::function<void(QByteArray)> done) override;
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
