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
// Building a formatter costs far more than a clock frame: each locale and
// skeleton gets one, kept for the process (the main thread's only).
icu::SimpleDateFormat* formatter(const QString& skeleton, const QLocale& locale) {
  static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> made;
  const QString key = locale.name() + '/' + skeleton;
  if (auto it = made.constFind(key); it != made.constEnd()) return it->get();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale(locale.name().toUtf8().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
  auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
  if (U_FAILURE(status)) return nullptr;
  // The date arrives as its wall clock read as UTC (see below).
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
  made.insert(key, format);
  return format.get();
}
}  // namespace

QString SkeletonFormat::format(const QDateTime& date, const QString& skeleton, const QLocale& locale) {
  icu::SimpleDateFormat* format = formatter(skeleton, locale);
  if (!format) return date.toString(Qt::ISODate);
  // The wall clock of the date's own zone, as Qt reads it.
  const QDateTime wall(date.date(), date.time(), Qt::UTC);
  icu::UnicodeString out;
  format->format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}
