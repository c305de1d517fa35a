#include "LoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "BundleInfo.h"
#include "ProcessStatus.h"

namespace {

const QString desktopGroup = QStringLiteral("[Desktop Entry]");

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whether a `Hidden=true` line stands in the entry's main group.
bool markedHidden(const QByteArray& text) {
  bool inMainGroup = false;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) inMainGroup = line == desktopGroup.toUtf8();
    else if (inMainGroup && line.startsWith("Hidden")) {
      const QByteArray rest = line.mid(6).trimmed();
      if (rest.startsWith('=') && rest.mid(1).trimmed() == "true") return true;
    }
  }
  return false;
}

}  // namespace

LoginItem::LoginItem(QString file, QString program) : file_(std::move(file)), program_(std::move(program)) {}

QString LoginItem::standardPath() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!config.startsWith(u'/')) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/autostart/") + QString::fromUtf8(BundleInfo::identifier.data(),
                                                                    qsizetype(BundleInfo::identifier.size())) +
         QStringLiteral(".desktop");
}

// Qt's own answer is lost once an update has replaced the running file.
LoginItem LoginItem::standard() {
  return LoginItem(standardPath(), QString::fromStdString(processExecutable(::getpid()).string()));
}

bool LoginItem::isEnabled() const {
  QFile entry(file_);
  if (!entry.open(QIODevice::ReadOnly)) return false;
  return !markedHidden(entry.read(64 * 1024));
}

std::optional<QString> LoginItem::setEnabled(bool on) const {
  if (!on) {
    if (QFile::exists(file_) || QFileInfo(file_).isSymLink()) {
      if (::unlink(QFile::encodeName(file_).constData()) != 0 && errno != ENOENT) return systemError(errno);
    }
    return std::nullopt;
  }
  if (!QDir().mkpath(QFileInfo(file_).absolutePath())) return systemError(errno ? errno : EACCES);
  QSaveFile entry(file_);
  if (!entry.open(QIODevice::WriteOnly)) return systemError(errno ? errno : EACCES);
  entry.write(entryText(program_).toUtf8());
  if (!entry.commit()) return systemError(errno ? errno : EIO);
  return std::nullopt;
}

QString LoginItem::execArgument(const QString& argument) {
  // Quoted as an argument: a backslash before ", `, $ and \; a literal %
  // doubled so it is no field code.
  QString quoted = QStringLiteral("\"");
  for (QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  // Then escaped as a string value, so a backslash survives the value's own
  // unescaping and a line break cannot end the line.
  QString value;
  for (QChar c : quoted) {
    if (c == u'\\') value += QStringLiteral("\\\\");
    else if (c == u'\n') value += QStringLiteral("\\n");
    else if (c == u'\r') value += QStringLiteral("\\r");
    else if (c == u'\t') value += QStringLiteral("\\t");
    else value += c;
  }
  return value;
}

QString LoginItem::entryText(const QString& program) {
  return desktopGroup + QStringLiteral("\nType=Application\nName=Tovik\nExec=") + execArgument(program) +
         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}
