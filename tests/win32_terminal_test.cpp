// Standard error as a terminal on Windows, in-process: a file or a pipe is
// none, a console is one, and standard output is that terminal when it is
// a console too; the console's mode tells whether it erases to a line's
// end.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/win32_platform.h"
#include "windows_files.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace quennix::win32 {
namespace {

using test::Folder;

// The standard handles as they were, put back however the test ends.
class StandardHandles {
 public:
  StandardHandles() : output_(::GetStdHandle(STD_OUTPUT_HANDLE)), error_(::GetStdHandle(STD_ERROR_HANDLE)) {}
  ~StandardHandles() {
    ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
    ::SetStdHandle(STD_ERROR_HANDLE, error_);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

 private:
  HANDLE output_;
  HANDLE error_;
};

HANDLE newFile(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

TEST(Win32Terminal, AFileOrAPipeIsNoTerminal) {
  StandardHandles kept;
  Folder folder;
  HANDLE file = newFile(folder.file("err.txt"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
  Win32ErrorTerminal terminal;
  for (HANDLE error : {file, writer}) {
    ::SetStdHandle(STD_ERROR_HANDLE, error);
    ::SetStdHandle(STD_OUTPUT_HANDLE, error);
    TerminalFacts facts = terminal.facts();
    EXPECT_FALSE(facts.errorIsTerminal);
    EXPECT_FALSE(facts.outputIsThatTerminal);
    EXPECT_EQ(terminal.columns(), 0u);
  }
  ::SetStdHandle(STD_ERROR_HANDLE, file);
  EXPECT_TRUE(terminal.write("text", 4));
  ::CloseHandle(file);
  ::CloseHandle(reader);
  ::CloseHandle(writer);
  EXPECT_EQ(test::readFile(folder.file("err.txt")), test::bytesOf("text"));
}

// A console that Wine makes without a display does not work: this test
// runs on a display of its own (its own ctest entry, which sets
// QUENNIX_CONSOLE_TEST).
TEST(WindowsConsole, AConsoleIsATerminalAndStandardOutputIsItWhenItIsAConsoleToo) {
  char set[4];
  if (::GetEnvironmentVariableA("QUENNIX_CONSOLE_TEST", set, sizeof set) == 0) {
    GTEST_SKIP() << "runs only on a display of its own (its own ctest entry)";
  }
  StandardHandles kept;
  // A console of the test's own, whatever it had.
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE) << "no console to be had";
  Folder folder;
  HANDLE file = newFile(folder.file("out.txt"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  Win32ErrorTerminal terminal;

  ::SetStdHandle(STD_ERROR_HANDLE, console);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  TerminalFacts facts = terminal.facts();
  EXPECT_TRUE(facts.errorIsTerminal);
  EXPECT_FALSE(facts.outputIsThatTerminal) << "standard output to a file";
  EXPECT_GT(terminal.columns(), 0u);
  EXPECT_TRUE(terminal.write("\r", 1));

  ::SetStdHandle(STD_OUTPUT_HANDLE, console);
  EXPECT_TRUE(terminal.facts().outputIsThatTerminal) << "a process has one console";

  DWORD mode = 0;
  ASSERT_TRUE(::GetConsoleMode(console, &mode));
  if (::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    EXPECT_TRUE(terminal.facts().erasesToLineEnd);
  }
  ASSERT_TRUE(::SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING)));
  EXPECT_FALSE(terminal.facts().erasesToLineEnd) << "without virtual-terminal processing, blanks erase";
  ::SetConsoleMode(console, mode);

  ::CloseHandle(file);
  ::CloseHandle(console);
  ::FreeConsole();
}

}  // namespace
}  // namespace quennix::win32
