#pragma once
// Launch at login as the desktop knows it: an XDG autostart entry,
// `$XDG_CONFIG_HOME/autostart/com.fennowick.Tovik.desktop` (default
// `~/.config`). It counts as on while the file is there and not marked
// `Hidden`; turning it off removes the file, turning it on writes it again
// (atomically) with the running program as its `Exec`.

#include <QString>
#include <optional>

class LoginItem {
 public:
  // `file` is the entry's path; `program` what its Exec line starts.
  LoginItem(QString file, QString program);

  // The user's entry for this program (the running executable).
  static LoginItem standard();
  // `$XDG_CONFIG_HOME/autostart/com.fennowick.Tovik.desktop`; a relative
  // XDG_CONFIG_HOME is ignored, as the base directory rules say.
  static QString standardPath();

  bool isEnabled() const;
  // Writes or removes the entry; the system's description of a failure.
  std::optional<QString> setEnabled(bool on) const;

  // One Exec argument quoted as the Desktop Entry rules ask, then escaped as
  // a string value: the Exec line always reads back as exactly `argument`.
  static QString execArgument(const QString& argument);
  // The entry's text for a program.
  static QString entryText(const QString& program);

  const QString& file() const { return file_; }

 private:
  QString file_;
  QString program_;
};
