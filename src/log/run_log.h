// The record of a run for pipelines (--log FILE), in JSON Lines: one
// compact JSON object per line, beside the console text, which it never
// changes. Its members come in this order:
//   {"version":"1.0","arguments":["-r","snd"],"started":"2026-12-13T10:04:05+01:00"}
//   {"folder":"snd/locked","result":"folder-read-failed","ending":"Error read folder."}
//   {"file":1,"of":2,"input":"snd/a.aifc","output":"a.fda","result":"done","ending":"done",
//    "channels":2,"sample_size":16,"sample_rate":44100,"sound_bytes":4096}
//   {"file":2,"of":2,"input":"snd/b.aifc","output":"b.fda","result":"unknown-format",
//    "ending":"Unknown file format."}
//   {"ended":"2026-12-13T10:04:06+01:00","counts":{"done":1,"unknown-format":1},"status":0}
// (each record on one line). A name that is no UTF-8 is written as
// log/json_text.h tells, with "input_hex", "output_hex" or "folder_hex"
// after it. A file's "output" is null where no output was to be made (-t,
// -l); a damaged file's record has the reader's "reason" after its ending;
// the figures are there where the output's stream information could be
// made. The counts are those of the file records' results that occur, in
// the order of resultWord's list. A run that is interrupted writes no last
// record.
//
// The log is written by one thread at a time, the one that writes the
// console, right after the lines it records; the workers make the records. A write that fails ends the
// log: nothing more is written, and failed() tells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outcome/outcome.h"
#include "platform/byte_sink.h"
#include "platform/clock.h"

namespace quennix {

// The result word of an outcome: done, up-to-date, would-make,
// would-replace, unknown-format, open-failed, read-failed, create-failed,
// write-failed, unsupported-rate, out-of-memory, ok, damaged.
// Precondition: not cancelled, which has no record.
std::string_view resultWord(Outcome outcome);

// One listed file's record.
struct FileRecord {
  std::size_t number = 0;  // from 1
  std::size_t of = 0;
  // The path the run opens and the one it makes or would make, each in
  // pieces that follow one another (the input's folder, the folder below
  // it and its name; the output's as OutputPathPieces has it).
  std::array<std::string_view, 3> input;
  std::optional<std::array<std::string_view, 4>> output;
  Outcome outcome = Outcome::done;
  const EntryFacts* facts = nullptr;  // none: no figures, no reason
};

// Appends the record of one listed file, and its line end, to `out`; any
// thread may make records, for RunLog::file() to take in list order.
void appendFileRecord(std::string& out, const FileRecord& record);

class RunLog {
 public:
  explicit RunLog(std::unique_ptr<ByteSink> file);

  // The first record, written at once.
  void started(const std::vector<std::string>& arguments, const ZonedDateTime& now);

  // A folder line's record, written at once.
  void folder(std::string_view path);

  // Adds a file's record made by appendFileRecord(), of a file that ended
  // with `outcome`; it goes out at the next flush(). An empty record (one
  // that could not be made), or one for which memory runs out here, ends
  // the log as a write that fails does.
  void file(std::string_view record, Outcome outcome);
  void flush();

  // The last record, over the file records, written at once.
  void ended(const ZonedDateTime& now, int status);

  bool failed() const { return failed_; }

 private:
  void write(const std::string& text);

  std::unique_ptr<ByteSink> file_;
  std::string held_;                        // file records not yet written
  std::array<std::uint64_t, 14> counts_{};  // by Outcome
  bool failed_ = false;
};

}  // namespace quennix
