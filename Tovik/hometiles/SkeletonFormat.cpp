#include "SkeletonFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>
#include <memory>

namespace {
icu::UnicodeString unicode(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}
}  // namespace

namespace {
bool blank(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F'; }

// The pattern without its day-period fields ("a", "b", "B") and the blanks
// around them; quoted literals stay as they are.
icu::UnicodeString withoutDayPeriod(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (quoted || (c != u'a' && c != u'b' && c != u'B')) {
      out.append(c);
      continue;
    }
    while (out.length() > 0 && blank(out.charAt(out.length() - 1))) out.truncate(out.length() - 1);
    while (i + 1 < pattern.length() && (pattern.charAt(i + 1) == c || blank(pattern.charAt(i + 1)))) ++i;
  }
  return out;
}

// Building a formatter costs far more than a clock frame: each locale and
// skeleton gets one, kept for the process (the main thread's only).
icu::SimpleDateFormat* formatter(const QString& skeleton, const QLocale& locale, bool dayPeriod) {
  static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> made;
  const QString key = locale.name() + '/' + skeleton + (dayPeriod ? "" : "/-a");
  if (auto it = made.constFind(key); it != made.constEnd()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale(locale.name().toUtf8().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString best = generator->getBestPattern(unicode(skeleton), status);
  const icu::UnicodeString pattern = dayPeriod ? best : withoutDayPeriod(best);
  auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
  if (U_FAILURE(status)) return nullptr;
  // The date arrives as its wall clock read as UTC (see below).
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
  made.insert(key, format);
  return format.get();
}
}  // namespace

QString SkeletonFormat::format(const QDateTime& date, const QString& skeleton, const QLocale& locale,
                              bool dayPeriod) {
  icu::SimpleDateFormat* format = formatter(skeleton, locale, dayPeriod);
  if (!format) return date.toString(Qt::ISODate);
  // The wall clock of the date's own zone, as Qt reads it.
  const QDateTime wall(date.date(), date.time(), Qt::UTC);
  icu::UnicodeString out;
  format->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}
