#pragma once
// The computer's name as people know it: systemd-hostnamed's pretty name
// (org.freedesktop.hostname1 on the system bus), read without blocking and
// followed as it changes; until it is known, or when it is empty, the host
// name; empty when neither exists.

#include <functional>
#include <string>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class ComputerName : public QObject {
  Q_OBJECT
 public:
  explicit ComputerName(QDBusConnection systemBus, QObject* parent = nullptr);

  // One on the process's system bus, made on first use.
  static ComputerName& shared();

  std::string current() const;
  // Runs after the pretty name changed.
  std::function<void()> onChange;

 private slots:
  void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

 private:
  void read();
  void setPretty(const QString& name);

  QDBusConnection bus_;
  QString pretty_;
};
