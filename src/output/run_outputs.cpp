/*
 * Holds the state that all outputs of one run share, each part under its own lock: a cache of
 * folder identities, the outputs already named or claimed, and counts of outputs being written
 * into each folder. mayTakeName reads the named record and the input set to refuse a name;
 * MadeFolders relies on the writing counts in removeUnused. forgetFolders empties the cache
 * whenever a folder may have changed.
 */
#include "output/run_outputs.h"

#include <cstdint>
#include <memory>

#include "aifc/source_header.h"
#include "listing/mask.h"

namespace quennix {
namespace {

// Whether the file at `path` is an AIFF-C file, or cannot be read to tell.
bool mayBeAifcFile(FileSystem& files, const std::string& path) {
  std::unique_ptr<InputFile> file = files.openInput(path);
  if (!file) return true;
  std::uint8_t first[12];
  ReadResult read = file->readAt(0, first, sizeof first);
  return read.failed || (read.count == sizeof first && isAifcForm(first));
}

}  // namespace

RunOutputs::RunOutputs(FileSystem& files, OutputSystem& system, PendingRemovals& pending, Placement placement,
                       FileIdentitySet inputs)
    : files_(files),
      system_(system),
      pending_(pending),
      placement_(std::move(placement)),
      placedFolder_(placement_.outputFolder ? withFinalSeparator(*placement_.outputFolder, files.separators()) : ""),
      inputs_(std::move(inputs)) {
  namedInOrder_.reserve(inputs_.size());  // about one output an input
}

std::string RunOutputs::folderKey(const std::string& folder) {
  std::optional<FileIdentity> identity = knownFolder(folder);
  // A known folder keys by volume and file number, so two spellings of one folder meet; the
  // prefixes keep path keys and identity keys apart, and the NUL ends the path before a name is
  // appended.
  if (!identity) return "p" + folder + '\0';
  std::string key = "i";
  key.append(reinterpret_cast<const char*>(&identity->volume), sizeof identity->volume);
  key.append(reinterpret_cast<const char*>(&identity->file), sizeof identity->file);
  return key;
}

std::string RunOutputs::meetingKey(std::string_view folderKey, std::string_view name) const {
  std::string key(folderKey);
  key += nameKey(name);
  return key;
}

std::optional<FileIdentity> RunOutputs::knownFolder(const std::string& folder) {
  {
    std::shared_lock held(foldersLock_);
    if (auto known = folders_.find(folder); known != folders_.end()) return known->second;
  }
  // The lookup runs with no lock held, so two workers may both make it; emplace keeps the first
  // entry, and a folder not found is never cached.
  std::optional<FileIdentity> identity = files_.identityOf(folder);
  std::lock_guard held(foldersLock_);
  if (identity) folders_.emplace(folder, *identity);
  return identity;
}

void RunOutputs::forgetFolders() {
  std::lock_guard held(foldersLock_);
  folders_.clear();
}

bool RunOutputs::mayTakeName(const NameFacts& standing, const OutputPath& path, FileIdentity input) {
  switch (standing.kind) {
    case EntryKind::none:
    case EntryKind::special:
      return true;
    case EntryKind::directory:
    case EntryKind::unreachable:
      return false;
    case EntryKind::link:
      return standing.leadsTo != input;
    case EntryKind::file:
      break;
  }
  // A file that no one may write is kept, also from root.
  if (standing.identity == input || standing.readOnly || !standing.userMayWrite) return false;
  // A file this run already named at this very path is not replaced by another of its outputs.
  if (namedByRun(path, standing.identity)) return false;
  // An input file standing at the name is replaced only when its first 12 bytes were read in full
  // and show no AIFF-C form; one that cannot be opened or read is kept.
  return !inputs_.contains(standing.identity) || !mayBeAifcFile(files_, path.whole());
}

bool RunOutputs::claimName(const OutputPath& path) {
  std::string key = keyOf(path);
  std::lock_guard held(namedLock_);
  return claimed_.insert(std::move(key)).second;
}

bool RunOutputs::namedByRun(const OutputPath& path, FileIdentity standing) {
  std::vector<OutputPath> namedAt;
  bool claims = false;
  {
    std::lock_guard held(namedLock_);
    // recordNamed only appends; outputs are folded into the lookup here, indexed_ marking how far,
    // and matches are copied out so their keys are built after the lock is released.
    for (; indexed_ < namedInOrder_.size(); ++indexed_) {
      named_.emplace(namedInOrder_[indexed_].first, namedInOrder_[indexed_].second);
    }
    auto [first, last] = named_.equal_range(standing);
    for (auto named = first; named != last; ++named) namedAt.push_back(named->second);
    claims = !claimed_.empty();
  }
  if (namedAt.empty() && !claims) return false;
  std::string key = keyOf(path);
  for (const OutputPath& at : namedAt) {
    if (keyOf(at) == key) return true;
  }
  std::lock_guard held(namedLock_);
  return claimed_.contains(key);
}

void RunOutputs::recordNamed(const OutputPath& path, FileIdentity output) {
  std::lock_guard held(namedLock_);
  namedInOrder_.emplace_back(output, path);
}

std::string_view RunOutputs::writingKey(const std::string& folder) const {
  return withoutFinalSeparator(folder, files_.separators());
}

void RunOutputs::startWriting(const std::string& folder) {
  // Without its final separator the key matches the paths MadeFolders records, which makeFolders
  // stores with none.
  std::string_view key = writingKey(folder);
  std::lock_guard held(writingLock_);
  auto writing = writing_.find(key);
  if (writing == writing_.end()) writing = writing_.emplace(std::string(key), 0).first;
  ++writing->second;
}

void RunOutputs::endWriting(const std::string& folder) {
  std::string_view key = writingKey(folder);
  std::lock_guard held(writingLock_);
  auto writing = writing_.find(key);
  if (writing != writing_.end()) --writing->second;  // the folder's count stays, for the next output into it
}

void RunOutputs::removeUnused(const std::vector<std::string>& made) {
  if (made.empty()) return;
  std::lock_guard held(writingLock_);
  // Walks backwards, so a child made later is removed before its parent, and leaves any folder an
  // output still counts as writing into.
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    auto writing = writing_.find(*folder);
    if (writing == writing_.end() || writing->second == 0) files_.removeFolder(*folder);
  }
}

}  // namespace quennix
