#pragma once
// Whether a file is a whole PCM WAV file. Qt Multimedia 6.4 never ends the
// load of a WAV file cut short inside its header, and then blocks for ever
// when that sound effect is destroyed; such files are refused before any
// player sees them.

#include <QByteArray>
#include <QString>

namespace WavCheck {

// A RIFF/WAVE file with a PCM or float format chunk of sane values and a
// non-empty data chunk that lies wholly inside the file.
bool isComplete(const QByteArray& bytes);
// The same for a file (a Qt resource path too); false when it cannot be read.
bool isCompleteFile(const QString& path);

}  // namespace WavCheck
