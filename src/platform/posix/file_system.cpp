/*
 * Gives the POSIX file system: inputs read by offset, log files, folders made and removed, and the
 * facts about an output's name. A single instance lives behind fileSystem(). Opens go relative to
 * the folder descriptor found through inFolderOrByPath, and only a regular file becomes an
 * InputFile, whose size, identity and modification time are taken from fstat at opening.
 * openFileItself checks the entry without following a link and compares identities after opening,
 * so an entry swapped in between is refused.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

// Reads until `count` bytes, the end of the file or an error; a short count without failed means
// the file ended. Each pread asks at most kMaxTransfer bytes.
ReadResult readFullyAt(int fd, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  ReadResult result;
  while (result.count < count) {
    std::uint64_t at = offset + result.count;
    // pread cannot take an offset beyond off_t's range, so the read stops short there without
    // failing.
    if (at > kMaxOffset) break;  // no byte lies there
    std::size_t want = std::min(count - result.count, kMaxTransfer);
    ssize_t got = ::pread(fd, into + result.count, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.failed = true;
      break;
    }
    // 0 bytes read is the end of the file.
    if (got == 0) break;
    result.count += static_cast<std::size_t>(got);
  }
  return result;
}

FileTime modifiedOf(const struct stat& st) {
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

class PosixInputFile : public InputFile {
 public:
  // Size and time are fixed at opening; a file that grows later still reports the old size.
  PosixInputFile(int fd, const struct stat& st)
      : fd_(fd),
        size_(static_cast<std::uint64_t>(st.st_size)),
        identity_(identityFrom(st)),
        modified_(modifiedOf(st)) {}
  // The input owns its descriptor and closes it once.
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::uint64_t size() const override { return size_; }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    return readFullyAt(fd_, offset, into, count);
  }
  FileIdentity identity() const override { return identity_; }
  FileTime modified() const override { return modified_; }

 private:
  int fd_;
  std::uint64_t size_;
  FileIdentity identity_;
  FileTime modified_;
};

// A file written from its start, each write whole or failed.
class PosixLogFile : public ByteSink {
 public:
  explicit PosixLogFile(int fd) : fd_(fd) {}
  ~PosixLogFile() override { ::close(fd_); }
  PosixLogFile(const PosixLogFile&) = delete;
  PosixLogFile& operator=(const PosixLogFile&) = delete;
  bool write(const std::uint8_t* bytes, std::size_t count) override {
    return writeWhole(fd_, reinterpret_cast<const char*>(bytes), count);
  }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  // The effective user is read once, for mayWrite.
  PosixFileSystem() : effectiveUser_(::geteuid()) {}

  // The pattern is not used: every entry is listed.
  FolderListing readFolder(const std::string& folder, std::string_view /*pattern*/) override {
    return readFolderEntries(folder);
  }

  std::optional<FoundEntry> lookUp(const std::string& path) override { return lookUpPath(path); }

  bool isFolder(const std::string& path) override {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::unique_ptr<ByteSink> makeLogFile(const std::string& path) override {
    // An existing file is truncated; the mode is narrowed by the umask, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixLogFile>(fd);
  }

  FolderMade makeFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return FolderMade::made;
    // EEXIST is given whatever kind of entry stands there, a file as well as a folder.
    if (errno == EEXIST) return FolderMade::exists;
    return errno == ENOENT ? FolderMade::parentMissing : FolderMade::failed;
  }

  // The outcome is ignored; rmdir removes only an empty folder.
  void removeFolder(const std::string& path) override { ::rmdir(path.c_str()); }

  std::optional<FileIdentity> identityOf(const std::string& path) override {
    struct stat st;
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
    return identityFrom(st);
  }

  std::unique_ptr<InputFile> openInput(const std::string& path) override {
    // Unlike openFileItself, a link is followed here.
    return regularFile(openForReading(path, 0));
  }

  // Only a regular file is opened: opening a FIFO would let its writer go on.
  std::unique_ptr<InputFile> openFileItself(const std::string& path) override {
    InFolder place = inFolder(path);
    struct stat st;
    if (::fstatat(place.folder, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::unique_ptr<InputFile> file = regularFile(openForReading(path, O_NOFOLLOW));
    if (!file || file->identity() != identityFrom(st)) return nullptr;  // replaced meanwhile
    return file;
  }

  NameFacts outputNameFacts(const std::string& path) override {
    NameFacts facts;
    InFolder place = inFolder(path);
    struct stat st;
    if (::fstatat(place.folder, place.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing entry or folder gives none; any other error, such as EACCES, gives unreachable.
      facts.kind = errno == ENOENT || errno == ENOTDIR ? EntryKind::none : EntryKind::unreachable;
      return facts;
    }
    facts.identity = identityFrom(st);
    if (S_ISLNK(st.st_mode)) {
      facts.kind = EntryKind::link;
      // The identity of what the link leads to, none where it leads nowhere.
      facts.leadsTo = identityOf(path);
    } else if (S_ISDIR(st.st_mode)) {
      facts.kind = EntryKind::directory;
    } else if (S_ISREG(st.st_mode)) {
      facts.kind = EntryKind::file;
      // Read-only only when no one has a write bit: 0444 is, 0644 is not.
      facts.readOnly = (st.st_mode & 0222) == 0;
      facts.userMayWrite = mayWrite(path, st.st_mode, st.st_uid);
      facts.access = accessFrom(st);
      // How many names (hard links) the file has.
      facts.names = static_cast<std::uint32_t>(st.st_nlink);
    } else {
      facts.kind = EntryKind::special;
    }
    return facts;
  }

  std::string_view separators() const override { return "/"; }

  // Names are compared byte for byte, so case counts.
  std::string nameKey(std::string_view name) override { return std::string(name); }

  std::string consoleName(std::string_view name) override { return std::string(name); }

 private:
  // Opens `path` for reading, relative to its folder; `flags` are added to
  // the open's. O_NONBLOCK: a FIFO without a writer is refused here
  // instead of hanging.
  static int openForReading(const std::string& path, int flags) {
    // false: a folder found missing is not tried again here.
    return inFolderOrByPath(path, false, [flags](int folder, const char* name) {
      return ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
    });
  }

  // The input of the descriptor `fd` (-1: none) where it is a regular file;
  // any other is closed.
  static std::unique_ptr<InputFile> regularFile(int fd) {
    if (fd < 0) return nullptr;
    struct stat st;
    // A FIFO, device or failed fstat closes the descriptor so none is kept open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd, st);
  }

  // What the system lets this user do, told from the mode where it alone
  // tells it, so that the usual case (a file of one's own) costs no
  // further call: root may write any file, an owner as the owner's bits say.
  bool mayWrite(const std::string& path, unsigned mode, unsigned owner) const {
    if (effectiveUser_ == 0) return true;
    // An owner with mode 0444 gets false with no further call; another user's file is asked of
    // faccessat, with AT_EACCESS checking the effective ids.
    if (owner == effectiveUser_) return (mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }

  unsigned effectiveUser_;
};

}  // namespace

FileSystem& fileSystem() {
  // Made on the first call and kept for the process.
  static PosixFileSystem files;
  return files;
}

}  // namespace quennix::posix
