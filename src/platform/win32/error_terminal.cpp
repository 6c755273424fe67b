#include <mutex>
#include <string>

#include "platform/win32/win32_platform.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace quennix::win32 {
namespace {

// Held by the control handler from the ending on, so that nothing more is
// written to standard error; and by a thread that holds the endings.
std::recursive_mutex gEndingLock;
std::string gEndingBytes;  // under gEndingLock

bool writeError(const char* bytes, std::size_t count) {
  return writeWhole(::GetStdHandle(STD_ERROR_HANDLE), bytes, count);
}

// Called on the system's handler thread, after every handler added later
// (the run's own for -j) has let the request go on; the next one ends the
// process.
BOOL WINAPI writeEndingBytes(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    gEndingLock.lock();  // never given back: the process ends
    if (!gEndingBytes.empty()) writeError(gEndingBytes.data(), gEndingBytes.size());
  }
  return FALSE;
}

}  // namespace

bool writeWhole(HANDLE handle, const char* bytes, std::size_t count) {
  while (count > 0) {
    DWORD put = 0;
    if (!::WriteFile(handle, bytes, static_cast<DWORD>(count), &put, nullptr) || put == 0) return false;
    bytes += put;
    count -= put;
  }
  return true;
}

Win32ErrorTerminal::Win32ErrorTerminal() {
  // Added once, before any handler of the run: it is never added nor
  // removed while a request is handled, which under Wine would wait for
  // that handler.
  ::SetConsoleCtrlHandler(writeEndingBytes, TRUE);
  gEndingBytes.reserve(kMostEndingBytes);  // setting them takes no memory
}

TerminalFacts Win32ErrorTerminal::facts() {
  TerminalFacts facts;
  DWORD mode = 0;
  facts.errorIsTerminal = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  // A process has one console at most: a standard output that is a console
  // is that one.
  DWORD outputMode = 0;
  facts.outputIsThatTerminal =
      facts.errorIsTerminal && ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &outputMode) != 0;
  facts.erasesToLineEnd = facts.errorIsTerminal && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  return facts;
}

std::size_t Win32ErrorTerminal::columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? static_cast<std::size_t>(width) : 0;
}

bool Win32ErrorTerminal::write(const char* bytes, std::size_t count) {
  std::lock_guard guard(gEndingLock);
  return writeError(bytes, count);
}

void Win32ErrorTerminal::writeWhenEnding(std::string_view bytes) {
  std::lock_guard guard(gEndingLock);
  gEndingBytes.assign(bytes.substr(0, kMostEndingBytes));
}

void Win32ErrorTerminal::holdEndings() { gEndingLock.lock(); }

void Win32ErrorTerminal::releaseEndings() { gEndingLock.unlock(); }

}  // namespace quennix::win32
