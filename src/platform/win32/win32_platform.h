// The Windows implementations of the platform's interfaces. Only the files
// of this folder include <windows.h>. Names are UTF-8 inside the program and
// go to the system through the wide ("W") calls, so that every name a
// folder holds can be found, opened and created; the console shows a name
// in the ANSI code page, with "?" for what it lacks.
#pragma once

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

// The same for a mask: only its folder part is made full, its pattern
// stays as it is (a full path would lose a pattern's ending dots).
std::wstring systemMask(const std::string& mask);

// The full path, "\\?\" in front when it is long: for a rename's target,
// which must name its folder.
std::wstring fullSystemPath(const std::string& path);

class Win32FileSystem : public FileSystem {
 public:
  std::vector<FoundFile> findFiles(std::string_view mask) override;
  FolderSearch findFolders(const std::string& folder) override;
  bool isFolder(const std::string& path) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;
  std::unique_ptr<InputFile> openInput(const std::string& path) override;
  NameFacts outputNameFacts(const std::string& path) override;
  FolderMade makeFolder(const std::string& path) override;
  void removeFolder(const std::string& path) override;
  std::string_view separators() const override { return "\\/:"; }
  std::string nameKey(std::string_view name) override;
  std::string consoleName(std::string_view name) override;
};

// Outputs as named temporary files whose delete disposition is set while
// they are written, so that no ending of the process leaves them; a file is
// renamed through its own handle.
class Win32OutputSystem : public OutputSystem {
 public:
  StepResult createHidden(const std::string& folder, NewFile& file) override;
  StepResult createNamed(const std::string& path, NewFile& file) override;
  bool namedFilesVanish() const override { return true; }
  void describe(NewFile& file) override;
  bool write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
             std::size_t bodyCount) override;
  StepResult link(NewFile& file, const std::string& path) override;
  bool endWriting(NewFile& file) override;
  StepResult rename(NewFile& file, const std::string& from, const std::string& to) override;
  void passOnAccess(NewFile& file, const FileAccess& access) override;
  bool close(NewFile& file) override;
  void remove(const std::string& path) override;
  void pause(int milliseconds) override;
};

}  // namespace quennix::win32
