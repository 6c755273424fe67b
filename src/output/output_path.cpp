#include "output/output_path.h"

#include "listing/mask.h"

namespace quennix {

std::string outputNameFor(std::string_view name) {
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

}  // namespace quennix
