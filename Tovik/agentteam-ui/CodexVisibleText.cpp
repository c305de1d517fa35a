/*
 * Rewrites text so that characters which would act unseen are drawn, then builds tooltips, folder
 * names and team titles from it. The other functions send their input through shown(), whose
 * output holds nothing it would replace again, so running it twice does no harm.
 */
#include "CodexVisibleText.h"

#include <QChar>
#include <QStringView>
#include <QStringList>
#include <QTextDocument>
#include <utility>

#include "CodexCardTexts.h"

namespace {

bool isControlPicture(char32_t c) { return (c < 0x20 && c != u'\n' && c != u'\t') || c == 0x7F; }

bool isCodePointShown(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || QChar::category(c) == QChar::Other_Format;
}

}  // namespace

namespace CodexVisibleText {

QString shown(std::string_view utf8) {
  return shown(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

QString shown(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Whole code points, not UTF-16 units, so a format character stored as a surrogate pair is
  // recognised too.
  const QList<uint> points = text.toUcs4();
  for (const uint point : points) {
    const auto c = static_cast<char32_t>(point);
    if (isControlPicture(c)) {
      out.append(QChar(c == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + c)));
    } else if (isCodePointShown(c)) {
      // Padded to at least four digits: a soft hyphen, 0xAD, becomes U+00AD within the brackets.
      out.append(QStringLiteral("\u27E8U+%1\u27E9").arg(QString::number(point, 16).toUpper().rightJustified(4, u'0')));
    } else {
      out.append(QString::fromUcs4(&c, 1));
    }
  }
  return out;
}

// Qt squeezes a short rich-text tip into a box about twenty characters
// wide; its lines are broken here instead, at about sixty, and kept.
QString toolTip(const QString& text) {
  constexpr qsizetype lineLength = 60;
  QStringList lines;
  for (const QString& paragraph : shown(text).split(u'\n')) {
    QString line;
    for (const QString& word : paragraph.split(u' ')) {
      // The 1 is the joining space: 54 characters plus a 5-letter word make 60 and stay, 55 plus 5
      // start a new line. A word over 60 is left whole on its own line.
      if (!line.isEmpty() && line.size() + 1 + word.size() > lineLength) lines << std::exchange(line, QString());
      line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
  }
  // Escaped only after breaking, so an entity such as &lt; counts as one character and is never
  // split.
  for (QString& line : lines) line = line.toHtmlEscaped();
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

QString folderName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // "/home/me/app/" gives "app", while "/" alone is kept as it is.
  const size_t slash = path.rfind('/');
  if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
  return shown(path);
}

QString teamTitle(std::string_view project) { return QString::fromUtf8(CodexCardText::teamPrefix) + folderName(project); }

}  // namespace CodexVisibleText
