// The progress line in-process: when it shows, what it draws and erases,
// the counts the workers keep, the console text beside it on one terminal,
// and the bytes counted piece by piece.
#include "progress/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "progress/counting_sink.h"

namespace quennix {
namespace {

using memory::MemoryClock;
using memory::MemoryConsole;
using memory::MemoryErrorTerminal;

// setupOf's nameOf indexes these by entry, so showing(1) draws b.aifc.
const std::vector<std::string> kNames = {"a.aifc", "b.aifc", "c.aifc"};

// The lambda copies names, so nameOf stays valid after a temporary argument is gone; an index past
// the end is not checked.
ProgressSetup setupOf(const std::vector<std::string>& names = kNames) {
  ProgressSetup setup;
  setup.total = names.size();
  setup.nameOf = [names](std::size_t index) { return names[index]; };
  return setup;
}

// By default standard output goes elsewhere and the terminal erases to the line end.
TerminalFacts onATerminal(bool outputThere = false, bool erasesToLineEnd = true) {
  return TerminalFacts{true, outputThere, erasesToLineEnd};
}

// The terminal as a person sees it: "\r" goes to the line's start, ESC [ K
// erases to its end, "\n" starts the next line, and every other byte takes
// the next column.
std::string screenOf(const std::string& bytes) {
  // One empty row to start; rows grow as bytes land past their end.
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    std::string& row = rows.back();
    char c = bytes[k];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      rows.emplace_back();
      column = 0;
    } else if (bytes.compare(k, 3, "\x1b[K") == 0) {
      row.resize(std::min(row.size(), column));
      k += 2;
    } else {
      // A byte overwrites what is at the cursor; past the row's end the gap is filled with blanks.
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = c;
    }
  }
  std::string screen;
  // Every row ends with a line feed, so two byte streams that leave the same screen compare equal
  // even when their bytes differ.
  for (const std::string& row : rows) screen += row + "\n";
  return screen;
}

// The drawings of the line taken out: each "\r", what follows on the line
// and ESC [ K (an erase alone too).
std::string withoutDrawings(const std::string& bytes) {
  // Lazy and barred from carriage returns and line feeds, so no match spans a console line's end;
  // the erase alone, carriage return then ESC [ K, matches too. Static, so it is built once.
  static const std::regex kDrawing("\r[^\r\n]*?\x1b\\[K");
  return std::regex_replace(bytes, kDrawing, "");
}

// Standard output and standard error on one terminal: what both write, in
// the order written.
struct OneTerminal {
  // One mutex orders both streams' writes and the ending state, as writes interleave on one
  // terminal.
  std::mutex mutex;
  // Every byte in write order: drawings, erases and console text.
  std::string bytes;
  std::string console;  // what standard output got alone
  // The bytes written if the process ended now; writeWhenEnding replaces them whole.
  std::string ending;
  // Count of holdEndings calls not yet matched by releaseEndings.
  int holds = 0;
  // Console text and ending bytes that changed while an ending could come
  // in between: a change of either outside a hold, while an ending is set.
  int unheldChanges = 0;
};

class SharedError : public ErrorTerminal {
 public:
  explicit SharedError(OneTerminal& terminal) : terminal_(terminal) {}
  // Standard output is reported on this same terminal, so the line shares its rows with the
  // console text.
  TerminalFacts facts() override { return onATerminal(true); }
  std::size_t columns() override { return 80; }
  bool write(const char* bytes, std::size_t count) override {
    std::lock_guard held(terminal_.mutex);
    terminal_.bytes.append(bytes, count);
    return true;
  }
  void writeWhenEnding(std::string_view bytes) override {
    std::lock_guard held(terminal_.mutex);
    // A new ending set outside a hold counts as an unheld change.
    if (terminal_.holds == 0) ++terminal_.unheldChanges;
    terminal_.ending = bytes;
  }
  void holdEndings() override {
    std::lock_guard held(terminal_.mutex);
    ++terminal_.holds;
  }
  void releaseEndings() override {
    std::lock_guard held(terminal_.mutex);
    --terminal_.holds;
  }

 private:
  OneTerminal& terminal_;
};

