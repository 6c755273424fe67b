// The system the program runs on: implemented once per platform, in
// platform/posix/ and platform/win32/.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quennix {

// The system's platform, made ready for the run on first use (on POSIX: a
// closed console pipe and a file size limit no longer end the process, and
// a signal that ends it removes what the run was writing first).
Platform& systemPlatform();

// The command line as the system hands it over: the arguments after the
// program's name, already split (POSIX), or the whole line in one piece,
// the program's name first (Windows), which the program splits by its own
// rules.
struct SystemCommandLine {
  std::vector<std::string> arguments;
  std::optional<std::string> wholeLine;
};
SystemCommandLine systemCommandLine(int argc, char** argv);

}  // namespace quennix
