#pragma once
// The volume or brightness display, held in AppState::hud.

#include <QString>

struct NotchHUD {
  enum class Kind { volume, brightness };
  Kind kind = Kind::volume;
  double level = 0;  // 0 to 1
  bool muted = false;

  bool operator==(const NotchHUD&) const = default;

  // The icon name of the level notice.
  QString icon() const;
};
