/*
 * Lists a folder's entries and looks up single paths on POSIX, telling each entry's kind and,
 * where it can, which file it is as a device and inode pair. readFolderEntries opens the folder,
 * skips "." and "..", and builds each entry from the record's type, asking fstatat relative to the
 * folder's descriptor only when the record gives no type. In a build with test hooks,
 * failNextReadingAfter registers a fault that the next reading of that very folder string
 * consumes. lookUpPath follows links and reports one that leads nowhere as a link without
 * identity.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

// Anything neither regular, folder nor link (a FIFO, device or socket) counts as other.
FoundKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FoundKind::file;
  if (S_ISDIR(mode)) return FoundKind::folder;
  if (S_ISLNK(mode)) return FoundKind::link;
  return FoundKind::other;
}

// An entry as the folder's record tells it; a file system that gives no
// type costs a look, links not followed.
FoundEntry entryOf(int directoryFd, dev_t device, const struct dirent& record) {
  // A record type not handled below, or a failed fstatat, keeps kind other but still gets the
  // identity made from the record's inode.
  FoundEntry found{record.d_name, FoundKind::other, std::nullopt};
  switch (record.d_type) {
    case DT_REG:
      found.kind = FoundKind::file;
      break;
    case DT_DIR:
      found.kind = FoundKind::folder;
      return found;
    case DT_LNK:
      found.kind = FoundKind::link;
      return found;
    case DT_UNKNOWN: {
      struct stat st;
      if (::fstatat(directoryFd, record.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
      found.kind = kindOf(st.st_mode);
      if (found.kind == FoundKind::folder || found.kind == FoundKind::link) return found;
      found.identity = identityFrom(st);
      return found;
    }
    default:
      break;
  }
  // The device is the listed folder's own, from the fstat of its descriptor.
  found.identity = FileIdentity{static_cast<std::uint64_t>(device), static_cast<std::uint64_t>(record.d_ino)};
  return found;
}

#ifdef QUENNIX_TEST_HOOKS
std::mutex failingMutex;
std::map<std::string, std::size_t> failingReadings;  // guarded by failingMutex

// How many entries the reading of `folder` gives before it fails, once.
std::optional<std::size_t> entriesBeforeAFault(const std::string& folder) {
  std::lock_guard<std::mutex> lock(failingMutex);
  auto failing = failingReadings.find(folder);
  if (failing == failingReadings.end()) return std::nullopt;
  std::size_t count = failing->second;
  // Erased so that the fault happens once: a second reading of the folder lists it whole.
  failingReadings.erase(failing);
  return count;
}
#else
std::optional<std::size_t> entriesBeforeAFault(const std::string& /*folder*/) { return std::nullopt; }
#endif

}  // namespace

#ifdef QUENNIX_TEST_HOOKS
void failNextReadingAfter(const std::string& folder, std::size_t count) {
  std::lock_guard<std::mutex> lock(failingMutex);
  // A later call for the same folder replaces the count instead of adding to it.
  failingReadings[folder] = count;
}
#endif

FolderListing readFolderEntries(const std::string& folder) {
  FolderListing listing;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    // ENOTDIR covers a path that runs through a file; any other error, such as no permission, is a
    // failure.
    listing.state = errno == ENOENT || errno == ENOTDIR ? ListingState::missing : ListingState::failed;
    return listing;
  }
  const std::optional<std::size_t> faultAfter = entriesBeforeAFault(folder);
  int fd = ::dirfd(dir);
  struct stat self;
  if (::fstat(fd, &self) != 0) {
    ::closedir(dir);
    listing.state = ListingState::failed;
    return listing;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, so errno must be cleared before each
    // call to tell them apart.
    errno = 0;
    const struct dirent* record = ::readdir(dir);
    if (record == nullptr) {
      // The end of the folder leaves errno as it was; a failed read sets it.
      if (errno != 0) listing.state = ListingState::failed;
      break;
    }
    std::string_view name = record->d_name;
    if (name == "." || name == "..") continue;
    // With a count of 2, two entries are kept and the third record ends the listing as failed, the
    // two kept.
    if (faultAfter && listing.entries.size() == *faultAfter) {
      listing.state = ListingState::failed;
      break;
    }
    listing.entries.push_back(entryOf(fd, self.st_dev, *record));
  }
  ::closedir(dir);
  return listing;
}

std::optional<FoundEntry> lookUpPath(const std::string& path) {
  std::string_view whole = path;
  std::size_t slash = whole.find_last_of('/');
  // The name is what follows the last slash: "a/b" gives "b", and "" gives "" while "." is
  // examined.
  std::string name(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  struct stat st;
  if (::stat(path.empty() ? "." : path.c_str(), &st) == 0)
    return FoundEntry{name, kindOf(st.st_mode), identityFrom(st)};
  // lstat is asked only after stat failed, so a link whose target cannot be reached is still
  // reported.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  return FoundEntry{name, FoundKind::link, std::nullopt};  // it leads nowhere
}

}  // namespace quennix::posix
