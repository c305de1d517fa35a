#pragma once
// Receives the media players' properties on a thread of its own: their
// change announcements and the answers to GetAll. Any program may claim a
// player's name and send megabytes in one message; decoding that takes time
// in proportion to its size, so it happens here, and only what is kept of it
// (texts cut, lists shortened, kinds nobody reads dropped) is handed on, by
// queued signal, to MprisPlayers on the main thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

class MprisPropertyReader : public QObject {
  Q_OBJECT
 public:
  // The most of a player's texts that is kept (UTF-16 code units, the
  // longest file path), and of its lists of texts (artists).
  static constexpr qsizetype maxTextLength = 4096;
  static constexpr qsizetype maxListLength = 64;
  static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
  static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
  static inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
  static constexpr int callTimeoutMs = 5000;

  explicit MprisPropertyReader(const QDBusConnection& bus) : bus_(bus) {}

  // Subscribes to every player's change announcements; they arrive on the
  // thread this object lives on, so move it there first.
  void listen();

  // Asks the player for all properties of `interface`; the answer comes as
  // `read`, empty when the player answered with an error or not at all.
  // Call it on this object's thread (QMetaObject::invokeMethod).
  void readAll(const QString& name, const QString& interface);

  // What is kept of a player's properties.
  static QVariantMap keepable(const QVariantMap& properties);
  static QString keepableText(const QString& text);

 signals:
  void read(const QString& name, const QString& interface, const QVariantMap& properties);
  // A player (by its unique bus name) announced changed player properties.
  void changed(const QString& sender, const QVariantMap& properties);

 private slots:
  void propertiesChanged(const QDBusMessage& message);

 private:
  QDBusConnection bus_;
};
