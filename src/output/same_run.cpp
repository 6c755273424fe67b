/*
 * Decides whether an output may take its name, and keeps the shared bookkeeping on an OutputRun
 * that the decision reads. Folder identities are cached under a shared lock; outputs named are
 * noted under a mutex by an EntryKey, which keyOf builds through that same cache. mayTakeName
 * first judges the facts of what stands at the name, then the run's own notes, and only then opens
 * the file to test for AIFF-C. No lock is held while the file system is asked.
 */
#include "output/same_run.h"

#include <cstdint>
#include <memory>

#include "aifc/source_header.h"

namespace quennix {
namespace {

// Whether the file at `path` is an AIFF-C file, or cannot be read to tell.
bool mayBeAifcFile(FileSystem& files, const std::string& path) {
  // A file that cannot be opened counts as AIFF-C, so the name is refused.
  std::unique_ptr<InputFile> file = files.openInput(path);
  if (!file) return true;
  std::uint8_t first[12];
  ReadResult read = file->readAt(0, first, sizeof first);
  // A read that fails counts as AIFF-C; a file shorter than twelve bytes that reads without
  // failing does not.
  return read.failed || (read.count == sizeof first && isAifcForm(first));
}

// An unreachable folder gives a key with no identity, so recordFinished and mayTakeName agree as
// long as they see the folder the same way.
EntryKey keyOf(const OutputPath& path, OutputRun& run) {
  return EntryKey{folderIdentity(path.folder, run), run.files.nameKey(path.name)};
}

}  // namespace

std::optional<FileIdentity> folderIdentity(const std::string& folder, OutputRun& run) {
  {
    // Shared lock for the common case, where the folder is already known.
    std::shared_lock held(run.foldersLock);
    if (auto known = run.folders.find(folder); known != run.folders.end()) return known->second;
  }
  // Asked outside any lock; two workers may both ask, and emplace keeps the first identity noted.
  std::optional<FileIdentity> identity = run.files.identityOf(folder);
  std::lock_guard held(run.foldersLock);
  // Only a folder that exists is remembered, so a missing one is asked for again on the next call.
  if (identity) run.folders.emplace(folder, *identity);
  return identity;
}

void forgetFolders(OutputRun& run) {
  std::lock_guard held(run.foldersLock);
  run.folders.clear();
}

// Nothing there and a FIFO, socket or device are replaced; a link is refused only when it leads to
// the input, so a link that leads nowhere is replaced.
bool mayTakeName(const NameFacts& standing, const OutputPath& path, FileIdentity input, OutputRun& run) {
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
  // Refused for the input itself or a file that may not be written, before any key is built.
  if (standing.identity == input || !standing.writable) return false;
  EntryKey key = keyOf(path, run);
  {
    std::lock_guard held(run.finishedLock);
    auto finished = run.finishedOutputs.find(key);
    // Refused only when the file there is the very file this run noted at that name; another file
    // at such a name is judged further.
    if (finished != run.finishedOutputs.end() && finished->second == standing.identity) return false;
  }
  // The finished lock is already released, so opening the file here holds no lock; only files of
  // the list are opened.
  return !run.inputs.contains(standing.identity) || !mayBeAifcFile(run.files, path.whole());
}

void recordFinished(const OutputPath& path, FileIdentity output, OutputRun& run) {
  EntryKey key = keyOf(path, run);
  std::lock_guard held(run.finishedLock);
  // A later output at the same entry replaces the earlier note.
  run.finishedOutputs.insert_or_assign(key, output);
}

}  // namespace quennix
