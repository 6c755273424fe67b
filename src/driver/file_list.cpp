#include "driver/file_list.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/mask.h"

namespace quennix {
namespace {

constexpr std::size_t kMaxEntries = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

struct Search {
  std::string folder;  // "" or ending in a separator
  std::string pattern;
  bool walk = false;
};

Search searchFor(FileSystem& files, const std::string& argument, const SearchRules& rules) {
  std::string_view separators = files.separators();
  if (!hasWildcards(argument) && files.isFolder(argument)) {
    return Search{withFinalSeparator(argument, separators), "*", rules.walkFolders};
  }
  MaskParts parts = splitMask(argument, separators);
  return Search{std::string(parts.directory), std::string(parts.pattern), rules.walkMasks};
}

// A folder as its line names it: its path below the argument's folder, or
// that folder itself ("." for the current one).
std::string folderLine(const Search& search, const std::string& subfolder, std::string_view separators) {
  std::string_view shown = withoutFinalSeparator(subfolder.empty() ? search.folder : subfolder, separators);
  return shown.empty() ? "." : std::string(shown);
}

// Adds the files one folder of the search holds; false once the list is full.
bool addFiles(FileSystem& files, const Search& search, const std::string& subfolder, Collected& collected) {
  for (FoundFile& found : files.findFiles(search.folder + subfolder + search.pattern)) {
    if (collected.files.size() == kMaxEntries) return false;
    ListedFile entry{search.folder, subfolder, std::move(found.name)};
    std::optional<FileIdentity> identity = files.identityOf(entry.path());
    if (identity && !collected.identities.insert(*identity).second) continue;
    collected.files.push_back(std::move(entry));
  }
  return true;
}

// Depth first: a folder's files, then each folder below it in turn.
bool walk(FileSystem& files, const Search& search, Collected& collected) {
  std::set<FileIdentity> walked;  // a folder that two paths reach (a bind mount) is walked once
  if (std::optional<FileIdentity> root = files.identityOf(search.folder)) walked.insert(*root);
  std::vector<std::string> pending = {""};  // the next to walk last
  while (!pending.empty()) {
    std::string subfolder = std::move(pending.back());
    pending.pop_back();
    if (!addFiles(files, search, subfolder, collected)) return false;
    FolderSearch below = files.findFolders(search.folder + subfolder);
    if (!below.readable) {
      // A mask's folder that does not exist finds nothing, as without -r.
      if (!subfolder.empty() || files.isFolder(search.folder)) {
        collected.unreadableFolders.push_back(folderLine(search, subfolder, files.separators()));
      }
      continue;
    }
    for (auto name = below.names.rbegin(); name != below.names.rend(); ++name) {
      std::string next = subfolder + *name + files.separators().front();
      std::optional<FileIdentity> identity = files.identityOf(search.folder + next);
      if (identity && !walked.insert(*identity).second) continue;
      pending.push_back(std::move(next));
    }
  }
  return true;
}

}  // namespace

Collected collectFiles(FileSystem& files, const std::vector<std::string>& arguments, const SearchRules& rules) {
  Collected collected;
  for (const std::string& argument : arguments) {
    Search search = searchFor(files, argument, rules);
    bool room = search.walk ? walk(files, search, collected) : addFiles(files, search, "", collected);
    if (!room) break;
  }
  return collected;
}

}  // namespace quennix
