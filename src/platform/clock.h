// The local wall clock, and a steady one that times what the run does.
#pragma once

#include <cstdint>

namespace quennix {

// One reading of the local date and time; parts of a second are dropped,
// never rounded (13:45:59.999 has second 59).
struct LocalDateTime {
  int year = 0;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// One reading of the local date and time with its offset from UTC in
// minutes, east positive: Berlin in winter is 60, New York in winter -300.
struct ZonedDateTime {
  LocalDateTime local;
  int utcOffsetMinutes = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Now, with the system's time zone and daylight-saving rules applied.
  virtual LocalDateTime currentLocalDateTime() = 0;

  // Now, with the offset from UTC that the system's rules give for now.
  virtual ZonedDateTime currentZonedDateTime() = 0;

  // Milliseconds since some moment before the run, never going back, whatever
  // is done to the wall clock.
  virtual std::uint64_t steadyMilliseconds() = 0;
};

}  // namespace quennix
