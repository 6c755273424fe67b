/*
 * Writes a run's JSON Lines log: the start record with the arguments and time, folder failure
 * records, file records built by appendFileRecord and held until flush(), and a last record with
 * per-result counts and the status. RunLog::file counts each outcome as it takes a record, and
 * ended() writes the nonzero counts in kCountedOrder. Every write goes through write(), so a
 * failing write, an empty record or a failed append sets failed_ and silences all later output.
 */
#include "log/run_log.h"

#include <cassert>
#include <new>
#include <utility>

#include "log/json_text.h"
#include "text/date_time.h"

namespace quennix {
namespace {

// The order in which the last record counts the results.
constexpr Outcome kCountedOrder[] = {
    Outcome::done,        Outcome::upToDate,   Outcome::wouldMake,    Outcome::wouldReplace, Outcome::unknownFormat,
    Outcome::openFailed,  Outcome::readFailed, Outcome::createFailed, Outcome::writeFailed,  Outcome::unsupportedRate,
    Outcome::outOfMemory, Outcome::ok,         Outcome::damaged,
};

// The fixed text of a file's console ending: the words before the path of
// a dry run's, and the report's message after memory exhaustion.
std::string_view endingText(Outcome outcome) {
  switch (outcome) {
    // wouldMake, wouldReplace and outOfMemory have an empty consoleEnding, so the log gets fixed
    // words for them; every other outcome shares the console's text.
    case Outcome::wouldMake:
      return "would make";
    case Outcome::wouldReplace:
      return "would replace";
    case Outcome::outOfMemory:
      return "Out of memory.";
    default:
      return consoleEnding(outcome);
  }
}

// The slot is the enumerator's position, so counts_ holds one slot per Outcome, cancelled
// included.
std::size_t slotOf(Outcome outcome) { return static_cast<std::size_t>(outcome); }

}  // namespace

std::string_view resultWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::done:
      return "done";
    case Outcome::upToDate:
      return "up-to-date";
    case Outcome::wouldMake:
      return "would-make";
    case Outcome::wouldReplace:
      return "would-replace";
    case Outcome::unknownFormat:
      return "unknown-format";
    case Outcome::openFailed:
      return "open-failed";
    case Outcome::readFailed:
      return "read-failed";
    case Outcome::createFailed:
      return "create-failed";
    case Outcome::writeFailed:
      return "write-failed";
    case Outcome::unsupportedRate:
      return "unsupported-rate";
    case Outcome::outOfMemory:
      return "out-of-memory";
    case Outcome::ok:
      return "ok";
    case Outcome::damaged:
      return "damaged";
    // Cancelled falls out of the switch to the assertion; where assertions are compiled out it
    // yields an empty word.
    case Outcome::cancelled:
      break;
  }
  assert(false && "a cancelled file has no record");
  return "";
}

RunLog::RunLog(std::unique_ptr<ByteSink> file) : file_(std::move(file)) {}

void RunLog::started(const std::vector<std::string>& arguments, const ZonedDateTime& now) {
  std::string list = "[";
  for (const std::string& argument : arguments) {
    // A comma goes before every argument but the first, because the list holds more than "[" only
    // after one is appended: ["-r","snd"].
    if (list.size() > 1) list += ',';
    appendJsonString(list, argument);
  }
  list += ']';
  std::string text;
  JsonLine line(text);
  line.text("version", "1.0");
  line.json("arguments", list);
  line.text("started", isoDateTime(now));
  line.finish();
  write(text);
}

void RunLog::folder(std::string_view path) {
  std::string text;
  JsonLine line(text);
  line.name("folder", {path});
  line.text("result", "folder-read-failed");
  line.text("ending", "Error read folder.");
  line.finish();
  write(text);
}

void appendFileRecord(std::string& out, const FileRecord& record) {
  JsonLine line(out);
  line.number("file", record.number);
  line.number("of", record.of);
  // name() adds "input_hex" or "output_hex" only when a piece is not UTF-8.
  line.name("input", {record.input[0], record.input[1], record.input[2]});
  if (record.output) {
    const std::array<std::string_view, 4>& output = *record.output;
    line.name("output", {output[0], output[1], output[2], output[3]});
  } else {
    line.null("output");
  }
  line.text("result", resultWord(record.outcome));
  line.text("ending", endingText(record.outcome));
  if (record.facts != nullptr) {
    // A reason is written only for a damaged file, even where the facts hold one for another
    // outcome.
    if (record.outcome == Outcome::damaged) line.text("reason", record.facts->reason);
    if (const std::optional<StreamFigures>& figures = record.facts->figures) {
      line.number("channels", figures->channels);
      line.number("sample_size", figures->sampleSize);
      line.number("sample_rate", figures->sampleRate);
      line.number("sound_bytes", figures->soundBytes);
    }
  }
  line.finish();
}

void RunLog::file(std::string_view record, Outcome outcome) {
  // Adding an Outcome without listing it in kCountedOrder, or without widening counts_, stops the
  // build here.
  static_assert(std::size(kCountedOrder) + 1 == std::tuple_size_v<decltype(counts_)>);  // all but cancelled
  // The outcome is counted whether or not the record is kept.
  ++counts_[slotOf(outcome)];
  // An empty record stands for one that appendFileRecord could not make.
  if (record.empty()) failed_ = true;
  if (failed_) return;
  try {
    held_ += record;
  } catch (const std::bad_alloc&) {
    // The record is dropped; nothing after it is written, yet the outcomes are still counted.
    failed_ = true;  // no room for the record: the log ends here
  }
}

void RunLog::flush() {
  // With nothing held, the sink is not called.
  if (held_.empty()) return;
  write(held_);
  held_.clear();  // its room is kept for the next records
}

void RunLog::ended(const ZonedDateTime& now, int status) {
  // Held file records go out first, so the last record follows them in the file.
  flush();
  std::string counts = "{";
  for (Outcome outcome : kCountedOrder) {
    std::uint64_t count = counts_[slotOf(outcome)];
    // Results that never occurred are left out: {"done":1,"unknown-format":1}.
    if (count == 0) continue;
    if (counts.size() > 1) counts += ',';
    appendJsonString(counts, resultWord(outcome));
    counts += ':';
    counts += std::to_string(count);
  }
  counts += '}';
  std::string text;
  JsonLine line(text);
  line.text("ended", isoDateTime(now));
  line.json("counts", counts);
  line.number("status", static_cast<std::uint64_t>(status));
  line.finish();
  write(text);
}

void RunLog::write(const std::string& text) {
  if (failed_) return;
  // Once a write fails, failed_ stays true, because write() returns at once on every later call.
  failed_ = !file_->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace quennix
