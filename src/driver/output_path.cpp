/*
 * Decides where each output goes and creates its folders. outputPathFor picks the input's own
 * folder, the -o folder or none, then appends the entry's subfolder and an .fda name. makeFolders
 * creates that folder, parents first.
 */
#include "driver/output_path.h"

#include "platform/mask.h"

namespace quennix {

std::string outputNameFor(std::string_view name) {
  // Only the last extension is replaced: "a.b.aiff" becomes "a.b.fda", and "noext" becomes
  // "noext.fda".
  std::size_t dot = name.rfind('.');
  return std::string(dot != std::string_view::npos ? name.substr(0, dot) : name) + ".fda";
}

OutputPath outputPathFor(const ListedFile& entry, const Placement& placement, std::string_view separators) {
  std::string folder;
  if (placement.beside) {
    folder = entry.folder;
  } else if (placement.outputFolder) {
    folder = withFinalSeparator(*placement.outputFolder, separators);
  }
  return OutputPath{folder + entry.subfolder, outputNameFor(entry.name)};
}

bool makeFolders(FileSystem& files, const std::string& folder, std::vector<std::string>& made) {
  if (folder.empty()) return true;
  std::string_view separators = files.separators();
  std::string path(withoutFinalSeparator(folder, separators));
  FolderMade result = files.makeFolder(path);
  // Creates the missing parent first by recursion, then tries again; `made` lists the created
  // folders with parents before children.
  if (result == FolderMade::parentMissing) {
    std::string parent(splitMask(path, separators).directory);
    if (parent.empty() || !makeFolders(files, parent, made)) return false;
    result = files.makeFolder(path);
  }
  if (result == FolderMade::made) made.push_back(path);
  return result == FolderMade::made || (result == FolderMade::exists && files.isFolder(path));
}

}  // namespace quennix
