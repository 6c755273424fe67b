#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {
namespace {

// The folders this thread used last, open as O_PATH descriptors, the one
// used longest ago replaced first; all closed when the thread ends.
class RecentFolders {
 public:
  RecentFolders() = default;
  RecentFolders(const RecentFolders&) = delete;
  RecentFolders& operator=(const RecentFolders&) = delete;
  ~RecentFolders() {
    for (Slot& slot : slots_) closeSlot(slot);
  }

  // The folder's descriptor, or -1 where it cannot be opened. A folder
  // found missing is not tried again until `retryMissing` (a step that is
  // to make something in it, after its folders were made).
  int descriptorOf(std::string_view folder, bool retryMissing) {
    for (Slot& slot : slots_) {
      if (slot.used == 0 || slot.folder != folder) continue;
      if (slot.fd >= 0 || !retryMissing) {
        slot.used = ++clock_;
        return slot.fd;
      }
      closeSlot(slot);
    }
    std::string path(folder);  // made before the open, so that no descriptor is lost to a failed allocation
    Slot* oldest = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.used < oldest->used) oldest = &slot;
    }
    closeSlot(*oldest);
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return -1;
    oldest->folder = std::move(path);
    oldest->fd = fd;
    oldest->used = ++clock_;
    return fd;
  }

  void forget(std::string_view folder) {
    for (Slot& slot : slots_) {
      if (slot.used != 0 && slot.folder == folder) closeSlot(slot);
    }
  }

 private:
  struct Slot {
    std::string folder;
    int fd = -1;             // -1 for a folder found missing
    std::uint64_t used = 0;  // 0: the slot is free
  };
  static void closeSlot(Slot& slot) {
    if (slot.fd >= 0) ::close(slot.fd);
    slot.fd = -1;
    slot.used = 0;
  }
  std::array<Slot, 4> slots_;  // an input folder and an output folder, with room to spare
  std::uint64_t clock_ = 0;
};

thread_local RecentFolders recentFolders;

}  // namespace

InFolder inFolder(const std::string& path, bool retryMissing) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return InFolder{AT_FDCWD, path.c_str(), {}};
  std::string_view folder = std::string_view(path).substr(0, slash + 1);
  const char* name = path.c_str() + slash + 1;
  if (*name == '\0') name = ".";
  int fd = recentFolders.descriptorOf(folder, retryMissing);
  if (fd < 0) return InFolder{AT_FDCWD, path.c_str(), {}};
  return InFolder{fd, name, folder};
}

void forgetFolder(const InFolder& place) {
  if (!place.folderPath.empty()) recentFolders.forget(place.folderPath);
}

}  // namespace quennix::posix
