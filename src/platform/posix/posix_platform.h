// The POSIX implementations of the platform's interfaces. Only the files of
// this folder include system headers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/output_system.h"
#include "platform/pending_removals.h"
#include "platform/platform.h"

namespace quennix::posix {

// One read or write call moves at most this much, whatever the platform's
// own limit.
inline constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Which file a stat result is: its device and inode.
inline FileIdentity identityFrom(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Its permission bits and owner.
inline FileAccess accessFrom(const struct stat& st) {
  return FileAccess{static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// Every entry of `folder` ("" for the current one; otherwise ending in "/")
// in the order of the folder's records, with one read; a regular file's
// identity from its record, a link not followed.
FolderListing readFolderEntries(const std::string& folder);

#ifdef QUENNIX_TEST_HOOKS
// Builds with the tests only: the next reading of `folder` (as given to
// readFolderEntries) fails, as a disk or network error fails it, once it
// has given `count` entries.
void failNextReadingAfter(const std::string& folder, std::size_t count);
#endif

// What stands at `path` ("" for the current folder): one stat, and an lstat
// only where that fails.
std::optional<FoundEntry> lookUpPath(const std::string& path);

// Where a call for `path` goes relative to its folder: a descriptor of
// the folder (O_PATH) and the last part of the path ("." for a path that
// ends in "/"), so that the files of one folder cost no walk of its path
// each. Each thread keeps the few folders it used last open until it ends.
// A bare name goes to the current folder (AT_FDCWD), and so does the whole
// path where its folder cannot be opened; a folder found missing is not
// tried again (its calls go by the path) until a call with `retryMissing`,
// one that is to make an entry in it. `name` points into `path`.
struct InFolder {
  int folder;
  const char* name;
  std::string_view folderPath;  // empty where no descriptor was taken
};
InFolder inFolder(const std::string& path, bool retryMissing = false);

// Closes the descriptor of `place`'s folder after a call relative to it
// failed (inFolderOrByPath).
void forgetFolder(const InFolder& place);

// Makes `call(folder descriptor, name)` for `path` relative to its folder
// (inFolder); where that fails (gives less than 0), forgets the folder and
// makes the call again by the whole path, as another program may have
// removed the folder and made another at its path, or the descriptor may
// have taken the last one the process may hold. Gives what the last call
// gave, errno as it left it. Opening an input or an output file and
// linking one go so; a look goes by inFolder alone.
template <typename Call>
int inFolderOrByPath(const std::string& path, bool retryMissing, Call call) {
  InFolder place = inFolder(path, retryMissing);
  int result = call(place.folder, place.name);
  if (result >= 0 || place.folder == AT_FDCWD) return result;
  forgetFolder(place);
  return call(AT_FDCWD, path.c_str());
}

// The system's file calls (file_system.cpp) and output steps
// (output_system.cpp): outputs as hidden files (O_TMPFILE) where the file
// system and /proc allow, named temporary files elsewhere.
FileSystem& fileSystem();
OutputSystem& outputSystem();

// Each worker holds a file or two and the descriptors of the folders it
// uses; a run of 256 workers needs more than the usual soft limit of 1,024
// open files. Raises the soft limit to this, or to the hard one where that
// is lower; nothing where it is higher already.
inline constexpr rlim_t kOpenFilesWanted = 8192;
void raiseOpenFileLimit();

// Makes every catchable signal whose default action ends the process (the
// real-time ones, SIGPWR and SIGIO among them) remove the pending paths
// (platform/pending_removals.h) and write the ending bytes
// (writeEndingBytesNow) before it ends the program as it would have; a
// signal that is ignored (by the parent, or SIGPIPE and SIGXFSZ by the
// program) stays ignored.
void removePendingOnSignals();

// Opens /dev/null at each of the descriptors 0, 1 and 2 that is closed, in
// that order; false when `asked` was one of them.
bool openNullWhereClosed(int asked);

// The run's pending removals, which an ending signal takes; null: none.
void setPendingRemovals(PendingRemovals* removals);

// Removes every pending path now (async-signal-safe): unlinks a file,
// removes a folder while it is empty.
void removePendingNow();

// Writes the bytes that ErrorTerminal::writeWhenEnding() gave to standard
// error (async-signal-safe): what a signal that ends the process writes
// before it does.
void writeEndingBytesNow();

// Writes every byte to `fd`, again after an interrupted call; false when
// the system takes no more. Safe in a signal handler.
bool writeWhole(int fd, const char* bytes, std::size_t count);

// Standard error: a terminal when isatty says so; standard output is that
// terminal when it is a terminal of the same device.
class PosixErrorTerminal : public ErrorTerminal {
 public:
  TerminalFacts facts() override;
  std::size_t columns() override;
  bool write(const char* bytes, std::size_t count) override;
  void writeWhenEnding(std::string_view bytes) override;
  void holdEndings() override;
  void releaseEndings() override;
};

// Whether `signal` is a stop request: asynchronous, and its default action
// ends the process.
bool isStopRequest(int signal);

// The least memory limit that the process's cgroups set (`cgroupLines` as
// /proc/self/cgroup gives them, the hierarchies mounted below
// `cgroupRoot`): memory.max of version 2, memory.limit_in_bytes of version
// 1, of each group and its parents; none where no group sets one.
//   "0::/a/b" with <root>/a/memory.max "1000" and <root>/a/b/memory.max
//   "max": 1000
std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& cgroupLines, const std::string& cgroupRoot);

// A small block from the heap; a large one as fresh anonymous memory whose
// first `filled` bytes are backed at once, in large pages where the system
// has them, so that filling them costs no page fault per 4 KiB; the rest is
// left to the system's zero pages.
class PosixSoundMemory : public SoundMemory {
 public:
  std::uint8_t* obtain(std::size_t size, std::size_t filled) override;
  void release(std::uint8_t* block, std::size_t size) override;
  std::uint64_t physicalMemory() override;
  std::optional<std::uint64_t> memoryLeftUnderLimit() override;
};

// The stop requests (those not ignored), held: blocked in every thread of
// the run (which inherit the mask of the thread that holds them) and waited
// for by a thread of their own, which SIGURG wakes at the end; released,
// the first one that came ends the process as it would have.
class PosixInterruptions : public Interruptions {
 public:
  void removeWhenEnding(PendingRemovals* removals) override;
  void hold(std::function<void()> onRequest) override;
  void endNow() override;
  void release() override;

 private:
  static sigset_t requests();
  sigset_t held_{};
  std::thread waiter_;
  std::atomic<bool> done_{false};
  std::atomic<int> received_{0};
};

// The effective user's name in the password database.
class PosixLoginName : public LoginNameSource {
 public:
  std::optional<std::string> loginName() override;
};

}  // namespace quennix::posix
