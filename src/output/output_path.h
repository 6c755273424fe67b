// Where each output goes.
//
// The output's name is its input's with the last extension replaced by
// ".fda". Its folder is the current directory, or the -o folder, with the
// folders below the argument's folder that a walk went through; with -b it
// is the input's own folder.
//   sounds/sfx/boom.aifc found by walking sounds/:  sfx/boom.fda
//   the same with -o out:                           out/sfx/boom.fda
//   the same with -b:                               sounds/sfx/boom.fda
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "listing/file_list.h"

namespace quennix {

// Where an output goes: its folder, "" for the current directory or a path
// ending in a separator, and its bare name there.
struct OutputPath {
  std::string folder;
  std::string name;
  std::string whole() const { return folder + name; }
};

// The name with its last extension replaced by ".fda", or ".fda" appended
// to a name without a dot.
//   song.aifc -> song.fda    take.1.aifc -> take.1.fda    song -> song.fda
//   .aifc -> .fda            dir.old\song -> dir.fda (a backslash is a name byte)
std::string outputNameFor(std::string_view name);

struct Placement {
  std::optional<std::string> outputFolder;  // -o, as given
  bool beside = false;                      // -b
};

// `separators` as FileSystem::separators() gives them.
OutputPath outputPathFor(const ListedFile& entry, const Placement& placement, std::string_view separators);

}  // namespace quennix