class SharedOutput : public ConsoleStream {
 public:
  explicit SharedOutput(OneTerminal& terminal) : terminal_(terminal) {}
  bool interactive() const override { return true; }
  bool write(const char* bytes, std::size_t count) override {
    std::lock_guard held(terminal_.mutex);
    // Console text outside a hold counts only while an ending is set, since only then could an
    // ending run between the text and its new ending.
    if (terminal_.holds == 0 && !terminal_.ending.empty()) ++terminal_.unheldChanges;
    terminal_.bytes.append(bytes, count);
    terminal_.console.append(bytes, count);
    return true;
  }
  ConsoleFacts facts() const override { return {}; }
  void waitForKey() override {}

 private:
  OneTerminal& terminal_;
};

// The table is the rule: by default the line shows only on a terminal that standard output does
// not share; --progress shows it on any terminal; --no-progress or no terminal hides it.
TEST(ProgressLine, ShowsOnlyOnATerminalAndBesideTheConsoleOnlyWhenAsked) {
  const struct {
    std::optional<bool> asked;
    bool errorIsTerminal;
    bool outputIsThatTerminal;
    bool shows;
    // clang-format off
  } rows[] = {
      {std::nullopt, false, false, false},
      {std::nullopt, true,  false, true},    // output to a file, a pipe or another terminal
      {std::nullopt, true,  true,  false},   // the console text alone on the terminal
      {true,         true,  true,  true},    // --progress
      {true,         true,  false, true},
      {true,         false, false, false},   // never without a terminal
      {false,        true,  false, false},   // --no-progress
      {false,        true,  true,  false},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(showsProgress(row.asked, TerminalFacts{row.errorIsTerminal, row.outputIsThatTerminal, true}), row.shows)
        << (row.asked ? (*row.asked ? "--progress" : "--no-progress") : "by default") << " " << row.errorIsTerminal
        << " " << row.outputIsThatTerminal;
  }
}

TEST(ProgressLine, IsDrawnAtTheBeginningAndGivesWayToTheSummaryAtTheEnd) {
  MemoryErrorTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  clock.steady = 1000;
  ProgressSetup setup = setupOf();
  // Started at 500 ms and finished at 2000 ms: 1500 ms, shown as 1.5 s in the summary.
  setup.startedAt = 500;
  ProgressLine line(terminal, onATerminal(), clock, console, setup);
  line.begin();
  ASSERT_FALSE(terminal.writes().empty());
  EXPECT_EQ(terminal.writes().front(), "\r[0/3] 0 B  a.aifc\x1b[K");
  EXPECT_EQ(terminal.endingBytes(), "\r\x1b[K") << "an ending from outside erases the line";
  EntryCount entry;
  // Each entry plans and moves 100 bytes before it ends; two succeed and one fails, the 2 done, 1
  // failed of the summary.
  for (EntryResult result : {EntryResult::succeeded, EntryResult::failed, EntryResult::succeeded}) {
    line.plan(entry, 100);
    line.move(entry, 100);
    line.end(entry, result);
  }
  clock.steady = 2000;
  line.finish();
  std::vector<std::string> writes = terminal.writes();
  ASSERT_GE(writes.size(), 3u);
  // The erase is a write of its own, then the summary follows as a whole line.
  EXPECT_EQ(writes[writes.size() - 2], "\r\x1b[K");
  EXPECT_EQ(writes.back(), "quennix: 3 files in 1.5 s: 2 done, 1 failed\r\n");
  for (std::size_t k = 0; k + 2 < writes.size(); ++k) {
    EXPECT_TRUE(writes[k].starts_with("\r[") && writes[k].ends_with("\x1b[K")) << "a drawing: " << writes[k];
  }
  // After the summary no ending stays set to erase a line that is gone.
  EXPECT_EQ(terminal.endingBytes(), "");
  // stop and a second finish after the summary must add no writes.
  line.stop();
  line.finish();
  EXPECT_EQ(terminal.writes().size(), writes.size()) << "nothing after the summary";
  EXPECT_TRUE(console.writes.empty()) << "standard output is not the line's";
}

TEST(ProgressLine, AStoppedRunErasesTheLineAndWritesNoSummary) {
  MemoryErrorTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  ProgressLine line(terminal, onATerminal(), clock, console, setupOf());
  line.begin();
  // stop erases the line; the finish after it writes no summary and the ending is cleared.
  line.stop();
  EXPECT_EQ(terminal.writes().back(), "\r\x1b[K");
  std::size_t written = terminal.writes().size();
  line.finish();
  EXPECT_EQ(terminal.writes().size(), written);
  EXPECT_EQ(terminal.endingBytes(), "");
}

