/*
 * Saves the ids of posted desktop notifications as a small JSON file and reads them back.
 * standardPath() picks the place, write() replaces the list and read() returns the entries that
 * pass its checks. The functions share no state, and read() and write() have to agree on the key
 * names. Failures are reported by return value: an empty list from read(), false from write().
 */
#include "CodexNotificationLeftovers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace CodexNotificationLeftovers {

namespace {

// 1 << 20 is 1,048,576 bytes; read() treats anything larger as empty, without loading it.
constexpr qint64 largestFile = 1 << 20;

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

std::optional<std::filesystem::path> standardPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  // A relative path would depend on the current folder, so it counts as no path, like an unset
  // variable.
  if (runtime.isEmpty() || !runtime.startsWith('/')) return std::nullopt;
  return std::filesystem::path(runtime.toStdString()) / "Tovik" / "attention-notifications.json";
}

std::vector<DesktopNotifications::Posted> read(const std::filesystem::path& file) {
  QFile in(qpath(file));
  if (!in.open(QIODevice::ReadOnly) || in.size() > largestFile) return {};
  const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
  std::vector<DesktopNotifications::Posted> notifications;
  // Text that is not JSON, or has no such array, gives an empty array here, so the loop does not
  // run and no separate error check is needed.
  for (const QJsonValue& entry : document.object().value(QStringLiteral("notifications")).toArray()) {
    const QJsonValue id = entry.toObject().value(QStringLiteral("id"));
    const QString server = entry.toObject().value(QStringLiteral("server")).toString();
    const double number = id.toDouble(-1);
    // JSON numbers arrive as doubles. The range is tested before the cast, since casting a double
    // that does not fit is undefined in C++; the last comparison drops fractions, as 7.5 becomes
    // 7. A missing id or a string is dropped as well, and so is 0.
    if (!id.isDouble() || number < 1 || number > 0xffffffffu || number != static_cast<uint32_t>(number)) continue;
    if (!server.startsWith(QLatin1Char(':'))) continue;  // a unique bus name
    notifications.push_back({static_cast<uint32_t>(number), server});
  }
  return notifications;
}

bool write(const std::filesystem::path& file, const std::vector<DesktopNotifications::Posted>& notifications) {
  const QString folder = qpath(file.parent_path());
  if (!QDir().mkpath(folder)) return false;
  // Leaves the folder to its owner alone. This applies to an existing folder too, on every write.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QJsonArray entries;
  for (const auto& posted : notifications)
    entries.append(QJsonObject{{QStringLiteral("id"), static_cast<double>(posted.id)},
                               {QStringLiteral("server"), posted.server}});
  QSaveFile out(qpath(file));
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QJsonDocument(QJsonObject{{QStringLiteral("notifications"), entries}}).toJson(QJsonDocument::Compact));
  // QSaveFile writes to a temporary file and puts it in place here. After a failed write commit()
  // returns false and the old file stays.
  return out.commit();
}

}  // namespace CodexNotificationLeftovers
