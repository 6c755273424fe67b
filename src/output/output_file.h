// The atomic output: the whole life of one output file, on every system.
//
// An output is written into a new file that no name shows, or one under a
// temporary name (".quennix-XXXXXXXX.tmp", 32 random bits) in the output's
// own folder, and takes its own name only when it is whole:
//   - a hidden file (Linux, O_TMPFILE) takes a free name with one link;
//     when a file stands there, it is linked under a temporary name and
//     renamed over that file at once;
//   - a named temporary file is renamed over the name; where the system
//     cannot mark it to vanish when the process ends (POSIX), its name is
//     marked in the run's pending removals (platform/pending_removals.h)
//     while it exists;
//   - a free name is taken only while it is free, and a name that held an
//     entry replaces only that very entry: when another stands there by
//     then, the caller judges it anew (nameTaken);
//   - a rename that another program blocks is tried again for about a
//     second (20 pauses of 50 ms) before the output is given up.
// On every other ending (a failed step, discard, the output destroyed
// unfinished, an exception on the way) nothing of the new file stays and
// the name keeps what it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/output_path.h"
#include "platform/byte_sink.h"
#include "platform/file_system.h"
#include "platform/output_system.h"
#include "platform/pending_removals.h"

namespace quennix {

enum class FinishOutcome {
  named,        // the output is whole and has its name
  writeFailed,  // the end of writing showed that bytes were not written
  nameRefused,  // it could not take its name (another program holds it, say)
  nameTaken,    // the name holds another entry than when it was looked at: the
                // output is whole and unnamed still, for the caller to look
                // again and finish or discard
  noFolder,     // its folder is gone: the output is whole and unnamed still,
                // for the caller to make the folder again and finish or discard
};

class OutputFile : public ByteSink {
 public:
  // A new, empty output for `path`; null when its file cannot be made (no
  // room, no permission, or `folderMissing` set: no such folder).
  static std::unique_ptr<OutputFile> start(OutputSystem& system, PendingRemovals& pending, const OutputPath& path,
                                           bool* folderMissing = nullptr);

  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool write(const std::uint8_t* bytes, std::size_t count) override;
  bool writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                 std::size_t bodyCount) override;

  // Which file the output is, and stays once it has its name.
  FileIdentity identity() const { return file_.identity; }

  // Gives the whole output its name. `standing` is what the name held when
  // the caller decided to take it: a free name is taken without a
  // temporary name where the file is hidden, and a regular file there
  // passes its permission bits and owner on (never a set-user-ID, set-group-ID
  // or sticky bit). The output is finished afterwards,
  // whatever the outcome but nameTaken and noFolder; on anything but named
  // nothing of it stays.
  FinishOutcome finish(const NameFacts& standing);

  // Ends the output without a name: nothing of it stays.
  void discard();

 private:
  OutputFile(OutputSystem& system, PendingRemovals& pending, OutputPath path);
  StepResult create();
  template <typename Step>
  StepResult underTemporaryName(bool marked, Step step);
  StepResult renameOverName(const NameFacts& standing);
  FinishOutcome unnamed(StepResult step);
  FinishOutcome closeLinked();

  OutputSystem& system_;
  PendingRemovals& pending_;
  OutputPath path_;
  NewFile file_;
  bool hidden_ = false;     // made without a name
  bool temporary_ = false;  // a temporary name of ours stands in the folder
  std::string temporaryPath_;
  int pendingSlot_ = -1;  // the temporary name's mark for an interruption
};

}  // namespace quennix
