#include "platform/system.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <utility>
// After windows.h, which it needs.
#include <lmcons.h>

#include "platform/win32/win32_platform.h"

namespace quennix::win32 {
namespace {

class Win32Clock : public Clock {
 public:
  LocalDateTime currentLocalDateTime() override {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LocalDateTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  }
  // The local time of one reading of the UTC clock by the time zone's rules
  // for that moment; the offset is the difference of the two.
  ZonedDateTime currentZonedDateTime() override {
    SYSTEMTIME utc;
    SYSTEMTIME local;
    ::GetSystemTime(&utc);
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    FILETIME utcTicks;
    FILETIME localTicks;
    ::SystemTimeToFileTime(&utc, &utcTicks);
    ::SystemTimeToFileTime(&local, &localTicks);
    auto ticks = [](const FILETIME& time) {
      return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    };
    constexpr std::int64_t kTicksPerMinute = 600000000;
    ZonedDateTime moment;
    moment.local = LocalDateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    moment.utcOffsetMinutes = static_cast<int>((ticks(localTicks) - ticks(utcTicks)) / kTicksPerMinute);
    return moment;
  }
  std::uint64_t steadyMilliseconds() override { return ::GetTickCount64(); }
};

// The thread's locale through GetLocaleInfoA: its bytes in the ANSI code page.
class Win32Locale : public LocaleSource {
 public:
  LocaleItems localeItems() override {
    LCID locale = ::GetThreadLocale();
    LocaleItems items;
    for (int month = 0; month < 12; ++month) {
      char name[256];
      if (::GetLocaleInfoA(locale, static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + month), name, sizeof name) > 0) {
        items.monthNames[static_cast<std::size_t>(month)] = name;
      }
    }
    items.decimalSeparator = separator(locale, LOCALE_SDECIMAL);
    items.timeSeparator = separator(locale, LOCALE_STIME);
    return items;
  }

 private:
  // Room for one byte and its terminator: a longer value does not fit and
  // counts as none.
  static std::optional<std::string> separator(LCID locale, LCTYPE item) {
    char value[2];
    if (::GetLocaleInfoA(locale, item, value, sizeof value) == 0) return std::nullopt;
    return std::string(value);
  }
};

// GetUserNameA, room for the longest name Windows allows (UNLEN) and its NUL.
class Win32LoginName : public LoginNameSource {
 public:
  std::optional<std::string> loginName() override {
    char name[UNLEN + 1];
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size) || size == 0) return std::nullopt;
    return std::string(name, size - 1);
  }
};

bool isConsole(DWORD standardHandle) {
  DWORD mode;
  return ::GetConsoleMode(::GetStdHandle(standardHandle), &mode) != 0;
}

bool isModifier(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
         key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// The standard output handle; interactive when it is a console.
class Win32Console : public ConsoleStream {
 public:
  bool interactive() const override { return isConsole(STD_OUTPUT_HANDLE); }
  ConsoleFacts facts() const override {
    DWORD programs[2];
    return ConsoleFacts{static_cast<int>(::GetConsoleProcessList(programs, 2)), isConsole(STD_INPUT_HANDLE),
                        isConsole(STD_OUTPUT_HANDLE)};
  }
  // A key pressed before the question counts not; a modifier alone is no key.
  void waitForKey() override {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record;
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (record.EventType == KEY_EVENT && key.bKeyDown && !isModifier(key.wVirtualKeyCode)) return;
    }
  }
  explicit Win32Console(bool closedAtStart) : closedAtStart_(closedAtStart) {}
  bool write(const char* bytes, std::size_t count) override {
    return !closedAtStart_ && writeWhole(::GetStdHandle(STD_OUTPUT_HANDLE), bytes, count);
  }

 private:
  bool closedAtStart_;
};

