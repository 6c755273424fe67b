// The few steps that each system gives the atomic output
// (output/output_file.h), which alone decides in which order they are
// taken, when one is tried again and what is removed when a step fails.
// None of them prints, and none of them decides a policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace quennix {

// A new file being written: the system's own handle (a file descriptor on
// POSIX, a HANDLE on Windows), -1 when none is open, and what describe()
// found out about it.
struct NewFile {
  std::intptr_t handle = -1;
  FileIdentity identity;
  std::optional<FileAccess> access;  // its mode and owner, where the system has them
};

enum class StepResult {
  ok,
  exists,       // an entry already stands at the name
  readOnly,     // a read-only file stands at the name, which this system never
                // renames over (Windows)
  busy,         // another program holds the file or the name for now
  unsupported,  // the file system cannot take this step (no hidden files)
  noFolder,     // the folder the file or name is to go into does not exist (any more)
  failed,       // any other reason: no room, no permission
};

class OutputSystem {
 public:
  virtual ~OutputSystem() = default;

  // A new, empty file in `folder` ("" for the current one) that no name
  // shows, which the system removes by itself when it is closed or the
  // process ends however it ends (O_TMPFILE on Linux). Unsupported where
  // the file system makes no such file.
  virtual StepResult createHidden(const std::string& folder, NewFile& file) = 0;

  // A new, empty file at `path`, never an existing entry (exists) and never
  // through a link. Where namedFilesVanish(), it is marked so that the
  // system removes it when the process ends before rename() has given it
  // its name (Windows: its delete disposition).
  virtual StepResult createNamed(const std::string& path, NewFile& file) = 0;
  virtual bool namedFilesVanish() const = 0;

  // Fills in which file the new file is, and its mode and owner where the
  // system has them.
  virtual void describe(NewFile& file) = 0;

  // Appends all `headCount` bytes of `head`, then all of `body`, in one
  // call where the system can; false when they cannot all be written.
  virtual bool write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                     std::size_t bodyCount) = 0;

  // Gives a hidden file the name `path`, never replacing anything there
  // (exists).
  virtual StepResult link(NewFile& file, const std::string& path) = 0;

  // The last moment at which a write error of the file can show: POSIX
  // closes it here (a network file system reports late errors on close);
  // Windows, which renames through the handle, keeps it open. False on such
  // an error. Precondition: the file has a name.
  virtual bool endWriting(NewFile& file) = 0;

  // Renames the new file from `from` to `to`; both lie in the same folder.
  // With `replacing` none it never replaces an entry: exists when one stands
  // at `to`. With an identity it replaces only that very entry (a link not
  // followed), never a folder: exists when another entry stands there now;
  // readOnly when it is a read-only file that this system does not replace;
  // when nothing does any more, it takes the free name. Windows renames
  // through the file's handle and lifts its delete mark just before,
  // setting it again when the rename fails. Busy while another program
  // holds the file at `to` (or the new file) without delete sharing.
  virtual StepResult rename(NewFile& file, const std::string& from, const std::string& to,
                            const std::optional<FileIdentity>& replacing) = 0;

  // Gives the file the mode bits and owner `access`, as far as they differ
  // from its own and this user may set them (POSIX); nothing elsewhere.
  virtual void passOnAccess(NewFile& file, const FileAccess& access) = 0;

  // Closes the file if it is open; false when closing showed a late write
  // error. A hidden file, or a marked named one, goes with it.
  virtual bool close(NewFile& file) = 0;

  // Removes the entry at `path`, if any; no outcome.
  virtual void remove(const std::string& path) = 0;

  // Waits about `milliseconds`.
  virtual void pause(int milliseconds) = 0;
};

}  // namespace quennix
