// Standard error as a terminal, where a progress line can be drawn while a
// run goes on.
#pragma once

#include <cstddef>
#include <string_view>

namespace quennix {

// How standard error and standard output stand when they are looked at.
struct TerminalFacts {
  bool errorIsTerminal = false;       // standard error is a terminal (a console window)
  bool outputIsThatTerminal = false;  // standard output goes to that same terminal
  // It erases to the end of the line on "ESC [ K"; a Windows console
  // without virtual-terminal processing does not, nor a terminal whose
  // TERM is "dumb".
  bool erasesToLineEnd = true;
};

class ErrorTerminal {
 public:
  // The most bytes writeWhenEnding() keeps.
  static constexpr std::size_t kMostEndingBytes = 16384;

  virtual ~ErrorTerminal() = default;

  virtual TerminalFacts facts() = 0;

  // Its width in columns now (the user may change it); 0 when it cannot be
  // told.
  virtual std::size_t columns() = 0;

  // Writes the bytes to standard error as they are; false when they could
  // not all be written.
  virtual bool write(const char* bytes, std::size_t count) = 0;

  // From now on, when the process is ended from outside (on POSIX by a
  // signal or a fault whose default action ends it; on Windows by Ctrl+C,
  // Ctrl+Break or closing the console), `bytes` are written to standard
  // error first; the first kMostEndingBytes of them. Empty: nothing.
  virtual void writeWhenEnding(std::string_view bytes) = 0;
};

}  // namespace quennix