// VirtualAlloc's pages come zero-filled.
class Win32SoundMemory : public SoundMemory {
 public:
  std::uint8_t* obtain(std::size_t size, std::size_t /*filled*/) override {
    return static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  void release(std::uint8_t* block, std::size_t /*size*/) override { ::VirtualFree(block, 0, MEM_RELEASE); }
  std::uint64_t physicalMemory() override {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
  }
  // A job's memory limit fails an allocation instead of ending the process.
  std::optional<std::uint64_t> memoryLeftUnderLimit() override { return std::nullopt; }
};

// Ctrl+C, Ctrl+Break and closing the console, held: the system's handler
// thread tells the run and waits until the run has written what it must,
// then lets the default handler end the process.
//
// The handler and release() decide under one lock: either the request came
// first, and release() lets the waiting handler go on; or holding ended
// first, and the handler leaves the request to the default handler at
// once. So no handler waits when release() removes it, which under Wine
// would never return while one did (a handler runs under the lock that
// adding and removing one take), and none wakes to a run that has gone.
class Win32Interruptions : public Interruptions {
 public:
  // Outputs are files marked for deletion: the system removes them.
  void removeWhenEnding(PendingRemovals* /*removals*/) override {}
  void hold(std::function<void()> onRequest) override {
    onRequest_ = std::move(onRequest);
    released_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
      std::lock_guard guard(lock_);
      held_ = this;
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
  }
  void release() override {
    bool received;
    {
      std::lock_guard guard(lock_);
      received = received_;
      if (!received) held_ = nullptr;
    }
    if (!received) {
      ::SetConsoleCtrlHandler(onControl, FALSE);
      ::CloseHandle(released_);
      return;
    }
    ::SetEvent(released_);
    ::Sleep(INFINITE);  // the handler's thread ends the process
  }
  // Called by the run from within a request: that request's handler goes on
  // to the default handler, which ends the process at once.
  void endNow() override { endAtOnce_ = true; }

 private:
  static BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    Win32Interruptions* held = nullptr;
    {
      std::lock_guard guard(lock_);
      held = held_;
      if (held == nullptr) return FALSE;
      held->received_ = true;
      held->onRequest_();
      if (held->endAtOnce_) return FALSE;
    }
    ::WaitForSingleObject(held->released_, INFINITE);
    return FALSE;
  }

  static inline std::mutex lock_;
  static inline Win32Interruptions* held_ = nullptr;  // under lock_
  std::function<void()> onRequest_;
  HANDLE released_ = nullptr;
  bool received_ = false;   // under lock_
  bool endAtOnce_ = false;  // under lock_
};

class Win32FailureSite : public FailureSite {
 public:
  std::string moduleName() override {
    char path[MAX_PATH];
    DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string_view whole(path, length);
    return std::string(whole.substr(whole.find_last_of('\\') + 1));
  }
  std::uint32_t imageOffset(std::uintptr_t codeAddress) override {
    auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
    return static_cast<std::uint32_t>(codeAddress - base);
  }
};

}  // namespace

bool openNullWhereClosed(DWORD asked) {
  bool askedWasOpen = true;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    bool open = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
                (::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR);
    if (open) continue;
    DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    HANDLE null = ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
    if (which == asked) askedWasOpen = false;
  }
  return askedWasOpen;
}

}  // namespace quennix::win32

namespace quennix {

Platform& systemPlatform() {
  static win32::Win32Clock clock;
  static win32::Win32Locale locale;
  static win32::Win32LoginName loginName;
  // Before any file is opened: no file of the run may take the handle
  // value of a standard handle that was closed, and the console's text.
  static const bool outputClosed = !win32::openNullWhereClosed(STD_OUTPUT_HANDLE);
  static win32::Win32Console console(outputClosed);
  static win32::Win32SoundMemory soundMemory;
  static win32::Win32FailureSite failureSite;
  static win32::Win32Interruptions interruptions;
  static win32::Win32ErrorTerminal errorTerminal;
  static Platform platform{win32::fileSystem(), win32::outputSystem(), clock,         locale,       loginName, console,
                           soundMemory,         failureSite,           interruptions, errorTerminal};
  return platform;
}

SystemCommandLine systemCommandLine(int /*argc*/, char** /*argv*/) {
  return SystemCommandLine{{}, win32::utf8FromWide(::GetCommandLineW())};
}

}  // namespace quennix
