// The POSIX implementations of the platform's interfaces. Only the files of
// this folder include system headers.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_system.h"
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

// The names in `directory` ("" for the current one; otherwise ending in
// "/") that match `pattern` (platform/mask.h), sorted by byte value. Entries
// that are directories, or links to directories, are never taken; "." and
// ".." never match; names starting with a dot are taken like any other. A
// pattern without wildcards finds exactly that entry, if it exists.
std::vector<std::string> findMatchingNames(const std::string& directory, std::string_view pattern);

// The folders in `directory` ("" for the current one; otherwise ending in
// "/"), sorted by byte value; links to folders are left out.
FolderSearch findFolderNames(const std::string& directory);

// The system's file calls (file_system.cpp) and output steps
// (output_system.cpp): outputs as hidden files (O_TMPFILE) where the file
// system and /proc allow, named temporary files elsewhere.
FileSystem& fileSystem();
OutputSystem& outputSystem();

// Makes the signals that end a process by default (SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU) remove a
// pending temporary output (platform/output_file.h) before they end the
// program as they would have; a signal that the parent set to be ignored
// stays ignored.
void removePendingOutputOnSignals();

// A small block from the heap; a large one as fresh anonymous memory whose
// first `filled` bytes are backed at once, in large pages where the system
// has them, so that filling them costs no page fault per 4 KiB; the rest is
// left to the system's zero pages.
class PosixSoundMemory : public SoundMemory {
 public:
  std::uint8_t* obtain(std::size_t size, std::size_t filled) override;
  void release(std::uint8_t* block, std::size_t size) override;
};

// The effective user's name in the password database, looked up once: the
// program never changes its user.
class PosixLoginName : public LoginNameSource {
 public:
  std::optional<std::string> loginName() override;

 private:
  bool known_ = false;
  std::optional<std::string> knownName_;
};

}  // namespace quennix::posix
