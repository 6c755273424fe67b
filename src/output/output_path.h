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

// An output's path in the pieces it is made of, which follow one another
// (any may be empty): the folder outputs are placed in ("", the -o folder
// with its final separator, or with -b the input's own folder), the folders
// below the argument's that a walk went through, the input's name without
// its last extension, and ".fda". They are views into the entry and the
// placed folder, and live as long as both.
//   sounds/sfx/boom.aifc with -o out: "out/" "sfx/" "boom" ".fda"
struct OutputPathPieces {
  std::string_view placed;
  std::string_view below;
  std::string_view stem;
  std::string_view extension;
  std::string folder() const;  // the two folder pieces as one path
  OutputPath path() const;
};

// `placedFolder`: the -o folder with its final separator, or "" without
// -o; unused with -b.
OutputPathPieces outputPathPiecesFor(const ListedFile& entry, bool beside, std::string_view placedFolder);

}  // namespace quennix
