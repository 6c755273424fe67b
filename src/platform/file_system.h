// The file calls of the batch: what a folder holds and what stands at a
// name, inputs opened for reading, the facts about what stands at an output
// name, and the folders that outputs need. Which of the entries found make
// the list is decided above, once for every system (listing/file_list.h).
// The outputs themselves are written by the atomic output
// (output/output_file.h) on the system's output steps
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
#include <unordered_set>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/byte_source.h"

namespace quennix {

// Which file a name stands for, whatever the path or link that reached it:
// device and inode on Linux, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// For sets and maps of identities that are only looked up, never walked in
// order. The files of one folder mostly have neighbouring numbers, and keep
// them here: a run that goes from file to file of a folder looks at
// neighbouring places of a table (the volume is mixed in, as it rarely
// differs).
struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return static_cast<std::size_t>(identity.file + identity.volume * 0x9E3779B97F4A7C15u);
  }
};
using FileIdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

// When a file's bytes were last changed, as the system returns it: whole
// seconds since 1970 and nanoseconds on POSIX; on Windows the 100 ns units
// since 1601, as seconds and units. Only times of one system are compared,
// and a later time is greater.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t fraction = 0;  // below one second, in the system's units
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// What a folder's entry is, as far as the search tells it without
// following a link.
enum class FoundKind {
  file,        // a regular file
  folder,      // a folder that is no link
  folderLink,  // a link to a folder that the system treats as a folder (a
               // junction or folder link on Windows): neither file nor folder
  link,        // a symbolic link (to a file, a folder, or nothing)
  other,       // a FIFO, a socket, a device: listed like a file, which it is not
};

// One entry of a folder.
struct FoundEntry {
  std::string name;  // bare, as the folder stores it
  FoundKind kind = FoundKind::file;
  std::optional<FileIdentity> identity;  // where the search gives it cheaply; never a link's
};

enum class ListingState {
  read,     // every entry was read
  missing,  // no such folder (or no folder at that path)
  failed,   // it could not be read, or its reading failed part-way
};

// The entries of one folder, "." and ".." never among them.
struct FolderListing {
  ListingState state = ListingState::read;
  std::vector<FoundEntry> entries;  // those read before a failure, too
  bool matched = false;             // only the entries the pattern matches, by the system's rules (Windows)
  bool ordered = false;             // in an order of the system's that the list keeps; else in none (Linux)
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
  virtual FileTime modified() const = 0;  // as it was when the file was opened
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
//   a file                   -> {file, its identity, readOnly, userMayWrite, its access}
//   a link to a file         -> {link, the link's identity, leadsTo the file's}
//   a link that leads nowhere -> {link, the link's identity, leadsTo none}
struct NameFacts {
  EntryKind kind = EntryKind::none;
  FileIdentity identity;                // the entry itself, a link not followed
  std::optional<FileIdentity> leadsTo;  // a link: the file it leads to
  // A file: whether it has no write permission for anyone (POSIX) or the
  // read-only attribute (Windows), and whether the system lets this user
  // write it (root may write any file on POSIX).
  bool readOnly = false;
  bool userMayWrite = false;
  std::optional<FileAccess> access;  // a file: its mode and owner, where the system has them
  std::uint32_t names = 1;           // a file: how many names it has (hard links)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The entries of `folder` ("" for the current one, else ending in a
  // separator), reading it once. A system that matches names itself
  // (Windows) gives only those that `pattern` matches, and says so; any
  // other gives them all, for the caller to match.
  virtual FolderListing readFolder(const std::string& folder, std::string_view pattern) = 0;

  // What stands at `path`, links followed, with one look where the system
  // allows: a file, folder or other entry with its identity; a link that
  // leads nowhere as a link without one; none when nothing can be found
  // there. Its name is the last part of `path`, or on Windows the name as
  // the folder stores it.
  virtual std::optional<FoundEntry> lookUp(const std::string& path) = 0;

  // Whether `path` names a folder, or a link to one.
  virtual bool isFolder(const std::string& path) = 0;

  // The identity of the file or folder at `path`, links followed; none when
  // there is no such entry or it cannot be reached.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) = 0;

  // Opens a regular file for reading, others may read it too; null when it
  // cannot be opened or is no regular file (a device, a FIFO).
  virtual std::unique_ptr<InputFile> openInput(const std::string& path) = 0;

  // The same for the entry at `path` itself: null where a link stands
  // there (a symbolic link on Windows too), whatever it leads to.
  virtual std::unique_ptr<InputFile> openFileItself(const std::string& path) = 0;

  // What stands at `path` now. Never follows a link to write or look
  // further than its target's identity, and never waits (a FIFO there is
  // not opened).
  virtual NameFacts outputNameFacts(const std::string& path) = 0;

  // A file the run writes from its start (the log): made at `path`, or
  // emptied where a file stands there (a link is followed), each write
  // appended whole or failed; others may read it meanwhile.
  // Null where it cannot be made (no such folder, a folder at the name,
  // no permission).
  virtual std::unique_ptr<ByteSink> makeLogFile(const std::string& path) = 0;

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
