/*
 * Builds the run's locale settings from the items a locale source reports, keeping each default
 * whose item is absent or unusable.
 */
#include "text/locale_settings.h"

#include "text/time_format.h"

namespace quennix {
namespace {

constexpr std::size_t kMaxMonthNameBytes = 255;

char pickSeparator(const std::optional<std::string>& value, char fallback) {
  // An absent value, or one longer than one byte, keeps the default; an empty one yields the byte
  // 0, which the formatters treat as no separator.
  if (!value || value->size() > 1) return fallback;
  return value->empty() ? '\0' : value->front();
}

}  // namespace

LocaleSettings localeSettingsFrom(const LocaleItems& items) {
  LocaleSettings settings;
  settings.decimalSeparator = pickSeparator(items.decimalSeparator, settings.decimalSeparator);
  std::optional<std::string> timeSeparator = items.timeSeparator;
  // When no explicit time separator is given, it is read off the time format, so "%H.%M" gives
  // ".".
  if (!timeSeparator && items.timeFormat) timeSeparator = hourMinuteSeparator(*items.timeFormat, items.amPmFormat);
  settings.timeSeparator = pickSeparator(timeSeparator, settings.timeSeparator);
  for (std::size_t month = 0; month < 12; ++month) {
    const std::string& name = items.monthNames[month];
    // An empty month name keeps the default; a longer one is cut to 255 bytes.
    if (!name.empty()) settings.longMonthNames[month] = name.substr(0, kMaxMonthNameBytes);
  }
  return settings;
}

LocaleSettings loadLocaleSettings(LocaleSource& source) { return localeSettingsFrom(source.localeItems()); }

}  // namespace quennix