TEST(ProgressLine, ARunWithoutConversionsWritesTheSummaryAlone) {
  MemoryErrorTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  // No begin, so nothing is drawn; with no entries the summary has no done or failed counts.
  ProgressLine line(terminal, onATerminal(), clock, console, setupOf({}));
  line.finish();
  EXPECT_EQ(terminal.writes(), std::vector<std::string>{"quennix: 0 files in 0.0 s\r\n"});
}

TEST(ProgressLine, FitsOneColumnLessThanTheTerminalAndWithoutAnEraseToTheLineEndIsPaddedWithBlanks) {
  const std::vector<std::string> names = {"sounds/sfx/a-rather-long-name-of-a-take.aifc"};
  for (bool erases : {true, false}) {
    MemoryErrorTerminal terminal;
    terminal.terminalFacts = onATerminal(false, erases);
    // 30 columns leave 29 for the line: "[0/1] 0 B  " takes 11, and the name is cut in the middle
    // to 18, its start and end kept around three dots.
    terminal.width = 30;
    MemoryClock clock;
    MemoryConsole console;
    ProgressLine line(terminal, terminal.terminalFacts, clock, console, setupOf(names));
    line.begin();
    line.stop();
    std::vector<std::string> writes = terminal.writes();
    ASSERT_FALSE(writes.empty());
    if (erases) {
      EXPECT_EQ(writes.front(), "\r[0/1] 0 B  sounds/...ake.aifc\x1b[K");
      EXPECT_EQ(writes.back(), "\r\x1b[K");
    } else {
      // Without ESC [ K, this drawing fills all 29 columns, and erasing it writes 29 blanks
      // between two carriage returns.
      EXPECT_EQ(writes.front(), "\r[0/1] 0 B  sounds/...ake.aifc");
      EXPECT_EQ(writes.front().size(), 1 + 29u);
      EXPECT_EQ(terminal.text().substr(writes.front().size()), "\r" + std::string(29, ' ') + "\r");
    }
  }
  MemoryErrorTerminal narrow;
  narrow.width = 0;  // not told: 80 columns
  MemoryClock clock;
  MemoryConsole console;
  ProgressLine line(narrow, onATerminal(), clock, console, setupOf({std::string(100, 'n')}));
  line.begin();
  line.stop();
  // 80 columns leave 79; after the 11 of "[0/1] 0 B  ", 68 remain for the 100-byte name: 32 of its
  // start, three dots and 33 of its end.
  EXPECT_EQ(narrow.writes().front(), "\r[0/1] 0 B  " + std::string(32, 'n') + "..." + std::string(33, 'n') + "\x1b[K");
}

TEST(ProgressLine, TellsTheRateAndTheTimeLeftOnceASecondIsSeen) {
  // Both streams share one OneTerminal, so drawings and console text land in one byte string.
  OneTerminal shared;
  SharedError terminal(shared);
  SharedOutput output(shared);
  MemoryClock clock;
  ProgressLine line(terminal, onATerminal(true), clock, output, setupOf());
  line.begin();
  EntryCount first;
  line.plan(first, 300);
  line.move(first, 300);
  line.end(first, EntryResult::succeeded);
  EntryCount second;
  line.plan(second, 300);
  line.move(second, 100);
  // The line now names b.aifc, the second entry.
  line.showing(1);
  clock.steady = 2000;  // after the bytes: no sample at 0 ms takes them
  std::string console = "[1/3] a.aifc done\r\n";
  line.writeConsole(console.data(), console.size());
  // 400 bytes in 2 s; left: 200 of b.aifc, and c.aifc at their average of 300.
  EXPECT_NE(shared.bytes.find("\r[1/3] 400 B, 200 B/s, 0:03 left  b.aifc\x1b[K"), std::string::npos) << shared.bytes;
  // Only the first entry ended; planned is 300 for each of the two sized entries, and moved
  // includes the 100 bytes of the unfinished one.
  ProgressCounts counts = line.counts();
  EXPECT_EQ(counts.ended, 1u);
  EXPECT_EQ(counts.moved, 400u);
  EXPECT_EQ(counts.planned, 600u);
  EXPECT_EQ(counts.sized, 2u);
}

