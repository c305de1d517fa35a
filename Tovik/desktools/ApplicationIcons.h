#pragma once
// The icon of an application known by its window class: the icon theme's
// icon of the desktop entry whose StartupWMClass, or else whose name or file
// name, matches the class (ignoring case). The entries are read once, off the
// main thread; until they are, and for a class without an entry, there is no
// icon.

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class ApplicationIcons {
 public:
  // The entries under applications/ of the XDG data folders.
  static ApplicationIcons& shared();
  // Reads the *.desktop files of these folders.
  explicit ApplicationIcons(QStringList folders);

  // Main thread. A null icon when none is known (yet).
  QIcon icon(const QString& windowClass);
  // Starts reading the entries unless begun; `loaded` runs on the main
  // thread once they are read.
  void load(std::function<void()> loaded = {});
  bool isLoaded() const;

  // Window class (lower case) to the entry's Icon value.
  static QHash<QString, QString> readEntries(const QStringList& folders);

 private:
  struct State {
    std::mutex mutex;
    bool started = false;
    bool loaded = false;
    QHash<QString, QString> icons;
  };
  QStringList folders_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  QHash<QString, QIcon> cache_;
};
