// What a run knows about its own outputs, and its verdict on whether an
// output may take the name it goes to.
//
// The verdict refuses an output name where there is a folder, something
// that cannot be looked at, the input itself (also through a link), a file
// no one may write or this user may not, the very file that this run put
// there under that name, or an AIFF-C file of the list (one that cannot be
// read counts as one); anything else there is replaced.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "output/output_file.h"
#include "output/output_path.h"
#include "platform/file_system.h"
#include "platform/output_system.h"

namespace quennix {

// An entry of a folder as the file system compares names: the folder's
// identity (none where it cannot be had) and the name's key.
struct EntryKey {
  std::optional<FileIdentity> folder;
  std::string name;
  friend bool operator==(const EntryKey&, const EntryKey&) = default;
};

struct EntryKeyHash {
  std::size_t operator()(const EntryKey& key) const {
    std::size_t folder = key.folder ? FileIdentityHash{}(*key.folder) : 0;
    return folder ^ std::hash<std::string>{}(key.name);
  }
};

// One run's outputs, shared by its workers: what may change is kept under
// a lock of its own, which no call holds while it waits for the file
// system, but for the removal of a folder.
struct OutputRun {
  FileSystem& files;
  OutputSystem& outputs;
  Placement placement = {};
  FileIdentitySet inputs = {};  // the files of the list; unchanged while outputs are made
  // Set when the run is to stop: an output not yet named is discarded.
  const std::atomic<bool>* stop = nullptr;
  std::mutex finishedLock = {};
  std::unordered_map<EntryKey, FileIdentity, EntryKeyHash> finishedOutputs =
      {};  // each output this run named, by where it stands
  // Output folders seen to exist, by path; forgotten at any failure of an
  // output, since another program may have removed or replaced one.
  std::shared_mutex foldersLock = {};
  std::unordered_map<std::string, FileIdentity> folders = {};
  std::mutex writingLock = {};
  std::unordered_map<std::string, int> writing = {};  // outputs being written, by folder (0 once none is)
};

// The identity of an output folder, looked up once it exists.
std::optional<FileIdentity> folderIdentity(const std::string& folder, OutputRun& run);

// Whether the output of the input `input` may take the name `path`, where
// `standing` stands now.
bool mayTakeName(const NameFacts& standing, const OutputPath& path, FileIdentity input, OutputRun& run);

// Notes the output named at `path`, which is the file `output`.
void recordFinished(const OutputPath& path, FileIdentity output, OutputRun& run);

// Forgets every folder seen to exist.
void forgetFolders(OutputRun& run);

}  // namespace quennix
