#include "SkeletonFormat.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {
icu::UnicodeString unicode(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}
}  // namespace

QString SkeletonFormat::format(const QDateTime& date, const QString& skeleton, const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale(locale.name().toUtf8().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale, status));
  if (U_FAILURE(status)) return date.toString(Qt::ISODate);
  const icu::UnicodeString pattern = generator->getBestPattern(unicode(skeleton), status);
  icu::SimpleDateFormat formatter(pattern, icuLocale, status);
  if (U_FAILURE(status)) return date.toString(Qt::ISODate);
  // The wall clock of the date's own zone, as Qt reads it.
  formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"GMT")));
  const QDateTime wall(date.date(), date.time(), Qt::UTC);
  icu::UnicodeString out;
  formatter.format(static_cast<UDate>(wall.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}
