// The Windows implementations of the platform's interfaces. Only the files
// of this folder include <windows.h>. Names are UTF-8 inside the program and
// go to the system through the wide ("W") calls, so that every name a
// folder holds can be found, opened and created; the console shows a name
// in the ANSI code page, with "?" for what it lacks.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_system.h"
#include "platform/platform.h"

namespace quennix::win32 {

// One read or write call moves at most this much, well inside a DWORD.
inline constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Which file a handle's information is: its volume and file index.
inline FileIdentity identityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
// In the ANSI code page, without look-alikes: what it lacks is "?".
std::string ansiFromWide(std::wstring_view text);

// A path as the wide calls take it at any length: as given while its full
// form is shorter than 248 characters (the limit of a folder's name), else
// "\\?\" and the full path ("\\?\UNC\host\share\..." for a network one),
// which no call cuts at 260 characters. "" is the current directory.
//   "a.fda" -> "a.fda"     "deep\...\a.fda" (300 long) -> "\\?\C:\out\deep\...\a.fda"
std::wstring systemPath(const std::string& path);

// Where the last part of a path begins: after its last "\", "/" or ":".
std::size_t lastNameStart(std::string_view path);

// The same for a mask: only its folder part is made full, its pattern
// stays as it is (a full path would lose a pattern's ending dots).
std::wstring systemMask(const std::string& mask);

// The full path, "\\?\" in front when it is long: for a rename's target,
// which must name its folder.
std::wstring fullSystemPath(const std::string& path);

// The system's file calls (file_system.cpp) and output steps
// (output_system.cpp): outputs as named temporary files whose delete
// disposition is set while they are written, so that no ending of the
// process leaves them, renamed through their own handle.
FileSystem& fileSystem();
OutputSystem& outputSystem();

// What the entry at `path` is, a link not followed: which file (identityFrom)
// and its attributes; none when nothing stands there or it cannot be
// looked at.
std::optional<BY_HANDLE_FILE_INFORMATION> entryInformation(const std::string& path);

// Writes every byte to `handle`; false when the system takes no more.
bool writeWhole(HANDLE handle, const char* bytes, std::size_t count);

// Standard error: a console when GetConsoleMode takes its handle, which
// erases to the end of a line where virtual-terminal processing is on.
// What a Ctrl+C, Ctrl+Break or the closing of the console writes there
// first comes from a handler added when the object is made, before any of
// the run's own.
class Win32ErrorTerminal : public ErrorTerminal {
 public:
  Win32ErrorTerminal();
  TerminalFacts facts() override;
  std::size_t columns() override;
  bool write(const char* bytes, std::size_t count) override;
  void writeWhenEnding(std::string_view bytes) override;
  void holdEndings() override;
  void releaseEndings() override;
};

// Opens NUL as each standard handle that is missing or closed; false when
// `asked` (STD_OUTPUT_HANDLE, say) was one of them.
bool openNullWhereClosed(DWORD asked);

}  // namespace quennix::win32
