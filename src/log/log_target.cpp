#include "log/log_target.h"

#include <optional>

namespace quennix {
namespace {

// Whether an output of the list would take the name `path`: its folder's
// key and its name compared as the outputs of one run meet. The names are
// compared first, so that only an output of the log's name costs a look
// at its folder.
bool anOutputTakes(const std::string& path, const FileList& list, RunOutputs& outputs) {
  FileSystem& files = outputs.files();
  std::size_t cut = path.find_last_of(files.separators());
  std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  std::string name = path.substr(folder.size());
  std::string nameKey = files.nameKey(name);
  std::optional<std::string> logKey;
  for (const ListedFile& entry : list) {
    OutputPath output = outputs.pathOf(entry);
    if (files.nameKey(output.name) != nameKey) continue;
    if (!logKey) logKey = outputs.meetingKey(outputs.folderKey(folder), name);
    if (outputs.meetingKey(outputs.folderKey(output.folder), output.name) == *logKey) return true;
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
  if (!makesOutputs) return true;
  if (anOutputTakes(path, list, outputs)) return false;
  // A link: an output that replaces the file it leads to would leave the
  // log's records in a file no name shows.
  NameFacts standing = files.outputNameFacts(path);
  return !(standing.kind == EntryKind::link && standing.leadsTo && anOutputHolds(*standing.leadsTo, list, outputs));
}

}  // namespace quennix
