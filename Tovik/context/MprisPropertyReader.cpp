/*
 * Turns what media players send over D-Bus into bounded copies and passes them on by signal.
 * Announcements that listen() subscribes to reach propertiesChanged() and leave as `changed`; the
 * answer to readAll() leaves as `read`. Both paths go through the same filter, in which
 * keepableValue() and keepableMap() call each other, so nested maps are cut by the same limits as
 * the outermost one.
 */
#include "MprisPropertyReader.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
QVariant plain(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusVariant>()) return plain(value.value<QDBusVariant>().variant());
  return value;
}

QVariant keepableValue(const QVariant& value);

// A value that comes back invalid takes its key with it. Keys are cut too, so two keys that agree
// up to the limit become one entry, holding the later value.
QVariantMap keepableMap(const QVariantMap& map) {
  QVariantMap kept;
  for (auto it = map.begin(); it != map.end(); ++it)
    if (QVariant value = keepableValue(it.value()); value.isValid())
      kept.insert(MprisPropertyReader::keepableText(it.key()), value);
  return kept;
}

QStringList keepableList(const QStringList& list) {
  QStringList kept;
  for (const QString& item : list.mid(0, MprisPropertyReader::maxListLength))
    kept << MprisPropertyReader::keepableText(item);
  return kept;
}

// Texts are cut (an address that was cut names nothing: see
// MprisPlayers::info), lists of texts shortened, and values of kinds no
// field reads (bytes, structures, lists of anything but texts) dropped.
QVariant keepableValue(const QVariant& value) {
  const QVariant v = plain(value);
  switch (v.userType()) {
    case QMetaType::QString: return MprisPropertyReader::keepableText(v.toString());
    case QMetaType::QStringList: return keepableList(v.toStringList());
    case QMetaType::QVariantMap: return keepableMap(v.toMap());
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar:
    case QMetaType::Double:
      return v;
    default: break;
  }
  if (v.userType() == qMetaTypeId<QDBusObjectPath>()) return v;
  // Nested containers arrive still encoded. The signature is compared before decoding, so a
  // structure or byte array is dropped without being unpacked.
  if (v.userType() == qMetaTypeId<QDBusArgument>()) {
    const auto arg = v.value<QDBusArgument>();
    if (arg.currentSignature() == QLatin1String("a{sv}")) return keepableMap(qdbus_cast<QVariantMap>(arg));
    if (arg.currentSignature() == QLatin1String("as")) return keepableList(qdbus_cast<QStringList>(arg));
  }
  return {};
}
}  // namespace

QString MprisPropertyReader::keepableText(const QString& text) {
  if (text.size() <= maxTextLength) return text;
  qsizetype end = maxTextLength;
  // With a high surrogate at index 4095 the cut moves to 4095 units, leaving out the whole pair.
  if (text.at(end - 1).isHighSurrogate()) --end;  // never half a character
  return text.left(end);
}

QVariantMap MprisPropertyReader::keepable(const QVariantMap& properties) { return keepableMap(properties); }

void MprisPropertyReader::listen() {
  // The empty service name matches every sender; propertiesChanged() then sorts by interface.
  bus_.connect(QString(), objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
               SLOT(propertiesChanged(QDBusMessage)));
}

void MprisPropertyReader::readAll(const QString& name, const QString& interface) {
  QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath, propertiesInterface, QStringLiteral("GetAll"));
  call << interface;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name, interface](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *w;
    // An error still emits `read`, with an empty map, so each finished call gets an answer.
    emit read(name, interface, reply.isError() ? QVariantMap{} : keepable(reply.value()));
  });
}

void MprisPropertyReader::propertiesChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // The size test comes first because at(1) below needs a second argument.
  if (args.size() < 2 || args.at(0).toString() != playerInterface) return;
  const QVariant changedProperties = keepableValue(args.at(1));
  if (changedProperties.userType() == QMetaType::QVariantMap) emit changed(message.service(), changedProperties.toMap());
}
