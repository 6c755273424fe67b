#include "log/log_target.h"

#include <optional>
#include <utility>

namespace quennix {
namespace {

// A path cut into its folder ("" or ending in a separator) and its last name.
struct PathParts {
  std::string folder;
  std::string name;
};

PathParts partsOf(std::string_view path, std::string_view separators) {
  std::size_t cut = path.find_last_of(separators);
  std::size_t nameAt = cut == std::string_view::npos ? 0 : cut + 1;
  return PathParts{std::string(path.substr(0, nameAt)), std::string(path.substr(nameAt))};
}

// Where an output would meet the log: at an output's own name, or at a
// folder the run needs for its outputs (one it writes into, or one above
// that). Names are compared first, so that only a name of the log's costs a
// look at its folder.
class MeetingsWithTheLog {
 public:
  MeetingsWithTheLog(const std::string& path, RunOutputs& outputs)
      : outputs_(outputs), log_(partsOf(path, outputs.files().separators())), nameKey_(outputs.nameKey(log_.name)) {}

  bool at(std::string_view folder, std::string_view name) {
    if (outputs_.nameKey(name) != nameKey_) return false;
    if (!logKey_) logKey_ = outputs_.meetingKey(outputs_.folderKey(log_.folder), log_.name);
    return outputs_.meetingKey(outputs_.folderKey(std::string(folder)), name) == *logKey_;
  }

  // Whether the folder `folder` (ending in a separator), or one above it,
  // stands where the log is to be.
  bool atFolderOrAbove(std::string_view folder) {
    std::string_view separators = outputs_.files().separators();
    while (!folder.empty()) {
      folder.remove_suffix(1);  // its separator
      PathParts parts = partsOf(folder, separators);
      if (parts.name.empty()) return false;
      if (at(parts.folder, parts.name)) return true;
      folder = std::string_view(folder).substr(0, parts.folder.size());
    }
    return false;
  }

 private:
  RunOutputs& outputs_;
  PathParts log_;
  std::string nameKey_;
  std::optional<std::string> logKey_;
};

bool anOutputMeets(const std::string& path, const FileList& list, RunOutputs& outputs) {
  MeetingsWithTheLog meetings(path, outputs);
  // Each output folder is looked at once in a row; the folder and the name
  // are made from their pieces in room that is kept.
  std::optional<std::pair<std::string_view, std::string_view>> lastFolder;
  std::string folder;
  std::string name;
  for (const ListedFile& entry : list) {
    OutputPathPieces output = outputs.piecesOf(entry);
    if (lastFolder != std::pair(output.placed, output.below)) {
      folder.assign(output.placed).append(output.below);
      if (meetings.atFolderOrAbove(folder)) return true;
      lastFolder = {output.placed, output.below};
    }
    name.assign(output.stem).append(output.extension);
    if (meetings.at(folder, name)) return true;
  }
  return false;
}

// Whether the name of an output holds the file `target` now.
bool anOutputHolds(FileIdentity target, const FileList& list, RunOutputs& outputs) {
  for (const ListedFile& entry : list) {
    NameFacts standing = outputs.files().outputNameFacts(outputs.pathOf(entry).whole());
    if (standing.kind == EntryKind::file && standing.identity == target) return true;
  }
  return false;
}

}  // namespace

bool logMayTake(const std::string& path, const FileList& list, RunOutputs& outputs, bool makesOutputs) {
  FileSystem& files = outputs.files();
  std::optional<FileIdentity> target = files.identityOf(path);
  if (target && outputs.listsInput(*target)) return false;
  NameFacts standing = files.outputNameFacts(path);
  // A link that leads nowhere would make a file where the run cannot tell.
  if (standing.kind == EntryKind::link && !standing.leadsTo) return false;
  if (!makesOutputs) return true;
  if (anOutputMeets(path, list, outputs)) return false;
  // A file that is also another name, or that a link leads to: emptying it
  // must not empty an output standing at that name, nor an output that
  // replaces it leave the log's records in a file no name shows.
  if (standing.kind == EntryKind::link) return !anOutputHolds(*standing.leadsTo, list, outputs);
  if (standing.kind == EntryKind::file && standing.names > 1) return !anOutputHolds(standing.identity, list, outputs);
  return true;
}

}  // namespace quennix
