#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_platform.h"

namespace quennix::win32 {
namespace {

// An open handle that closes itself.
struct Handle {
  explicit Handle(HANDLE value) : handle(value) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE handle;
};

// Opens a name for its attributes only (no read or write access, so that no
// share mode stands in the way), links followed or not.
HANDLE openForQuery(const std::string& path, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(systemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

// Every entry a search of `mask` gives, in its order, to `take`: read when
// the search ran to its end (or nothing matches), missing when the folder
// is not there, failed when it could not start or broke off.
template <typename Take>
ListingState search(const std::string& mask, Take take) {
  WIN32_FIND_DATAW entry;
  HANDLE found =
      ::FindFirstFileExW(systemMask(mask).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return ListingState::read;
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ? ListingState::missing : ListingState::failed;
  }
  do {
    take(entry);
  } while (::FindNextFileW(found, &entry));
  DWORD error = ::GetLastError();
  ::FindClose(found);
  return error == ERROR_NO_MORE_FILES ? ListingState::read : ListingState::failed;
}

// A search's entry: a folder (a junction or folder link is a folder link),
// a symbolic link to a file, or a file (any other reparse point included).
FoundEntry entryOf(const WIN32_FIND_DATAW& entry) {
  FoundEntry found{utf8FromWide(entry.cFileName), FoundKind::file, std::nullopt};
  bool reparse = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    found.kind = reparse ? FoundKind::folderLink : FoundKind::folder;
  } else if (reparse && entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
    found.kind = FoundKind::link;
  }
  return found;
}

// The name of the entry at `path` as its folder stores it; none when a
// search finds no entry there.
std::optional<std::string> searchedName(const std::string& path) {
  std::optional<std::string> name;
  search(path, [&](const WIN32_FIND_DATAW& entry) {
    if (!name) name = utf8FromWide(entry.cFileName);
  });
  return name;
}

// A file's reparse point makes it a link only when it is a symbolic link:
// a cloud placeholder or a deduplicated file is a file like any other.
bool isSymbolicLink(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& info) {
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag) &&
         tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
}

// The last write time in 100 ns units since 1601, as seconds and units.
FileTime modifiedOf(const BY_HANDLE_FILE_INFORMATION& info) {
  std::uint64_t units = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return FileTime{static_cast<std::int64_t>(units / 10'000'000), static_cast<std::int64_t>(units % 10'000'000)};
}

class Win32InputFile : public InputFile {
 public:
  Win32InputFile(HANDLE handle, std::uint64_t size, FileIdentity identity, FileTime modified)
      : handle_(handle), size_(size), identity_(identity), modified_(modified) {}
  ~Win32InputFile() override { ::CloseHandle(handle_); }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  std::uint64_t size() const override { return size_; }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    ReadResult result;
    while (result.count < count) {
      std::uint64_t at = offset + result.count;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      auto want = static_cast<DWORD>(std::min(count - result.count, kMaxTransfer));
      DWORD got = 0;
      if (!::ReadFile(handle_, into + result.count, want, &got, &position)) {
        result.failed = ::GetLastError() != ERROR_HANDLE_EOF;
        break;
      }
      if (got == 0) break;
      result.count += got;
    }
    return result;
  }
  FileIdentity identity() const override { return identity_; }
  FileTime modified() const override { return modified_; }

 private:
  HANDLE handle_;
  std::uint64_t size_;
  FileIdentity identity_;
  FileTime modified_;
};

// A disk file opened for reading, others may read it too; with `itself`
// none where a symbolic link stands at `path`. The link is looked at
// first, as the output's facts look at it: Wine opens a link's target for
// reading even where it is asked to open the link.
std::unique_ptr<InputFile> openForReading(const std::string& path, bool itself) {
  std::optional<FileIdentity> looked;
  if (itself) {
    Handle entry(openForQuery(path, false));
    BY_HANDLE_FILE_INFORMATION info;
    if (!entry.valid() || !::GetFileInformationByHandle(entry.handle, &info) || isSymbolicLink(entry.handle, info)) {
      return nullptr;
    }
    looked = identityFrom(info);
  }
  HANDLE handle =
      ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  Handle file(handle);
  // A console, a printer port, NUL or a pipe is no disk file.
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      !::GetFileSizeEx(handle, &size) || (looked && *looked != identityFrom(info))) {  // replaced meanwhile
    return nullptr;
  }
  file.handle = INVALID_HANDLE_VALUE;  // the input owns it from here
  return std::make_unique<Win32InputFile>(handle, static_cast<std::uint64_t>(size.QuadPart), identityFrom(info),
                                          modifiedOf(info));
}

