/*
 * Walks the chunks of a RIFF file held in memory, starting after its 12-byte header, and stops at
 * the audio data, which counts only if a sane format chunk came before it. The file variant checks
 * the size first, then reads everything and runs the same walk.
 */
#include "WavCheck.h"

#include <QFile>
#include <cstdint>

namespace {

constexpr qint64 largestEffect = 16 * 1024 * 1024;

// Little-endian read from the highest byte down: the bytes 10 00 give 16. The caller makes sure
// that the bytes exist.
uint32_t le(const QByteArray& b, qsizetype at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
  return v;
}

bool saneFormat(const QByteArray& b, qsizetype at, uint32_t size) {
  if (size < 16) return false;
  const uint32_t format = le(b, at, 2), channels = le(b, at + 2, 2), rate = le(b, at + 4, 4), bits = le(b, at + 14, 2);
  const bool pcm = format == 1 || format == 3 || format == 0xFFFE;
  return pcm && channels >= 1 && channels <= 8 && rate >= 8000 && rate <= 192000 &&
         (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

}  // namespace

bool WavCheck::isComplete(const QByteArray& b) {
  if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return false;
  bool format = false;
  for (qsizetype at = 12; at + 8 <= b.size();) {
    const QByteArray id = b.mid(at, 4);
    const uint32_t size = le(b, at + 4, 4);
    const qsizetype body = at + 8;
    if (qint64(size) > b.size() - body) return false;  // cut short
    if (id == "fmt ") format = saneFormat(b, body, size);
    if (id == "data") return format && size > 0;
    // A body of odd length has one pad byte after it: size 5 moves on by 6.
    at = body + size + (size & 1);
  }
  return false;
}

bool WavCheck::isCompleteFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > largestEffect) return false;
  return isComplete(file.readAll());
}
