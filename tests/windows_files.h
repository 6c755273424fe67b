// Files and folders for the Windows tests, through the wide calls.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace quennix::test {

// A folder of its own under the temporary folder, removed with everything
// in it at the end.
struct Folder {
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::wstring file(const std::string& name) const;  // a UTF-8 name, "\\" between folders
  std::string utf8() const;                          // the folder's path in UTF-8
  std::wstring path;
};

// Writes the bytes as a new file, which the test fails without.
void writeFile(const std::wstring& path, const Bytes& bytes);
// The bytes of a file, none when it cannot be read.
Bytes readFile(const std::wstring& path);
// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> namesIn(const std::wstring& path);

// Makes a tree's folders and files in the folder; its links are left out,
// since making one needs a privilege on Windows.
void makeTree(const Folder& folder, const std::vector<TreeEntry>& tree);

}  // namespace quennix::test