// A file written from its start, each write whole or failed.
class Win32LogFile : public ByteSink {
 public:
  explicit Win32LogFile(HANDLE handle) : file_(handle) {}
  bool write(const std::uint8_t* bytes, std::size_t count) override {
    return writeWhole(file_.handle, reinterpret_cast<const char*>(bytes), count);
  }

 private:
  Handle file_;  // closed with the log
};

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSink> makeLogFile(const std::string& path) override {
    HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32LogFile>(handle);
  }

  std::string_view separators() const override { return "\\/:"; }

  // The system matches the pattern by its own rules (case, short names),
  // and keeps its own order.
  FolderListing readFolder(const std::string& folder, std::string_view pattern) override {
    FolderListing listing;
    listing.matched = true;
    listing.ordered = true;
    listing.state = search(folder + std::string(pattern), [&](const WIN32_FIND_DATAW& entry) {
      std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") listing.entries.push_back(entryOf(entry));
    });
    return listing;
  }

  // A folder, or a link that leads to one, by its attributes (a drive's
  // root has no entry to find); any other entry by a search of its name.
  // The search gives the name as the folder stores it (a short name's long
  // one too); links are followed by a look at what they lead to, and one
  // that leads nowhere is a link.
  std::optional<FoundEntry> lookUp(const std::string& path) override {
    DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      std::optional<FileIdentity> identity = identityOf(path);
      if (identity || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        std::string name = path.substr(lastNameStart(path));
        if (!name.empty() && name != "." && name != "..") name = searchedName(path).value_or(name);
        return FoundEntry{name, FoundKind::folder, identity};
      }
    }
    std::optional<FoundEntry> found;
    search(path, [&](const WIN32_FIND_DATAW& entry) {
      if (!found) found = entryOf(entry);
    });
    if (!found) return found;
    found->identity = identityOf(path);
    bool link = found->kind == FoundKind::link || found->kind == FoundKind::folderLink;
    if (link) found->kind = !found->identity ? FoundKind::link : isFolder(path) ? FoundKind::folder : FoundKind::file;
    return found;
  }

  bool isFolder(const std::string& path) override {
    DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  FolderMade makeFolder(const std::string& path) override {
    if (::CreateDirectoryW(systemPath(path).c_str(), nullptr)) return FolderMade::made;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return FolderMade::exists;
    return error == ERROR_PATH_NOT_FOUND ? FolderMade::parentMissing : FolderMade::failed;
  }

  void removeFolder(const std::string& path) override { ::RemoveDirectoryW(systemPath(path).c_str()); }

  std::optional<FileIdentity> identityOf(const std::string& path) override {
    Handle file(openForQuery(path, true));  // "" is the current directory to systemPath
    BY_HANDLE_FILE_INFORMATION info;
    if (!file.valid() || !::GetFileInformationByHandle(file.handle, &info)) return std::nullopt;
    return identityFrom(info);
  }

  std::unique_ptr<InputFile> openInput(const std::string& path) override { return openForReading(path, false); }

  std::unique_ptr<InputFile> openFileItself(const std::string& path) override { return openForReading(path, true); }

  NameFacts outputNameFacts(const std::string& path) override {
    NameFacts facts;
    Handle entry(openForQuery(path, false));
    if (!entry.valid()) {
      DWORD error = ::GetLastError();
      bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      facts.kind = missing ? EntryKind::none : EntryKind::unreachable;  // held by another program, or refused
      return facts;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(entry.handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(entry.handle, &info)) {
      facts.kind = EntryKind::unreachable;  // a device name: CON, NUL, COM1
      return facts;
    }
    facts.identity = identityFrom(info);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.kind = EntryKind::directory;  // junctions and folder links too
    } else if (isSymbolicLink(entry.handle, info)) {
      facts.kind = EntryKind::link;
      facts.leadsTo = identityOf(path);
    } else {
      facts.kind = EntryKind::file;
      facts.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
      facts.userMayWrite = true;  // what the ACL allows shows when the output replaces it
      facts.names = info.nNumberOfLinks;
    }
    return facts;
  }

  std::string nameKey(std::string_view name) override {
    std::wstring wide = wideFromUtf8(name);
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return utf8FromWide(wide);
  }

  std::string consoleName(std::string_view name) override { return ansiFromWide(wideFromUtf8(name)); }
};

}  // namespace

std::optional<BY_HANDLE_FILE_INFORMATION> entryInformation(const std::string& path) {
  Handle entry(openForQuery(path, false));
  BY_HANDLE_FILE_INFORMATION info;
  if (!entry.valid() || !::GetFileInformationByHandle(entry.handle, &info)) return std::nullopt;
  return info;
}

FileSystem& fileSystem() {
  static Win32FileSystem files;
  return files;
}

}  // namespace quennix::win32
