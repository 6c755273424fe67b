#include "platform/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <ctime>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

class PosixClock : public Clock {
 public:
  LocalDateTime currentLocalDateTime() override { return currentZonedDateTime().local; }
  ZonedDateTime currentZonedDateTime() override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    ZonedDateTime moment;
    moment.local.year = local.tm_year + 1900;
    moment.local.month = local.tm_mon + 1;
    moment.local.day = local.tm_mday;
    moment.local.hour = local.tm_hour;
    moment.local.minute = local.tm_min;
    moment.local.second = local.tm_sec;
    moment.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return moment;
  }
  std::uint64_t steadyMilliseconds() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  }
};

// The process's locale from the environment (LC_ALL, LC_NUMERIC, LC_TIME,
// LANG); the time separator is read off the locale's time format.
class PosixLocale : public LocaleSource {
 public:
  LocaleItems localeItems() override {
    std::setlocale(LC_ALL, "");
    LocaleItems items;
    if (const char* radix = ::nl_langinfo(RADIXCHAR)) items.decimalSeparator = radix;
    const char* timeFormat = ::nl_langinfo(T_FMT);
    const char* amPmFormat = ::nl_langinfo(T_FMT_AMPM);
    if (timeFormat != nullptr) items.timeFormat = timeFormat;
    if (amPmFormat != nullptr) items.amPmFormat = amPmFormat;
    static constexpr nl_item kMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                            MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    for (std::size_t month = 0; month < 12; ++month) {
      if (const char* name = ::nl_langinfo(kMonths[month])) items.monthNames[month] = name;
    }
    return items;
  }
};

// Standard output; interactive when it is a terminal.
class PosixConsole : public ConsoleStream {
 public:
  bool interactive() const override { return ::isatty(STDOUT_FILENO) == 1; }
  // No program of its own console: a terminal is always another program's.
  ConsoleFacts facts() const override { return ConsoleFacts{}; }
  void waitForKey() override {}
  explicit PosixConsole(bool closedAtStart) : closedAtStart_(closedAtStart) {}
  bool write(const char* bytes, std::size_t count) override {
    return !closedAtStart_ && writeWhole(STDOUT_FILENO, bytes, count);
  }

 private:
  bool closedAtStart_;
};

class PosixFailureSite : public FailureSite {
 public:
  std::string moduleName() override {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "quennix";
    std::string_view whole(path, static_cast<std::size_t>(length));
    return std::string(whole.substr(whole.rfind('/') + 1));
  }
  std::uint32_t imageOffset(std::uintptr_t codeAddress) override {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(codeAddress), &info) == 0 || info.dli_fbase == nullptr) {
      return static_cast<std::uint32_t>(codeAddress);
    }
    return static_cast<std::uint32_t>(codeAddress - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
  }
};

// The C library's allocator takes blocks of 128 KiB and more from the
// system one by one, and gives them back when they are freed, until it has
// seen such frees; the list, whose vectors double as a tree is walked,
// would take every doubling as new pages. From the start, blocks below
// 32 MiB come from the heap, and up to 64 MiB of it are kept once freed:
// where the allocator's own adjustment ends anyway. Sound blocks of 1 MiB
// and more are mapped on their own (sound_memory.cpp).
void tuneAllocator() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

void raiseOpenFileLimit() {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  rlim_t wanted = std::min<rlim_t>(files.rlim_max, kOpenFilesWanted);
  if (files.rlim_cur >= wanted) return;
  files.rlim_cur = wanted;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

bool openNullWhereClosed(int asked) {
  bool askedWasOpen = true;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: every one below it is open.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd && opened >= 0) ::close(opened);
    if (fd == asked) askedWasOpen = false;
  }
  return askedWasOpen;
}

}  // namespace quennix::posix

namespace quennix {

Platform& systemPlatform() {
  // Before any file is opened: no file of the run may become standard
  // output and take the console's text.
  static const bool outputClosed = !posix::openNullWhereClosed(STDOUT_FILENO);
  static posix::PosixClock clock;
  static posix::PosixLocale locale;
  static posix::PosixLoginName loginName;
  static posix::PosixConsole console(outputClosed);
  static posix::PosixSoundMemory soundMemory;
  static posix::PosixFailureSite failureSite;
  static posix::PosixInterruptions interruptions;
  static posix::PosixErrorTerminal errorTerminal;
  static Platform platform = [] {
    // A closed console pipe or a file size limit must not end the run: the
    // failing write is reported where it matters and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    posix::raiseOpenFileLimit();
    posix::tuneAllocator();
    posix::removePendingOnSignals();
    return Platform{posix::fileSystem(), posix::outputSystem(), clock,         locale,       loginName, console,
                    soundMemory,         failureSite,           interruptions, errorTerminal};
  }();
  return platform;
}

SystemCommandLine systemCommandLine(int argc, char** argv) {
  if (argc <= 1) return {};
  return SystemCommandLine{std::vector<std::string>(argv + 1, argv + argc), std::nullopt};
}

}  // namespace quennix
