#include "log/log_target.h"

#include <optional>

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

  bool at(const PathParts& place) {
    if (outputs_.nameKey(place.name) != nameKey_) return false;
    if (!logKey_) logKey_ = outputs_.meetingKey(outputs_.folderKey(log_.folder), log_.name);
    return outputs_.meetingKey(outputs_.folderKey(place.folder), place.name) == *logKey_;
  }

  // Whether the folder `folder` (ending in a separator), or one above it,
  // stands where the log is to be.
  bool atFolderOrAbove(std::string_view folder) {
    std::string_view separators = outputs_.files().separators();
    while (!folder.empty()) {
      folder.remove_suffix(1);  // its separator
      PathParts parts = partsOf(folder, separators);
      if (parts.name.empty()) return false;
      if (at(parts)) return true;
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
  std::optional<std::string> lastFolder;  // each output folder is looked at once in a row
  for (const ListedFile& entry : list) {
    OutputPath output = outputs.pathOf(entry);
    if (meetings.at(PathParts{output.folder, output.name})) return true;
    if (output.folder != lastFolder) {
      if (meetings.atFolderOrAbove(output.folder)) return true;
      lastFolder = std::move(output.folder);
    }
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
