/*
 * Starts quennix.exe as a child process for end-to-end tests and collects its exit status and
 * standard output. start builds the call to CreateProcessW: both standard output and error go to a
 * handle the caller supplies, the current directory is the test's Folder, and the environment
 * block comes from environmentWith. startWithOutput and startOnItsOwnConsole return the process
 * handle, finish waits for it and closes it, runWithOutput joins the two, and runQuennix adds a
 * temporary output file beside the Folder. pressCtrlC starts a separate helper executable and
 * judges it by its exit code.
 */
#include "windows_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

#include "fixtures.h"
#include "platform/win32/win32_platform.h"

namespace quennix::test {
namespace {

using win32::wideFromUtf8;

// The test's own environment block with `entries` ("NAME=value") set on
// top; empty when there are none (the child then inherits the test's).
std::wstring environmentWith(const std::vector<std::wstring>& entries) {
  std::wstring block;
  if (entries.empty()) return block;
  // The search for '=' starts at index 1, so a name that begins with '=', as Windows' per-drive
  // entries such as "=C:=C:\\x" do, keeps that sign.
  auto nameOf = [](std::wstring_view entry) { return entry.substr(0, entry.find(L'=', 1)); };
  wchar_t* own = ::GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings that ends with an empty one, so the walk stops at
  // the first empty string.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Names are compared case-sensitively, so "path=x" does not drop an inherited "Path".
    bool replaced = std::any_of(entries.begin(), entries.end(),
                                [&](const std::wstring& set) { return nameOf(set) == nameOf(entry); });
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(own);
  // Requested entries are appended in the order given, after the inherited ones; duplicates among
  // them are all kept.
  for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
  // Every entry already ends in its own NUL, so this extra one closes the block with two in a row.
  block.push_back(L'\0');
  return block;
}

HANDLE start(const Folder& folder, const std::wstring& tail, HANDLE output,
             const std::vector<std::wstring>& environment, DWORD creation) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // No handle for standard input.
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring block = environmentWith(environment);
  std::wstring commandLine = L"quennix.exe " + tail;
  PROCESS_INFORMATION process{};
  // bInheritHandles is TRUE so the child receives `output`, which must itself be inheritable, as
  // runQuennix makes it. The executable comes from QUENNIX_BINARY, while the command line keeps
  // the tail exactly as written, so the child splits the quoting itself. An empty block passes
  // null, and the child inherits the test's environment.
  BOOL started = ::CreateProcessW(wideFromUtf8(QUENNIX_BINARY).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT | creation, block.empty() ? nullptr : block.data(),
                                  folder.path.c_str(), &startup, &process);
  EXPECT_TRUE(started) << "cannot start " << QUENNIX_BINARY;
  // A failed start gives null; runWithOutput checks for it before waiting.
  if (!started) return nullptr;
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

HANDLE startWithOutput(const Folder& folder, const std::wstring& tail, HANDLE output,
                       const std::vector<std::wstring>& environment) {
  return start(folder, tail, output, environment, 0);
}

HANDLE startOnItsOwnConsole(const Folder& folder, const std::wstring& tail, HANDLE output) {
  // CREATE_NO_WINDOW gives the child a console of its own, which pressCtrlC can target apart from
  // the test's.
  return start(folder, tail, output, {}, CREATE_NO_WINDOW);
}

bool pressCtrlC(HANDLE process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The helper takes the target's process id as its only argument.
  std::wstring commandLine = L"quennix_ctrl_c.exe " + std::to_wstring(::GetProcessId(process));
  PROCESS_INFORMATION helper{};
  // No console of its own: it attaches to the run's.
  if (!::CreateProcessW(wideFromUtf8(QUENNIX_CTRL_C).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS, nullptr, nullptr, &startup, &helper)) {
    ADD_FAILURE() << "cannot start " << QUENNIX_CTRL_C;
    return false;
  }
  ::CloseHandle(helper.hThread);
  // finish waits for the helper and closes its handle; any non-zero exit code counts as the event
  // not having gone out.
  DWORD status = finish(helper.hProcess);
  EXPECT_EQ(status, 0u) << "the helper's error code";
  return status == 0;
}

DWORD finish(HANDLE process) {
  // Waits at most 120000 ms, two minutes. On a timeout the expectation fails, and the exit code
  // read next is STILL_ACTIVE.
  EXPECT_EQ(::WaitForSingleObject(process, 120000), WAIT_OBJECT_0);
  // Starts as all ones, so a failed GetExitCodeProcess leaves 0xFFFFFFFF.
  DWORD status = ~DWORD{0};
  ::GetExitCodeProcess(process, &status);
  ::CloseHandle(process);
  return status;
}

DWORD runWithOutput(const Folder& folder, const std::wstring& tail, HANDLE output,
                    const std::vector<std::wstring>& environment) {
  HANDLE process = startWithOutput(folder, tail, output, environment);
  // The same all-ones value stands for a process that never started.
  return process != nullptr ? finish(process) : ~DWORD{0};
}

ProgramRun runQuennix(const Folder& folder, const std::wstring& tail, const std::vector<std::wstring>& environment) {
  // Inheritable, since CreateProcessW passes only inheritable handles to the child.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // The output file sits beside the folder, not inside it, so it never matches a run's masks or
  // shows up in namesIn.
  std::wstring outputPath = folder.path + L".out";
  HANDLE output = ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  ProgramRun run;
  run.status = runWithOutput(folder, tail, output, environment);
  ::CloseHandle(output);
  Bytes bytes = readFile(outputPath);
  run.output.assign(bytes.begin(), bytes.end());
  ::DeleteFileW(outputPath.c_str());
  return run;
}

}  // namespace quennix::test