TEST(ProgressLine, AnEntryThatEndsCountsWithWhatItMoved) {
  MemoryErrorTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  ProgressLine line(terminal, onATerminal(), clock, console, setupOf());
  EntryCount entry;
  line.plan(entry, 100);
  line.move(entry, 40);
  line.end(entry, EntryResult::failed);  // a write that failed part-way
  EntryCount unsized;
  line.end(unsized, EntryResult::failed);  // no header: nothing planned
  EntryCount more;
  line.plan(more, 10);
  line.move(more, 15);
  line.end(more, EntryResult::succeeded);
  EntryCount left;
  line.end(left, EntryResult::upToDate);  // its output stood as it would be made
  // An ended entry counts with what it moved: 40 of the failed 100 and 15 of the 10 planned, so
  // moved and planned are both 55; all four ended entries count as sized, the unplanned ones too.
  ProgressCounts counts = line.counts();
  EXPECT_EQ(counts.ended, 4u);
  EXPECT_EQ(counts.failed, 2u);
  EXPECT_EQ(counts.succeeded, 1u);
  EXPECT_EQ(counts.upToDate, 1u);
  EXPECT_EQ(counts.moved, 55u);
  EXPECT_EQ(counts.planned, 55u);
  EXPECT_EQ(counts.sized, 4u);
  EXPECT_FALSE(entry.sized || more.sized) << "an ended entry's count is as new";
}

TEST(ProgressLine, BesideTheConsoleTheTerminalKeepsExactlyTheConsoleText) {
  OneTerminal shared;
  SharedError terminal(shared);
  SharedOutput output(shared);
  MemoryClock clock;
  ProgressLine line(terminal, onATerminal(true), clock, output, setupOf());
  // Before begin, console text goes straight through.
  std::string before = "Find 3 files\r\n";
  line.writeConsole(before.data(), before.size());
  EXPECT_EQ(shared.bytes, before) << "before the line begins, text goes out as it comes";
  line.begin();
  // The pieces break lines in different places: part of a line, more of it, its end, and a write
  // with a whole line plus the start of the next.
  const std::vector<std::string> pieces = {"[1/3] a.aifc ", "(64.1kbps, 44.1kHz, 2ch)...", "done\r\n",
                                           "[2/3] b.aifc Unknown file format.\r\n[3/3] c.aifc ",
                                           "(64.1kbps, 44.1kHz, 2ch)...done\r\n"};
  std::string console = before;
  for (const std::string& piece : pieces) {
    // How much console text had reached the terminal before this piece.
    std::size_t shown = shared.console.size();
    EXPECT_TRUE(line.writeConsole(piece.data(), piece.size()));
    console += piece;
    EXPECT_EQ(withoutDrawings(shared.bytes + shared.ending), console)
        << "an ending now leaves the console text, once: " << piece;
    if (piece == pieces[0]) {
      EXPECT_EQ(shared.console.size(), shown) << "a piece of a line is held back";
      EXPECT_EQ(shared.ending, "\r\x1b[K[1/3] a.aifc ") << "and written after the erase when the process is ended";
    }
  }
  EXPECT_EQ(shared.console, console) << "byte for byte, only the writes are whole lines";
  EXPECT_EQ(shared.ending, "\r\x1b[K") << "an ending erases the line drawn again after the last console line";
  line.finish();
  std::string summary = "quennix: 3 files in 0.0 s\r\n";
  EXPECT_EQ(withoutDrawings(shared.bytes), console + summary);
  // screenOf compares what a person sees: the console text with the summary below it, the line
  // leaving no trace.
  EXPECT_EQ(screenOf(shared.bytes), screenOf(console + summary));
  EXPECT_NE(shared.bytes.find("\r\x1b[K[1/3] a.aifc (64.1kbps, 44.1kHz, 2ch)...done\r\n\r[0/3]"), std::string::npos)
      << "erased before the line and drawn again after it: " << shared.bytes;
  EXPECT_EQ(shared.unheldChanges, 0) << "the text and the ending change as one, between two endings";
}

