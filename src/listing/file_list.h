// The list of files a run converts: what each argument finds, each file
// once, built whole before the first conversion.
//
// An argument without wildcards that names a folder (or a link to one)
// stands for every file in it, as "folder/*" would; any other argument is a
// mask, a folder part and a pattern (listing/mask.h). A folder's entries
// are read once, and the same rules make the list on every system:
//   - a file is any entry that is no folder and no link to one (a link to a
//     file, a link that leads nowhere, a FIFO are listed; opening tells);
//   - a folder's files come in byte order of their names, or in the order
//     of a system that keeps one (Windows);
//   - a pattern without wildcards finds the entry of exactly that name;
//   - each file once: a file that an earlier argument found is left out,
//     and a link and the file it leads to, found by one argument, count
//     once, at the file's own place; of two links to one file not found
//     itself, the first counts.
// A walk takes a folder's matching files, then each folder below it, each
// walked whole before the next; it follows no link to a folder, so a tree
// is walked once and never outside itself. Its folders may be read ahead
// by several threads (SearchRules::readers); the list stays the same. A
// folder that cannot be read, or whose reading fails part-way, is named
// (unreadableFolders), and the files read from it before that stay in the
// list; a mask's folder that does not exist finds nothing and is not named.
//   sounds/ with a walk: a.aifc, sfx/boom.aifc, sfx/deep/x.aifc, speech/y.aifc
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace quennix {

struct ListedFile {
  std::string folder;     // the argument's folder as given: "" or ending in a separator
  std::string subfolder;  // where a walk found it below that: "" or ending in the system's separator
  std::string name;       // the bare name
  std::string path() const { return folder + subfolder + name; }
  std::string shownName() const { return subfolder + name; }  // as its line shows it
};

// The files to convert, in order, each file once.
using FileList = std::vector<ListedFile>;

struct SearchRules {
  bool walkMasks = false;    // a mask's pattern is looked for in every folder below its folder too
  bool walkFolders = false;  // a folder argument stands for every file below it too
  unsigned readers = 1;      // threads that read the folders of a walk ahead; the list is the same
};

struct Collected {
  FileList files;
  FileIdentitySet identities;  // of the files listed
  // The folders that could not be read whole, as their lines name them: the
  // path below the argument's folder, or that folder itself as given ("."
  // for the current one).
  std::vector<std::string> unreadableFolders;
};

// At most 2^31 - 1 files.
Collected collectFiles(FileSystem& files, const std::vector<std::string>& arguments, const SearchRules& rules);

}  // namespace quennix
