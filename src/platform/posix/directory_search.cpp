#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/mask.h"
#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

bool isDirectoryAt(int directoryFd, const char* name) {
  struct stat st;
  return ::fstatat(directoryFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> exactName(const std::string& directory, std::string_view name) {
  std::string path = directory + std::string(name);
  struct stat st;
  if (name.empty() || ::lstat(path.c_str(), &st) != 0) return {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return {std::string(name)};
}

// Gives each entry of `directory` ("" for the current one) but "." and
// ".." to `take`, with the directory's descriptor; false when it cannot be
// read.
template <typename Take>
bool readEntries(const std::string& directory, Take take) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  while (const struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") take(::dirfd(dir), *entry);
  }
  ::closedir(dir);
  return true;
}

}  // namespace

std::vector<std::string> findMatchingNames(const std::string& directory, std::string_view pattern) {
  if (!hasWildcards(pattern)) return exactName(directory, pattern);
  std::vector<std::string> names;
  readEntries(directory, [&](int fd, const struct dirent& entry) {
    if (entry.d_type == DT_DIR || !matchesPattern(pattern, entry.d_name)) return;
    bool mayBeDirectory = entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
    if (!mayBeDirectory || !isDirectoryAt(fd, entry.d_name)) names.emplace_back(entry.d_name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

FolderSearch findFolderNames(const std::string& directory) {
  FolderSearch search;
  search.readable = readEntries(directory, [&](int fd, const struct dirent& entry) {
    bool folder = entry.d_type == DT_DIR;
    if (entry.d_type == DT_UNKNOWN) {
      struct stat st;  // links not followed: a link to a folder is not walked
      folder = ::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) search.names.emplace_back(entry.d_name);
  });
  std::sort(search.names.begin(), search.names.end());
  return search;
}

}  // namespace quennix::posix
