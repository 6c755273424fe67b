/*
 * Serves the error terminal on POSIX: whether standard error is a terminal shared with standard
 * output, how wide it is, whole writes to it, and the bytes a signal handler writes when the
 * process ends. writeWhenEnding fills a static buffer whose atomic length writeEndingBytesNow
 * reads, so the handler touches only an atomic load and write(2). holdEndings and releaseEndings
 * nest per thread and must be paired, blocking all but the fault signals and restoring the mask
 * from before the outermost hold.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

// The bytes an ending signal writes to standard error: filled while their
// length is 0, so that a signal in between writes nothing.
char gEndingBytes[ErrorTerminal::kMostEndingBytes];
// Zeroed before the buffer is rewritten, so a handler running meanwhile sees 0 and writes nothing.
std::atomic<std::size_t> gEndingLength{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// The calling thread's holds, and its signal mask from before the first.
thread_local int tHolds = 0;
// Set only by the outermost hold and read only by the matching outermost release.
thread_local sigset_t tMaskBefore;

bool sameTerminal(int a, int b) {
  struct stat first;
  struct stat second;
  // Both must be character devices with the same device number; output piped to a file fails the
  // S_ISCHR test.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

TerminalFacts PosixErrorTerminal::facts() {
  TerminalFacts facts;
  facts.errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  facts.outputIsThatTerminal =
      facts.errorIsTerminal && ::isatty(STDOUT_FILENO) == 1 && sameTerminal(STDOUT_FILENO, STDERR_FILENO);
  const char* term = std::getenv("TERM");
  // An unset TERM counts as erasing; only "dumb" does not.
  facts.erasesToLineEnd = term == nullptr || std::strcmp(term, "dumb") != 0;
  return facts;
}

std::size_t PosixErrorTerminal::columns() {
  struct winsize size {};
  // 0 when standard error is no terminal or the size cannot be asked.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool writeWhole(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t put = ::write(fd, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes ends in false instead of looping forever.
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool PosixErrorTerminal::write(const char* bytes, std::size_t count) { return writeWhole(STDERR_FILENO, bytes, count); }

void PosixErrorTerminal::writeWhenEnding(std::string_view bytes) {
  gEndingLength.store(0);
  // Longer bytes are cut to the buffer's size.
  std::size_t length = std::min(bytes.size(), sizeof gEndingBytes);
  std::memcpy(gEndingBytes, bytes.data(), length);
  gEndingLength.store(length);
}

void PosixErrorTerminal::holdEndings() {
  // Only the outermost hold changes the mask; nested ones just count.
  if (tHolds++ != 0) return;
  // Every signal but the faults, which cannot wait.
  sigset_t held;
  ::sigfillset(&held);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) ::sigdelset(&held, fault);
  ::pthread_sigmask(SIG_BLOCK, &held, &tMaskBefore);
}

void PosixErrorTerminal::releaseEndings() {
  if (--tHolds == 0) ::pthread_sigmask(SIG_SETMASK, &tMaskBefore, nullptr);
}

void writeEndingBytesNow() {
  std::size_t length = gEndingLength.load();
  // Called from a handler, so it uses nothing but the atomic load and write(2).
  if (length != 0) writeWhole(STDERR_FILENO, gEndingBytes, length);
}

}  // namespace quennix::posix
