#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace quennix::win32 {
namespace {

// The folder name limit of CreateDirectoryW: a path this long or longer
// needs the "\\?\" form.
constexpr std::size_t kShortPath = MAX_PATH - 12;

std::wstring fullPath(const std::wstring& path) {
  DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

// "\\?\" in front of a full path that has no such prefix yet.
std::wstring longForm(const std::wstring& full) {
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;  // long already, or a device
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::size_t lastNameStart(std::string_view path) {
  std::size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? 0 : last + 1;
}

std::wstring systemPath(const std::string& path) {
  std::wstring wide = wideFromUtf8(path.empty() ? "." : path);
  std::wstring full = fullPath(wide);
  return full.size() < kShortPath ? wide : longForm(full);
}

std::wstring systemMask(const std::string& mask) {
  std::size_t split = lastNameStart(mask);
  std::wstring pattern = wideFromUtf8(std::string_view(mask).substr(split));
  std::wstring folder = fullPath(wideFromUtf8(split == 0 ? "." : mask.substr(0, split)));
  if (folder.size() + 1 + pattern.size() < kShortPath) return wideFromUtf8(mask);
  if (!folder.ends_with(L'\\')) folder += L'\\';
  return longForm(folder) + pattern;
}

std::wstring fullSystemPath(const std::string& path) {
  std::wstring full = fullPath(wideFromUtf8(path));
  return full.size() < kShortPath ? full : longForm(full);
}

}  // namespace quennix::win32
