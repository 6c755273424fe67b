// The file calls of the batch: the directory search behind a mask and the
// folders below a folder, inputs opened for reading, the facts about what
// stands at an output name, and the folders that outputs need.
// The outputs themselves are written by the output module
// (platform/output_file.h) on the system's output calls
// (platform/output_system.h).
//
// Names are byte strings in the platform's own form of a file name (the
// bytes the system stores on Linux, UTF-8 on Windows); consoleName turns a
// name into the bytes the console shows.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_source.h"

namespace quennix {

// Which file a name stands for, whatever the path or link that reached it:
// device and inode on Linux, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// One file a mask found: the mask's directory part as given ("" or ending
// in a separator) and the bare name in it.
struct FoundFile {
  std::string directory;
  std::string name;
};

// The folders in a folder, when it can be read.
struct FolderSearch {
  bool readable = false;
  std::vector<std::string> names;
};

enum class FolderMade {
  made,
  exists,         // an entry stands at the name (a folder, or a file in the way)
  parentMissing,  // the folder it would go into does not exist
  failed,         // no permission, no room
};

// An input, open for reading until it is destroyed.
class InputFile : public ByteSource {
 public:
  virtual FileIdentity identity() const = 0;
};

// A file's permission bits and owner, where the system has them (POSIX).
struct FileAccess {
  std::uint32_t mode = 0;  // the 07777 bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What kind of entry stands at a name.
enum class EntryKind {
  none,         // nothing: the name is free
  file,         // a regular file
  link,         // a symbolic link (on Windows a reparse point that is no folder)
  directory,    // a folder, or a link to one that the system treats as a folder
  special,      // a FIFO, a socket or a device node: an entry that can be replaced
  unreachable,  // something answers to the name but cannot be looked at or
                // replaced: a device name (NUL, CON), a file held by another
                // program, a folder this user may not search
};

// The facts about one output name, as the file system sees them at one
// moment; what the batch makes of them is the batch's own rule.
//   nothing there            -> {none}
//   a file                   -> {file, its identity, writable, its access}
//   a link to a file         -> {link, the link's identity, leadsTo the file's}
//   a link that leads nowhere -> {link, the link's identity, leadsTo none}
struct NameFacts {
  EntryKind kind = EntryKind::none;
  FileIdentity identity;                // the entry itself, a link not followed
  std::optional<FileIdentity> leadsTo;  // a link: the file it leads to
  // A file: whether this user may write it. A file without any write
  // permission (POSIX) or with the read-only attribute (Windows) is never
  // writable, for any user, root and administrators included.
  bool writable = false;
  std::optional<FileAccess> access;  // a file: its mode and owner, where the system has them
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The files a mask finds, never a directory or a link to one, in the
  // platform's order. A mask that finds nothing, or cannot be searched,
  // gives none.
  virtual std::vector<FoundFile> findFiles(std::string_view mask) = 0;

  // The folders in `folder` ("" for the current one, else ending in a
  // separator): never "." or "..", never a link to a folder (a symbolic
  // link, or on Windows any reparse point that is a folder), names starting
  // with a dot included; in byte order on Linux, in the search's order on
  // Windows. Not readable when the folder cannot be listed.
  virtual FolderSearch findFolders(const std::string& folder) = 0;

  // Whether `path` names a folder, or a link to one.
  virtual bool isFolder(const std::string& path) = 0;

  // The identity of the file or folder at `path`, links followed; none when
  // there is no such entry or it cannot be reached.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) = 0;

  // Opens a regular file for reading, others may read it too; null when it
  // cannot be opened or is no regular file (a device, a FIFO).
  virtual std::unique_ptr<InputFile> openInput(const std::string& path) = 0;

  // What stands at `path` now. Never follows a link to write or look
  // further than its target's identity, and never waits (a FIFO there is
  // not opened).
  virtual NameFacts outputNameFacts(const std::string& path) = 0;

  // Makes the folder `path` (no separator at its end), on POSIX with mode
  // 0777 less the umask; its parent must exist.
  virtual FolderMade makeFolder(const std::string& path) = 0;

  // Removes the folder `path` if it is empty; no outcome.
  virtual void removeFolder(const std::string& path) = 0;

  // The bytes that end a folder part of a path, the one this system writes
  // first: "/" on Linux; "\\/:" on Windows, where a drive ends in ":".
  virtual std::string_view separators() const = 0;

  // A bare name in the form in which the file system compares names: the
  // name itself on Linux, where case matters; its upper-case form on
  // Windows, where two names that differ only in case are one.
  virtual std::string nameKey(std::string_view name) = 0;

  // A name as the console shows it, in the console's bytes.
  virtual std::string consoleName(std::string_view name) = 0;
};

}  // namespace quennix
