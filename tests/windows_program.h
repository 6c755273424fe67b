// Runs of quennix.exe on Windows (under Wine in CI), with its standard
// output to a file or a handle of the test's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "windows_files.h"

namespace quennix::test {

struct ProgramRun {
  std::string output;
  DWORD status = 0;
};

// Starts quennix.exe in `folder` with the raw command line "quennix.exe " +
// `tail` and standard output (and error) to `output`, with `environment`
// ("NAME=value") set on top of the test's own; null when it cannot.
HANDLE startWithOutput(const Folder& folder, const std::wstring& tail, HANDLE output,
                       const std::vector<std::wstring>& environment = {});

// Starts quennix.exe as startWithOutput does, alone on a console of its own
// that has no window, as in a console window of its own.
HANDLE startOnItsOwnConsole(const Folder& folder, const std::wstring& tail, HANDLE output);

// Presses Ctrl+C on the console of `process` from a helper program that
// attaches to it (tests/ctrl_c_helper.cpp); false when the event did not go out.
bool pressCtrlC(HANDLE process);

// Waits until the process ends; its exit status.
DWORD finish(HANDLE process);

// Runs quennix.exe as startWithOutput does, until it ends.
DWORD runWithOutput(const Folder& folder, const std::wstring& tail, HANDLE output,
                    const std::vector<std::wstring>& environment = {});

// The same with standard output to a file, whose bytes come back.
ProgramRun runQuennix(const Folder& folder, const std::wstring& tail,
                      const std::vector<std::wstring>& environment = {});

}  // namespace quennix::test
