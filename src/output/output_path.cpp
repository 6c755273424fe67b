/*
 * Builds an output's path from a listed entry: the stem is the name up to its last dot plus
 * ".fda", and the folder joins the placed folder with the walked subfolder.
 */
#include "output/output_path.h"

namespace quennix {
namespace {

constexpr std::string_view kExtension = ".fda";

std::string_view stemOf(std::string_view name) {
  // The last dot counts, so "take.1.aifc" keeps "take.1", and ".aifc" leaves an empty stem.
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos ? name.substr(0, dot) : name;
}

}  // namespace

std::string outputNameFor(std::string_view name) {
  std::string output(stemOf(name));
  output += kExtension;
  return output;
}

std::string OutputPathPieces::folder() const {
  std::string folder;
  folder.reserve(placed.size() + below.size());
  folder += placed;
  folder += below;
  return folder;
}

OutputPath OutputPathPieces::path() const {
  OutputPath path{folder(), {}};
  path.name.reserve(stem.size() + extension.size());
  path.name += stem;
  path.name += extension;
  return path;
}

OutputPathPieces outputPathPiecesFor(const ListedFile& entry, bool beside, std::string_view placedFolder) {
  return OutputPathPieces{beside ? std::string_view(entry.folder) : placedFolder, entry.subfolder, stemOf(entry.name),
                          kExtension};
}

}  // namespace quennix
