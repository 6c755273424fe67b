/*
 * Test helpers that make, fill, read and remove files on Windows, all through the wide (UTF-16)
 * API. A Folder makes a temporary directory with a name unique to its process and removes it, with
 * everything in it, when destroyed. The free functions write, read and list files, usually inside
 * such a Folder. Names pass in and out as UTF-8 through the win32 conversion helpers. makeTree
 * handles entries in list order, so a folder must come before the files in it.
 */
#include "windows_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/win32/win32_platform.h"

namespace quennix::test {
namespace {

// Removes children before the folder itself, since RemoveDirectoryW only removes an empty
// directory. No return value is checked, so whatever cannot be deleted stays in place.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      // FindFirstFileW also lists these two entries, and recursing into them would leave the tree.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        removeTree(child);
      } else {
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path.c_str());
}

}  // namespace

Folder::Folder() {
  // The counter is shared by every Folder in the process and is joined with the process id, so
  // folders alive at once get distinct names, e.g. quennix-test-1234-1 and quennix-test-1234-2.
  static int counter = 0;
  wchar_t temporary[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temporary);
  path = std::wstring(temporary) + L"quennix-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
  ::CreateDirectoryW(path.c_str(), nullptr);
}

Folder::~Folder() { removeTree(path); }

std::wstring Folder::file(const std::string& name) const { return path + L"\\" + win32::wideFromUtf8(name); }

std::string Folder::utf8() const { return win32::utf8FromWide(path); }

void writeFile(const std::wstring& path, const Bytes& bytes) {
  // CREATE_ALWAYS truncates an existing file, so fixtures can be overwritten. ASSERT_ only returns
  // from this function, so callers that must stop on failure wrap it in ASSERT_NO_FATAL_FAILURE.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << win32::utf8FromWide(path);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  // Checked after CloseHandle, so an early return never leaves the handle open.
  ASSERT_EQ(written, bytes.size());
}

Bytes readFile(const std::wstring& path) {
  HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing or unopenable file gives empty bytes, not a failure.
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes;
  std::uint8_t buffer[65536];
  DWORD got = 0;
  // ReadFile reports 0 bytes at end of file, which ends the loop; a failed read ends it too and
  // keeps what was read so far.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  ::CloseHandle(file);
  return bytes;
}

std::vector<std::string> namesIn(const std::wstring& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::utf8FromWide(name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  // Sorted byte-wise on the UTF-8 names, so tests can compare against fixed vectors whatever order
  // the search gave.
  std::sort(names.begin(), names.end());
  return names;
}

void makeTree(const Folder& folder, const std::vector<TreeEntry>& tree) {
  for (const TreeEntry& entry : tree) {
    std::string path = entry.path;
    // Tree paths use '/', and Folder::file joins with '\\'.
    std::replace(path.begin(), path.end(), '/', '\\');
    if (entry.kind == TreeEntryKind::folder) {
      ASSERT_TRUE(::CreateDirectoryW(folder.file(path).c_str(), nullptr)) << path;
    } else if (entry.kind == TreeEntryKind::sound || entry.kind == TreeEntryKind::text) {
      writeFile(folder.file(path), contentOf(entry));
    }
  }
}

}  // namespace quennix::test
