/*
 * Formats the progress line and the summary line as plain text. Byte amounts are shown in binary
 * units cut to a tenth, durations in clock form, and names are shortened in the middle without
 * splitting a UTF-8 character. progressText builds the bracketed count and an ordered list of
 * figure parts, then either fits the name beside them or drops parts from the end until the text
 * fits the room.
 */
#include "progress/progress_text.h"

#include <array>
#include <vector>

namespace quennix {
namespace {

// A whole number and one decimal: "12.3".
std::string tenths(std::uint64_t wholeTenths, char decimalSeparator) {
  // Integer division keeps the whole units and the remainder is the tenth, so 123 gives "12", the
  // separator, then "3".
  std::string text = std::to_string(wholeTenths / 10);
  if (decimalSeparator != 0) text += decimalSeparator;
  text += static_cast<char>('0' + wholeTenths % 10);
  return text;
}

// Expects a value below 100, as minutes and seconds are; 5 gives "05".
std::string twoDigits(std::uint64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string byteAmount(std::uint64_t bytes, char decimalSeparator) {
  constexpr std::array<const char*, 6> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  std::size_t unit = 0;
  std::uint64_t scale = 1024;
  // Climbs a unit while the quotient is still at least 1024, stopping at EiB; 1048575 stays in KiB
  // because 1048575 / 1024 is 1023.
  while (unit + 1 < kUnits.size() && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  // The rest is below 2^60, so ten times it fits.
  std::uint64_t tenth = bytes % scale * 10 / scale;
  // For 1048575 the tenth is 1023 * 10 / 1024 = 9, so 10239 tenths become "1023.9 KiB".
  return tenths(bytes / scale * 10 + tenth, decimalSeparator) + " " + kUnits[unit];
}

std::string durationText(std::uint64_t seconds) {
  std::uint64_t hours = seconds / 3600;
  std::uint64_t minutes = seconds / 60 % 60;
  std::string rest = twoDigits(seconds % 60);
  // Below an hour the minutes are not padded.
  if (hours == 0) return std::to_string(minutes) + ":" + rest;
  return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + rest;
}

std::string shortenedInMiddle(std::string_view name, std::size_t room) {
  if (name.size() <= room) return std::string(name);
  if (room < 5) return {};
  // Three bytes go to the dots, and the head takes the smaller half of the rest: room 12 keeps 4
  // bytes in front and 5 at the end.
  std::size_t kept = room - 3;
  std::size_t head = kept / 2;
  // The loops below move the head back and the tail forward past continuation bytes, so a
  // character cut by either edge is dropped whole and the result may be shorter than room.
  std::size_t tailStart = name.size() - (kept - head);
  while (head > 0 && continuationByte(name[head])) --head;
  while (tailStart < name.size() && continuationByte(name[tailStart])) ++tailStart;
  return std::string(name.substr(0, head)) + "..." + std::string(name.substr(tailStart));
}

std::string progressText(const ProgressFigures& figures, std::string_view name, std::size_t room,
                         char decimalSeparator) {
  // Appended piece by piece: g++ 12 takes a literal put before a temporary
  // string for an overlapping copy in optimised builds.
  std::string count = "[";
  count.append(std::to_string(figures.ended)).append("/").append(std::to_string(figures.total)).append("]");
  std::vector<std::string> parts;
  if (figures.failed != 0) parts.push_back(std::to_string(figures.failed) + " failed");
  if (figures.bytes) parts.push_back(byteAmount(*figures.bytes, decimalSeparator));
  if (figures.bytesPerSecond) parts.push_back(byteAmount(*figures.bytesPerSecond, decimalSeparator) + "/s");
  if (figures.secondsLeft) parts.push_back(durationText(*figures.secondsLeft) + " left");
  auto joined = [&] {
    std::string text = count;
    for (std::size_t k = 0; k < parts.size(); ++k) text += (k == 0 ? " " : ", ") + parts[k];
    return text;
  };
  std::string text = joined();
  constexpr std::size_t kShortestName = 5;
  // A name, or its first 5 bytes, must fit beside the figures and two blanks, so the room passed
  // on is never below the smaller of the name's size and 5, and shortenedInMiddle cannot return
  // nothing here. For "[2/5] 4.0 KiB" (13 bytes), "a.aifc" and room 20, the name gets 5 bytes and
  // becomes "a...c".
  if (!name.empty() && text.size() + 2 + std::min(name.size(), kShortestName) <= room) {
    return text + "  " + shortenedInMiddle(name, room - text.size() - 2);
  }
  // The bracketed count is never dropped; if it alone exceeds the room, it is cut below.
  while (text.size() > room && !parts.empty()) {
    parts.pop_back();
    text = joined();
  }
  if (text.size() > room) text.resize(room);
  return text;
}

std::string summaryLine(std::uint64_t files, std::uint64_t milliseconds, std::uint64_t succeeded,
                        std::string_view successWord, std::uint64_t upToDate, std::uint64_t failed,
                        char decimalSeparator) {
  std::string line =
      "quennix: " + std::to_string(files) + " files in " + tenths(milliseconds / 100, decimalSeparator) + " s";
  std::string results;
  if (succeeded != 0) results = std::to_string(succeeded) + " " + std::string(successWord);
  // A comma is put only after a result already written; zero counts add nothing.
  if (upToDate != 0) results += (results.empty() ? "" : ", ") + std::to_string(upToDate) + " up to date";
  if (failed != 0) results += (results.empty() ? "" : ", ") + std::to_string(failed) + " failed";
  if (!results.empty()) line += ": " + results;
  return line;
}

}  // namespace quennix
