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

  // From holdEndings() to the releaseEndings() that matches it (they nest),
  // an ending from outside waits: on POSIX the calling thread takes no
  // asynchronous signal (a thread it starts meanwhile takes none at all),
  // on Windows the console's control handler waits. So text written
  // meanwhile and the ending bytes set for it change as one: an ending
  // never writes text again that has gone out, nor loses text held back.
  // Once an ending has written its bytes, every later write waits until the
  // process ends.
  virtual void holdEndings() = 0;
  virtual void releaseEndings() = 0;
};

// Holds the endings for as long as it lives.
class EndingsHeld {
 public:
  explicit EndingsHeld(ErrorTerminal& terminal) : terminal_(terminal) { terminal_.holdEndings(); }
  ~EndingsHeld() { terminal_.releaseEndings(); }
  EndingsHeld(const EndingsHeld&) = delete;
  EndingsHeld& operator=(const EndingsHeld&) = delete;

 private:
  ErrorTerminal& terminal_;
};

}  // namespace quennix
