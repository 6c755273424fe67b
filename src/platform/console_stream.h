// Standard output, where all of the program's text goes.
#pragma once

#include <cstddef>

namespace quennix {

struct ConsoleFacts {
  int programsSharing = 0;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
};

class ConsoleStream {
 public:
  virtual ~ConsoleStream() = default;

  // True when a person watches it as it comes (a terminal, a console
  // window), false when it goes to a file or a pipe.
  virtual bool interactive() const = 0;

  // Writes the bytes as they are; false when they could not all be written
  // (a closed pipe, a full disk, a standard output that was closed when the
  // program started). A failure never stops the program.
  virtual bool write(const char* bytes, std::size_t count) = 0;

  // How the program stands to its console: how many programs share it (0
  // where there is none, as on POSIX), and whether standard input and
  // standard output are that console.
  virtual ConsoleFacts facts() const = 0;

  // Waits until a key is pressed on the console.
  virtual void waitForKey() = 0;
};

}  // namespace quennix
