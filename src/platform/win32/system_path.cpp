#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace quennix::win32 {

std::wstring systemPath(const std::string& path) {
  std::wstring wide = wideFromUtf8(path.empty() ? "." : path);
  DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return wide;
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  full.resize(length);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;  // a device (NUL), or long already
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace quennix::win32
