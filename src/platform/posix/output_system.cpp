#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/pending_removals.h"
#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

int fdOf(const NewFile& file) { return static_cast<int>(file.handle); }

StepResult failure(int error) {
  if (error == EEXIST) return StepResult::exists;
  return error == ENOENT ? StepResult::noFolder : StepResult::failed;
}

// Why a step that makes an entry in `folder` failed: noFolder where the
// folder is gone by now, also when the system said otherwise (a folder
// being removed meanwhile answers O_TMPFILE with EPERM on ext4).
StepResult failureIn(std::string_view folder, int error) {
  StepResult result = failure(error);
  if (result != StepResult::failed) return result;
  std::string path = folder.empty() ? std::string(".") : std::string(folder);
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT ? StepResult::noFolder : result;
}

// The folder part of a path, "" for a bare name.
std::string_view folderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::optional<FileIdentity> entryIdentity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identityFrom(st);
}

// Renames `from` to `to` only while nothing stands at `to`: in one step
// where the file system can (RENAME_NOREPLACE), else by a hard link that
// fails on an existing name, else by a look and a rename.
StepResult renameToFreeName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return StepResult::ok;
  if (errno != EINVAL && errno != ENOSYS) return failure(errno);
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return StepResult::ok;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return failure(errno);
  if (entryIdentity(to)) return StepResult::exists;
  return ::rename(from.c_str(), to.c_str()) == 0 ? StepResult::ok : failure(errno);
}

// Renames `from` over the entry `judged` at `to`, and over nothing else:
// the two are exchanged in one step, and exchanged back when what came
// away from `to` is another entry. Where the file system cannot exchange,
// a look just before the rename. noFolder: nothing stands at `to` now.
StepResult replaceEntry(const std::string& from, const std::string& to, FileIdentity judged) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    if (entryIdentity(from) == judged) {
      ::unlink(from.c_str());
      return StepResult::ok;
    }
    ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
    return StepResult::exists;
  }
  if (errno == ENOENT) return entryIdentity(from) ? StepResult::noFolder : StepResult::failed;
  if (errno != EINVAL && errno != ENOSYS) return failure(errno);
  std::optional<FileIdentity> standing = entryIdentity(to);
  if (!standing) return StepResult::noFolder;
  if (*standing != judged) return StepResult::exists;
  return ::rename(from.c_str(), to.c_str()) == 0 ? StepResult::ok : failure(errno);
}

#ifdef QUENNIX_TEST_HOOKS
// Builds with the tests only: with QUENNIX_TEST_STOP_AFTER_CREATE=N in the
// environment, the process stops itself (SIGSTOP) right after it has
// created its Nth output file (1 the first), so that a test can act while
// that output is open. Nothing else depends on it.
void created() {
  static const long stopAt = [] {
    const char* value = std::getenv("QUENNIX_TEST_STOP_AFTER_CREATE");
    return value == nullptr ? 0L : std::strtol(value, nullptr, 10);
  }();
  static std::atomic<long> count{0};
  if (stopAt > 0 && ++count == stopAt) ::raise(SIGSTOP);
}
#else
void created() {}
#endif

// A hidden file takes a name through its /proc/self/fd entry, which any
// user may link; without /proc only a privileged one could.
bool procFdsPresent() { return ::access("/proc/self/fd", X_OK) == 0; }

std::atomic<PendingRemovals*> gPendingRemovals{nullptr};
static_assert(std::atomic<PendingRemovals*>::is_always_lock_free);

void removePending(const char* path, PendingKind kind) {
  if (kind == PendingKind::file) {
    ::unlink(path);
  } else {
    ::rmdir(path);  // only while empty
  }
}

