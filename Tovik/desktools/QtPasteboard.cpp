/*
 * Reads the desktop clipboard in one of two ways. On X11 a separate reader fetches the data, and
 * answer brings its results back to this object's thread. Elsewhere, or when the reader cannot
 * connect, QClipboard is asked directly and done runs before the read returns, so callers must
 * cope with both timings. Writes go through QClipboard in either case.
 */
#include "QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "X11SelectionReader.h"

namespace {
// Targets that carry plain text, in the order they are asked for: UTF-8
// first; STRING is Latin-1.
const std::vector<std::string> textTargets{"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"};
}  // namespace

QtPasteboard::QtPasteboard() : clipboard_(QGuiApplication::clipboard()) {
  if (QGuiApplication::platformName() == u"xcb") {
    reader_ = std::make_unique<X11SelectionReader>(qEnvironmentVariable("DISPLAY").toStdString());
    // Without a reader, every read below takes the QClipboard path.
    if (!reader_->isConnected()) reader_.reset();
  }
  // The signal also follows setString, so the history's own writes raise the count too.
  connect(clipboard_, &QClipboard::dataChanged, this, [this] {
    ++changeCount_;
    if (onChange) onChange();
  });
}

// Defined where X11SelectionReader is a complete type, which deleting reader_ requires.
QtPasteboard::~QtPasteboard() = default;

// Queues done on this object's event loop. Calls still waiting when the object is destroyed are
// discarded.
template <typename T>
void QtPasteboard::answer(std::function<void(T)> done, T value) {
  QMetaObject::invokeMethod(
      this, [done = std::move(done), value = std::move(value)]() mutable { done(std::move(value)); },
      Qt::QueuedConnection);
}

const QMimeData* QtPasteboard::contents() const { return clipboard_->mimeData(QClipboard::Clipboard); }

void QtPasteboard::readTypes(std::function<void(QSet<QString>)> done) {
  if (reader_) {
    return reader_->targets([this, done = std::move(done)](std::optional<std::vector<std::string>> names) mutable {
      QSet<QString> types;
      // No answer from the owner becomes an empty set.
      for (const std::string& name : names.value_or(std::vector<std::string>{}))
        types.insert(QString::fromStdString(name));
      answer(std::move(done), std::move(types));
    });
  }
  const QMimeData* mime = contents();
  const QStringList formats = mime ? mime->formats() : QStringList();
  done({formats.begin(), formats.end()});
}

void QtPasteboard::readString(qsizetype maxBytes, std::function<void(std::optional<QString>)> done) {
  if (reader_) {
    return reader_->data(
        textTargets, static_cast<size_t>(maxBytes),
        [this, done = std::move(done)](std::optional<X11SelectionReader::Data> data) mutable {
          std::optional<QString> text;
          // Decoded here, off the main thread; an owner that quit while being
          // asked answers with nothing.
          if (data && !data->bytes.empty()) {
            // The encoding depends on which target answered: a lone byte 0xE9 is é in Latin-1 but
            // invalid as UTF-8.
            text = data->target == "STRING" ? QString::fromLatin1(data->bytes.data(), qsizetype(data->bytes.size()))
                                            : QString::fromUtf8(data->bytes.data(), qsizetype(data->bytes.size()));
          }
          answer(std::move(done), std::move(text));
        });
  }
  const QMimeData* mime = contents();
  // Qt would also give a file copy's locations as text; only a text the
  // owner offers as such counts.
  if (!mime || !mime->hasFormat(QStringLiteral("text/plain"))) return done(std::nullopt);
  QString text = mime->text();
  // An empty text counts as none, as it does on the reader path.
  if (text.isEmpty() || text.size() > maxBytes) return done(std::nullopt);
  done(std::move(text));
}

void QtPasteboard::readData(const QString& type, qsizetype maxBytes, std::function<void(QByteArray)> done) {
  if (reader_) {
    return reader_->data({type.toStdString()}, static_cast<size_t>(maxBytes),
                         [this, done = std::move(done)](std::optional<X11SelectionReader::Data> data) mutable {
                           answer(std::move(done), data ? QByteArray::fromStdString(data->bytes) : QByteArray());
                         });
  }
  const QMimeData* mime = contents();
  const QByteArray data = mime ? mime->data(type) : QByteArray();
  // Data over the limit is dropped whole, not cut: with a limit of 10, ten bytes pass and eleven
  // give an empty array.
  done(data.size() > maxBytes ? QByteArray() : data);
}

void QtPasteboard::setString(const QString& text) {
  auto* mime = new QMimeData;
  mime->setText(text);
  // The clipboard takes ownership of mime, so it must not be deleted here.
  clipboard_->setMimeData(mime, QClipboard::Clipboard);
}
