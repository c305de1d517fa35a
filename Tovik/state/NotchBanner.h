#pragma once
// A transient notice shown in the notch, held in AppState::banner.

#include <QString>
#include <QUuid>

struct NotchBanner {
  QUuid id;
  QString icon;  // name of the icon to show
  QString text;
  QString tintHex;

  bool operator==(const NotchBanner&) const = default;
};