void removePendingAndEnd(int signal) {
  int saved = errno;  // in case the signal, raised again, does not end the process after all
  removePendingNow();
  writeEndingBytesNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

// Whether a signal's default action ends the process: all but those that
// are ignored, stop or continue it by default, and SIGKILL and SIGSTOP,
// which no handler sees.
bool endsTheProcess(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

// Outputs as hidden files (O_TMPFILE) where the file system and /proc
// allow, named temporary files elsewhere.
class PosixOutputSystem : public OutputSystem {
 public:
  PosixOutputSystem() : hiddenFilesLinkable_(procFdsPresent()) {}

  bool namedFilesVanish() const override { return false; }

  StepResult createHidden(const std::string& folder, NewFile& file) override {
    if (!hiddenFilesLinkable_) return StepResult::unsupported;
    int fd = inFolderOrByPath(folder.empty() ? std::string("./") : folder, true, [](int in, const char* name) {
      return ::openat(in, name, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    });
    if (fd >= 0) {
      file.handle = fd;
      created();
      return StepResult::ok;
    }
    // EISDIR: a kernel older than O_TMPFILE; EOPNOTSUPP: a file system without it.
    int error = errno;
    bool unsupported = error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
    return unsupported ? StepResult::unsupported : failureIn(folder, error);
  }

  StepResult createNamed(const std::string& path, NewFile& file) override {
    // O_EXCL: never an existing file, never through a link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      file.handle = fd;
      created();
      return StepResult::ok;
    }
    return failureIn(folderOf(path), errno);
  }

  void describe(NewFile& file) override {
    struct stat st;
    if (::fstat(fdOf(file), &st) != 0) return;
    file.identity = identityFrom(st);
    file.access = accessFrom(st);
  }

  bool write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
             std::size_t bodyCount) override {
    struct Piece {
      const std::uint8_t* bytes;
      std::size_t left;
    } pieces[] = {{head, headCount}, {body, bodyCount}};
    std::size_t first = 0;
    while (first < 2 && pieces[first].left == 0) ++first;
    while (first < 2) {
      iovec parts[2];
      int count = 0;
      for (std::size_t k = first; k < 2; ++k) {
        parts[count++] = iovec{const_cast<std::uint8_t*>(pieces[k].bytes), std::min(pieces[k].left, kMaxTransfer)};
      }
      ssize_t put = ::writev(fdOf(file), parts, count);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      for (auto done = static_cast<std::size_t>(put); done > 0;) {
        std::size_t taken = std::min(done, pieces[first].left);
        pieces[first].bytes += taken;
        pieces[first].left -= taken;
        done -= taken;
        if (pieces[first].left == 0) ++first;
      }
      while (first < 2 && pieces[first].left == 0) ++first;
    }
    return true;
  }

  StepResult link(NewFile& file, const std::string& path) override {
    // Linking the descriptor itself spares the walk through /proc; Linux
    // allows it to the file's own opener since 6.10, and to a privileged
    // user before.
    if (linksDescriptors_) {
      int fd = fdOf(file);
      auto linked = [fd](int in, const char* name) { return ::linkat(fd, "", in, name, AT_EMPTY_PATH); };
      if (inFolderOrByPath(path, true, linked) == 0) return StepResult::ok;
      // ENOENT is also what a kernel without the flag's use by its opener says.
      if (errno != ENOENT && errno != EPERM && errno != EINVAL) return failure(errno);
      linksDescriptors_ = false;
    }
    char entry[32];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fdOf(file));
    if (::linkat(AT_FDCWD, entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return StepResult::ok;
    return failureIn(folderOf(path), errno);
  }

  bool endWriting(NewFile& file) override { return close(file); }

  StepResult rename(NewFile& /*file*/, const std::string& from, const std::string& to,
                    const std::optional<FileIdentity>& replacing) override {
    if (replacing) {
      StepResult replaced = replaceEntry(from, to, *replacing);
      if (replaced != StepResult::noFolder) return replaced;
      // Nothing stands there any more: the name is free.
    }
    return renameToFreeName(from, to);
  }

  void passOnAccess(NewFile& file, const FileAccess& access) override {
    const FileAccess own = file.access.value_or(FileAccess{});
    if (own.owner != access.owner || own.group != access.group) {
      if (::fchown(fdOf(file), access.owner, access.group) != 0) {
        // Only the owner's group may be changed, or nothing: the new file stays ours.
      }
    }
    if (own.mode != access.mode) ::fchmod(fdOf(file), static_cast<mode_t>(access.mode));
  }

  bool close(NewFile& file) override {
    if (file.handle < 0) return true;
    int fd = fdOf(file);
    file.handle = -1;
    return ::close(fd) == 0 || errno == EINTR;  // after EINTR the descriptor is closed all the same
  }

  void remove(const std::string& path) override { ::unlink(path.c_str()); }

  void pause(int milliseconds) override {
    struct timespec wait {
      milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L
    };
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }

 private:
  bool hiddenFilesLinkable_;
  std::atomic<bool> linksDescriptors_{true};  // until linkat(AT_EMPTY_PATH) is refused once
};

}  // namespace

void setPendingRemovals(PendingRemovals* removals) { gPendingRemovals.store(removals); }

void removePendingNow() {
  if (PendingRemovals* removals = gPendingRemovals.load()) removals->take(removePending);
}

OutputSystem& outputSystem() {
  static PosixOutputSystem system;
  return system;
}

void removePendingOnSignals() {
  // The real-time signals included; those that the C library keeps for
  // itself (below SIGRTMIN) refuse a handler.
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (!endsTheProcess(signal) || (signal > SIGSYS && signal < SIGRTMIN)) continue;
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removePendingAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace quennix::posix