// Memory that cannot be had for the line (here its name) never costs
// console text, nor writes any twice.
TEST(ProgressLine, MemoryThatCannotBeHadForTheLineWritesNoConsoleTextTwice) {
  OneTerminal shared;
  SharedError terminal(shared);
  SharedOutput output(shared);
  MemoryClock clock;
  ProgressSetup setup = setupOf();
  // nameOf succeeds once, for begin's first drawing, and throws bad_alloc on every later call.
  setup.nameOf = [calls = 0](std::size_t index) mutable -> std::string {
    if (++calls > 1) throw std::bad_alloc();
    return kNames[index];
  };
  ProgressLine line(terminal, onATerminal(true), clock, output, setup);
  line.begin();
  std::string console;
  std::size_t showing = 0;
  for (std::string piece : {"[1/3] a.aifc ", "(64.1kbps, 44.1kHz, 2ch)...done\r\n", "[2/3] b.aifc ", "done\r\n"}) {
    line.showing(++showing % kNames.size());  // another name to draw at each piece
    EXPECT_TRUE(line.writeConsole(piece.data(), piece.size()));
    console += piece;
    EXPECT_EQ(withoutDrawings(shared.bytes + shared.ending), console) << piece;
  }
  line.stop();
  // After stop, the bytes without drawings and erases are still the console text, each piece once.
  EXPECT_EQ(withoutDrawings(shared.bytes), console);
}

TEST(ProgressLine, APieceOfALineTooLongToHoldGoesOutAndTheLineWaitsForItsEnd) {
  OneTerminal shared;
  SharedError terminal(shared);
  SharedOutput output(shared);
  MemoryClock clock;
  ProgressLine line(terminal, onATerminal(true), clock, output, setupOf());
  line.begin();
  // More than 5000 bytes with no line end: too long to hold, so it goes out at once and no ending
  // is set for it.
  std::string piece = "[1/3] " + std::string(5000, 'n') + " ";
  line.writeConsole(piece.data(), piece.size());
  EXPECT_EQ(shared.console, piece);
  EXPECT_EQ(shared.ending, "") << "nothing to erase, nothing held";
  std::size_t drawn = shared.bytes.size();
  line.writeConsole("Unknown", 7);
  // The line is drawn again only once the console line's end arrives.
  EXPECT_EQ(shared.bytes.size(), drawn + 7) << "no drawing in the middle of a console line";
  line.writeConsole(" file format.\r\n", 15);
  EXPECT_EQ(shared.bytes.substr(drawn), "Unknown file format.\r\n\r[0/3] 0 B  a.aifc\x1b[K");
  line.stop();
  EXPECT_EQ(withoutDrawings(shared.bytes), piece + "Unknown file format.\r\n");
}

TEST(ProgressLine, AStopWritesWhatWasHeldBackAfterTheErase) {
  OneTerminal shared;
  SharedError terminal(shared);
  SharedOutput output(shared);
  MemoryClock clock;
  ProgressLine line(terminal, onATerminal(true), clock, output, setupOf());
  line.begin();
  line.writeConsole("[1/3] a.aifc ", 13);
  line.stop();
  // The bytes end with the drawing, then the erase followed by the held piece of a line.
  EXPECT_TRUE(shared.bytes.ends_with("\x1b[K\r\x1b[K[1/3] a.aifc ")) << shared.bytes;
  line.writeConsole("more", 4);
  EXPECT_TRUE(shared.bytes.ends_with("[1/3] a.aifc more")) << "once stopped, text goes out as it comes";
}

