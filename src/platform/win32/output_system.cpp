#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_platform.h"

namespace quennix::win32 {
namespace {

HANDLE handleOf(const NewFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

bool isReadOnly(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

StepResult failure(DWORD error) {
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return StepResult::exists;
  return error == ERROR_PATH_NOT_FOUND ? StepResult::noFolder : StepResult::failed;
}

// While the mark is set, the file goes when its last handle closes, however
// the process ends: by its own hand, TerminateProcess, the console closed.
bool markForDeletion(const NewFile& file, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handleOf(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file to `name`, a full path, replacing a file there
// only when `replace`.
bool renameThroughHandle(const NewFile& file, const std::wstring& name, bool replace) {
  std::size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(name.begin(), name.end(), rename->FileName);
  return ::SetFileInformationByHandle(handleOf(file), FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

bool writeAll(const NewFile& file, const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    auto want = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
    DWORD put = 0;
    if (!::WriteFile(handleOf(file), bytes + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Outputs as named temporary files whose delete disposition is set while
// they are written, so that no ending of the process leaves them; a file is
// renamed through its own handle.
class Win32OutputSystem : public OutputSystem {
 public:
  bool namedFilesVanish() const override { return true; }

  StepResult createHidden(const std::string& /*folder*/, NewFile& /*file*/) override { return StepResult::unsupported; }

  StepResult createNamed(const std::string& path, NewFile& file) override {
    // CREATE_NEW: never an existing file, never through a link.
    HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return failure(::GetLastError());
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    if (!markForDeletion(file, true)) {
      close(file);
      remove(path);
      return StepResult::failed;
    }
    return StepResult::ok;
  }

  void describe(NewFile& file) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handleOf(file), &info)) return;
    file.identity = identityFrom(info);
  }

  bool write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
             std::size_t bodyCount) override {
    return writeAll(file, head, headCount) && writeAll(file, body, bodyCount);
  }

  StepResult link(NewFile& /*file*/, const std::string& /*path*/) override { return StepResult::unsupported; }

  // WriteFile has told every error.
  bool endWriting(NewFile& /*file*/) override { return true; }

  // A replaced entry is looked at just before the rename, which replaces
  // whatever stands there by then: Windows has no rename that replaces
  // only a given file. Windows never renames over a read-only file (Wine
  // would): such a file there is told as it is, no other program's doing
  // to wait out.
  StepResult rename(NewFile& file, const std::string& /*from*/, const std::string& to,
                    const std::optional<FileIdentity>& replacing) override {
    std::optional<BY_HANDLE_FILE_INFORMATION> standing = replacing ? entryInformation(to) : std::nullopt;
    if (standing && identityFrom(*standing) != replacing) return StepResult::exists;
    if (standing && (standing->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return StepResult::readOnly;
    if (!markForDeletion(file, false)) return StepResult::failed;
    if (renameThroughHandle(file, fullSystemPath(to), standing.has_value())) return StepResult::ok;
    DWORD error = ::GetLastError();
    markForDeletion(file, true);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return StepResult::exists;
    if (error == ERROR_ACCESS_DENIED && isReadOnly(to)) return StepResult::readOnly;
    // Another program holding the file there without delete sharing gives a
    // sharing violation, or "access denied" where the file is open for
    // writing; a folder there was refused before.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION
               ? StepResult::busy
               : StepResult::failed;
  }

  void passOnAccess(NewFile& /*file*/, const FileAccess& /*access*/) override {}

  bool close(NewFile& file) override {
    if (file.handle == -1) return true;
    HANDLE handle = handleOf(file);
    file.handle = -1;
    return ::CloseHandle(handle) != 0;
  }

  void remove(const std::string& path) override { ::DeleteFileW(systemPath(path).c_str()); }

  void pause(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }
};

}  // namespace

OutputSystem& outputSystem() {
  static Win32OutputSystem system;
  return system;
}

}  // namespace quennix::win32
