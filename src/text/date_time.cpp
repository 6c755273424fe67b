/*
 * Turns a local moment into text in two ways. formatDateTime walks a pattern left to right, taking
 * at each step either an AM/PM marker, a run of one repeated letter, or a single other byte, and
 * letterToken maps each letter run to its field. isoDateTime builds the fixed ISO form directly,
 * field by field, ending with the UTC offset.
 */
#include "text/date_time.h"

#include <string>

namespace quennix {
namespace {

constexpr std::size_t kMaxDateText = 256;

std::string twoDigits(int value) {
  std::string text = std::to_string(value);
  // Pads to two digits only: 7 gives "07", while 123 stays "123".
  return text.size() < 2 ? "0" + text : text;
}

std::string atLeastFourDigits(int value) {
  std::string text = std::to_string(value);
  // Pads on the left to four digits: 987 gives "0987", and 12345 is left whole.
  return text.size() < 4 ? std::string(4 - text.size(), '0') + text : text;
}

int twelveHourClock(int hour) {
  int h = hour % 12;
  // Hour 0 gives 12, hour 12 gives 12, and hour 13 gives 1.
  return h == 0 ? 12 : h;
}

std::string letterToken(std::string_view token, const LocalDateTime& moment, const LocaleSettings& locale) {
  // A month outside 1 to 12 matches nothing here, so "mmmm" is copied as it stands.
  if (token == "mmmm" && moment.month >= 1 && moment.month <= 12)
    return locale.longMonthNames[static_cast<std::size_t>(moment.month - 1)];
  if (token == "dd") return twoDigits(moment.day);
  if (token == "yyyy") return atLeastFourDigits(moment.year);
  if (token == "h") return std::to_string(twelveHourClock(moment.hour));
  if (token == "nn") return twoDigits(moment.minute);
  if (token == "ss") return twoDigits(moment.second);
  // A run of another length or letter, such as "mm" or "yy", is copied unchanged.
  return std::string(token);
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "AM/PM" at the start of `text`, in any letter case.
bool startsWithAmPm(std::string_view text) {
  constexpr std::string_view kAmPm = "AM/PM";
  if (text.size() < kAmPm.size()) return false;
  for (std::size_t i = 0; i < kAmPm.size(); ++i) {
    if (asciiUpper(text[i]) != kAmPm[i]) return false;
  }
  return true;
}

}  // namespace

std::string formatDateTime(std::string_view pattern, const LocalDateTime& moment, const LocaleSettings& locale) {
  std::string text;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (startsWithAmPm(pattern.substr(i))) {
      // Copies two bytes from the pattern itself, so the pattern's letter case is kept: offset 0
      // takes the letters before the slash, offset 3 those after it, and hour 12 already takes the
      // second pair.
      text += pattern.substr(i + (moment.hour < 12 ? 0 : 3), 2);
      i += 5;
    } else if (isLetter(c)) {
      // A run ends at the first different byte, so "yyyyy" is one five-letter token and is copied
      // as it stands.
      std::size_t end = pattern.find_first_not_of(c, i);
      if (end == std::string_view::npos) end = pattern.size();
      text += letterToken(pattern.substr(i, end - i), moment, locale);
      i = end;
    } else {
      // A colon becomes the locale's separator, or vanishes when that separator is the byte 0;
      // every other byte is copied.
      if (c != ':') {
        text += c;
      } else if (locale.timeSeparator != '\0') {
        text += locale.timeSeparator;
      }
      ++i;
    }
  }
  // The cut counts bytes, whatever the month names and pattern produced.
  if (text.size() > kMaxDateText) text.resize(kMaxDateText);
  return text;
}

std::string isoDateTime(const ZonedDateTime& moment) {
  auto twoDigits = [](std::string& text, int value) {
    // Writes the tens and units digits of `value`: 5 gives "05".
    text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
  };
  const LocalDateTime& local = moment.local;
  std::string text = std::to_string(local.year);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  text += '-';
  twoDigits(text, local.month);
  text += '-';
  twoDigits(text, local.day);
  text += 'T';
  twoDigits(text, local.hour);
  text += ':';
  twoDigits(text, local.minute);
  text += ':';
  twoDigits(text, local.second);
  int offset = moment.utcOffsetMinutes;
  text += offset < 0 ? '-' : '+';
  // The sign goes first, then the magnitude is split into hours and minutes: -330 gives "-05:30".
  if (offset < 0) offset = -offset;
  twoDigits(text, offset / 60);
  text += ':';
  twoDigits(text, offset % 60);
  return text;
}

}  // namespace quennix
