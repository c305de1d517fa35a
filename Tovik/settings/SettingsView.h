#pragma once
// The full settings view that the settings window hosts. Its panes come with
// the settings issue; until then it names the app and its version.

#include <QWidget>

class SettingsView : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsView(QWidget* parent = nullptr);
};
