// What one run knows of its own outputs, shared by its workers, and its
// verdict on whether an output may take the name it goes to.
//
// The verdict refuses an output name where there is a folder, something
// that cannot be looked at, the input itself (also through a link), a file
// that no one may write (no write permission at all, or the read-only
// attribute: also for root and administrators) or that this user may not,
// the very file that this run put there under that name, or an AIFF-C file
// of the list (one that cannot be read counts as one); anything else there
// is replaced.
//
// Its state is private, in three parts, each under a lock of its own: the
// folders seen to exist, the outputs named, and the outputs being written
// into each folder. No operation holds a lock while it waits for the file
// system, but removeUnused(), which holds the writing counts while it
// removes folders, so that no output starts writing into a folder that is
// being removed. No operation takes two locks at once.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "listing/file_list.h"
#include "output/output_path.h"
#include "platform/file_system.h"
#include "platform/output_system.h"
#include "platform/pending_removals.h"

namespace quennix {

class RunOutputs {
 public:
  // `inputs`: the files of the list, which no output may replace while
  // they are AIFF-C files. `pending`: where unfinished outputs mark what an
  // interruption removes.
  RunOutputs(FileSystem& files, OutputSystem& system, PendingRemovals& pending, Placement placement,
             FileIdentitySet inputs);

  FileSystem& files() const { return files_; }
  OutputSystem& system() const { return system_; }
  PendingRemovals& pending() const { return pending_; }

  // Whether `file` is one of the list's files.
  bool listsInput(FileIdentity file) const { return inputs_.contains(file); }

  // Where the output of `entry` goes; and the same in pieces, without a copy.
  OutputPath pathOf(const ListedFile& entry) const { return piecesOf(entry).path(); }
  OutputPathPieces piecesOf(const ListedFile& entry) const {
    return outputPathPiecesFor(entry, placement_.beside, placedFolder_);
  }

  // Two outputs meet at one name when their keys are equal: the key of
  // their folder (its identity where it exists, else its path) with the
  // key of the name (the name as the file system compares names). The two
  // parts never run into each other (an identity has a fixed length, a path
  // ends in a zero byte). The plan of a parallel run, which meets the names
  // within each folder, and the verdict use these keys.
  std::string folderKey(const std::string& folder);
  std::string nameKey(std::string_view name) const { return files_.nameKey(name); }
  std::string meetingKey(std::string_view folderKey, std::string_view name) const;

  // The identity of an output folder, remembered once it is seen to exist;
  // none while it does not.
  std::optional<FileIdentity> knownFolder(const std::string& folder);

  // Forgets every folder seen to exist: after any failure of an output,
  // since another program may have removed or replaced one.
  void forgetFolders();

  // Whether the output of the input `input` may take the name `path`, where
  // `standing` stands now.
  bool mayTakeName(const NameFacts& standing, const OutputPath& path, FileIdentity input);

  // Notes the output named at `path`, which is the file `output` (or, with
  // -u, the output found up to date there); a file noted at several names
  // (hard links) is the run's at each of them.
  void recordNamed(const OutputPath& path, FileIdentity output);

  // Whether the name `path` is this run's: `standing`, the file there, is
  // the output the run noted at that name (the two names meet), or a run
  // that writes nothing has claimed the name.
  bool namedByRun(const OutputPath& path, FileIdentity standing);

  // A run that writes nothing (-n) claims each name an output would take:
  // false where an earlier one has claimed it already.
  bool claimName(const OutputPath& path);

  // An output is being written into `folder` (a path ending in a separator,
  // or "") from startWriting() to endWriting().
  void startWriting(const std::string& folder);
  void endWriting(const std::string& folder);

  // Removes each of the folders `made` (no separator at their end), the
  // last first, while it is empty and no output is being written into it (a
  // file no name shows leaves a folder looking empty).
  void removeUnused(const std::vector<std::string>& made);

 private:
  std::string_view writingKey(const std::string& folder) const;
  std::string keyOf(const OutputPath& path) { return meetingKey(folderKey(path.folder), path.name); }

  FileSystem& files_;
  OutputSystem& system_;
  PendingRemovals& pending_;
  const Placement placement_;
  const std::string placedFolder_;  // the -o folder with its final separator, or ""
  const FileIdentitySet inputs_;
  std::shared_mutex foldersLock_;
  std::unordered_map<std::string, FileIdentity> folders_;  // by path
  std::mutex namedLock_;
  // Where each output was named, by its file, in the order they were noted;
  // indexed only once a look needs it, so that a run into new folders,
  // which never looks, pays for no index. The names are compared only where
  // a file of the run stands.
  std::vector<std::pair<FileIdentity, OutputPath>> namedInOrder_;
  std::unordered_multimap<FileIdentity, OutputPath, FileIdentityHash> named_;  // the first `indexed_` of them
  std::size_t indexed_ = 0;
  std::unordered_set<std::string> claimed_;  // by meeting key
  std::mutex writingLock_;
  // By folder without its separator; 0 once none is. Looked up by a view of
  // the folder's path, without a copy of it.
  struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, int, ViewHash, std::equal_to<>> writing_;
};

}  // namespace quennix