// A terminal that tells a waiting test of each write.
class WatchedTerminal : public ErrorTerminal {
 public:
  TerminalFacts facts() override { return onATerminal(); }
  std::size_t columns() override { return 80; }
  bool write(const char* bytes, std::size_t count) override {
    std::lock_guard held(mutex_);
    writes_.emplace_back(bytes, count);
    written_.notify_all();
    return true;
  }
  // Endings are not watched here.
  void writeWhenEnding(std::string_view) override {}
  void holdEndings() override {}
  void releaseEndings() override {}
  // Waits (a minute at most) until there are `count` writes.
  std::vector<std::string> waitForWrites(std::size_t count) {
    std::unique_lock held(mutex_);
    // The predicate guards against spurious wakeups; after a minute the writes so far come back,
    // so a failing test does not hang.
    written_.wait_for(held, std::chrono::minutes(1), [&] { return writes_.size() >= count; });
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<std::string> writes_;
};

TEST(ProgressLine, ItsOwnThreadDrawsItAgainWhenItsTextChanges) {
  WatchedTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  ProgressLine line(terminal, onATerminal(), clock, console, setupOf());
  line.begin();
  EntryCount entry;
  line.plan(entry, 2048);
  line.move(entry, 2048);
  line.end(entry, EntryResult::succeeded);
  line.showing(1);
  // The first write is begin's drawing; the second comes from the line's own thread after the
  // counts and the shown name change.
  std::vector<std::string> writes = terminal.waitForWrites(2);
  ASSERT_EQ(writes.size(), 2u);
  // 2048 bytes are drawn as 2.0 KiB, with one entry ended and b.aifc named.
  EXPECT_EQ(writes[1], "\r[1/3] 2.0 KiB  b.aifc\x1b[K");
  line.stop();
}

// A sink that notes how much the line had counted at each call.
class NotingSink : public ByteSink {
 public:
  explicit NotingSink(const ProgressLine& line) : line_(line) {}
  // Notes what the line had counted before this call, so the test sees whether bytes are counted
  // after each piece; a call of failingSize bytes fails.
  bool write(const std::uint8_t* /*bytes*/, std::size_t count) override {
    calls.push_back({line_.counts().moved, count});
    return count != failingSize;
  }
  bool writeBoth(const std::uint8_t* /*head*/, std::size_t headCount, const std::uint8_t* /*body*/,
                 std::size_t bodyCount) override {
    calls.push_back({line_.counts().moved, headCount + bodyCount});
    both = true;
    return true;
  }
  struct Call {
    std::uint64_t countedBefore;
    std::size_t size;
  };
  std::vector<Call> calls;
  // Set when the head came through writeBoth rather than a separate write.
  bool both = false;
  std::size_t failingSize = 0;

 private:
  const ProgressLine& line_;
};

TEST(ProgressLine, BytesAreCountedAsEachPieceIsWritten) {
  MemoryErrorTerminal terminal;
  MemoryClock clock;
  MemoryConsole console;
  ProgressLine line(terminal, onATerminal(), clock, console, setupOf());
  EntryCount entry;
  NotingSink sink(line);
  // CountingSink passes the writes on to sink and adds what succeeds to the line and to entry.
  CountingSink counted(sink, line, entry);
  // Two full pieces and 100 bytes, so the body goes out as three calls.
  std::vector<std::uint8_t> body(2 * kCountedPiece + 100);
  std::vector<std::uint8_t> head(175);
  ASSERT_TRUE(counted.writeBoth(head.data(), head.size(), body.data(), body.size()));
  ASSERT_EQ(sink.calls.size(), 3u);
  EXPECT_TRUE(sink.both) << "the head with the first piece";
  // The first call carries the 175-byte head with the first piece; the second sees those 175 +
  // kCountedPiece bytes already counted.
  EXPECT_EQ(sink.calls[0].size, 175 + kCountedPiece);
  EXPECT_EQ(sink.calls[1].countedBefore, 175 + kCountedPiece);
  EXPECT_EQ(sink.calls[1].size, kCountedPiece);
  EXPECT_EQ(sink.calls[2].countedBefore, 175 + 2 * kCountedPiece);
  EXPECT_EQ(sink.calls[2].size, 100u);
  EXPECT_EQ(line.counts().moved, 175 + body.size());
  EXPECT_EQ(entry.moved, 175 + body.size());

  NotingSink small(line);
  CountingSink smallCounted(small, line, entry);
  // A 4-byte body fits one call with the head.
  ASSERT_TRUE(smallCounted.writeBoth(head.data(), head.size(), body.data(), 4));
  EXPECT_EQ(small.calls.size(), 1u) << "a small file in one call";

  NotingSink failing(line);
  // The body's first piece is kCountedPiece bytes, so the first call fails.
  failing.failingSize = kCountedPiece;
  CountingSink failingCounted(failing, line, entry);
  std::uint64_t before = line.counts().moved;
  // The write stops at the failing piece and returns false.
  EXPECT_FALSE(failingCounted.write(body.data(), body.size()));
  EXPECT_EQ(line.counts().moved, before) << "a piece that fails is not counted";
}

}  // namespace
}  // namespace quennix
