#pragma once
// The desktop's music player: the default application for MP3 audio, as the
// desktop's MIME associations (GIO) name it.

namespace MusicApp {
// Starts it; false when none is set or it could not be started.
bool open();
}  // namespace MusicApp
