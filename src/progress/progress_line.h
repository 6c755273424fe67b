// The progress line of a run on standard error: whether it shows, the
// counts that the workers keep for it, and its drawing.
//
// The line is drawn when the conversions begin, then redrawn by a thread of
// its own at most ten times a second, with "\r", its text and an erase to
// the end of the line (ESC [ K; on a terminal that does not erase so,
// blanks to its width), in one column less than the terminal's width. When
// the run ends the line is erased and the summary line written in its
// place (finish); when the run is stopped (memory exhaustion, a stop
// request) it is erased alone (stop), and a signal or Ctrl+C that ends the
// process erases it too.
//
// Where standard output goes to the same terminal, each piece of console
// text goes through the line (writeConsole): the line is erased before
// text that ends a line and drawn again after it, and a piece of a line is
// held back until its line ends, so that what stays on the terminal is the
// console text byte for byte. A piece held back when the process is ended
// from outside is written then, after the line's erase.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"
#include "platform/console_stream.h"
#include "platform/error_terminal.h"
#include "progress/estimate.h"
#include "progress/progress_text.h"

namespace quennix {

// Whether a run shows the line: never without a terminal on standard
// error; with one, as `asked` says (--progress: true, --no-progress:
// false), and when nothing was asked, only where standard output does not
// go to that terminal (a file, a pipe, another terminal).
bool showsProgress(std::optional<bool> asked, const TerminalFacts& facts);

// One entry's share of the counts, kept by the worker that converts it.
struct EntryCount {
  std::uint64_t planned = 0;  // the bytes it is to move, once known
  std::uint64_t moved = 0;
  bool sized = false;  // `planned` is known
};

// What the line knows of the run.
struct ProgressSetup {
  std::size_t total = 0;                           // the files listed
  std::function<std::string(std::size_t)> nameOf;  // an entry's name as its console line shows it
  bool countsBytes = true;                         // false: the run moves no sound bytes (-l)
  std::string_view successWord = "done";           // what a file that came out as asked is: done, or ok
  char decimalSeparator = '.';
  std::uint64_t startedAt = 0;  // the steady clock when the run began
};

// How an entry ended, as the summary counts it.
enum class EntryResult {
  succeeded,  // done, or ok
  upToDate,   // its output was left as it stood (-u)
  failed,
};

// The counts as they stand.
struct ProgressCounts {
  std::uint64_t ended = 0;
  std::uint64_t succeeded = 0;
  std::uint64_t upToDate = 0;
  std::uint64_t failed = 0;
  std::uint64_t moved = 0;
  std::uint64_t planned = 0;
  std::uint64_t sized = 0;
};

// The counts are atomics that any worker updates; the terminal, the
// console text held back and the rate are the drawing's, under one lock.
class ProgressLine {
 public:
  ProgressLine(ErrorTerminal& terminal, const TerminalFacts& facts, Clock& clock, ConsoleStream& console,
               ProgressSetup setup);
  ~ProgressLine();  // as stop()
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Draws the line and starts the thread that redraws it. The thread takes
  // the signal mask of the calling thread.
  void begin();

  // The entry whose name the line shows: the one the next console line
  // waits for; the list's size: none.
  void showing(std::size_t index) { showing_.store(index, std::memory_order_relaxed); }

  // An entry is to move `bytes` in all; it has moved `bytes` more; it has
  // ended (`entry` is then as new).
  void plan(EntryCount& entry, std::uint64_t bytes);
  void move(EntryCount& entry, std::uint64_t bytes) {
    entry.moved += bytes;
    moved_.fetch_add(bytes, std::memory_order_relaxed);
  }
  void end(EntryCount& entry, EntryResult result);

  // No more drawing: the line is erased and the console text held back
  // written. Once stopped, console text goes out as it comes.
  void stop();

  // The run has reached its end: as stop(), and the summary line in the
  // line's place. Nothing after stop().
  void finish();

  // Console text while the line is drawn on the terminal of the console:
  // see above. False when the text could not be written.
  bool writeConsole(const char* bytes, std::size_t count);

  ProgressCounts counts() const;

 private:
  bool writeBesideLocked(std::string_view text);
  void redrawUntilStopped();
  void drawLocked();
  void eraseLocked();
  std::string endingFor(const std::string& held, bool onLine) const;
  void armEndingLocked();
  void setEndingLocked(std::string ending);
  void endLocked(std::string_view after);
  std::string eraseBytes() const;
  std::string drawBytes(const std::string& text, std::size_t room) const;
  bool writeTerminal(const std::string& bytes) { return terminal_.write(bytes.data(), bytes.size()); }

  ErrorTerminal& terminal_;
  Clock& clock_;
  ConsoleStream& console_;
  const ProgressSetup setup_;
  const bool besideConsole_;    // standard output goes to the terminal too
  const bool erasesToLineEnd_;  // else blanks to the width erase

  std::atomic<std::uint64_t> ended_{0};
  std::atomic<std::uint64_t> succeeded_{0};
  std::atomic<std::uint64_t> upToDate_{0};
  std::atomic<std::uint64_t> failed_{0};
  std::atomic<std::uint64_t> moved_{0};
  std::atomic<std::uint64_t> planned_{0};
  std::atomic<std::uint64_t> sized_{0};
  std::atomic<std::size_t> showing_{0};

  std::mutex lock_;  // the terminal's writes, and all below
  std::condition_variable wake_;
  bool begun_ = false;
  bool stopping_ = false;
  bool stopped_ = false;
  bool drawn_ = false;          // the line stands on the terminal
  bool consoleOnLine_ = false;  // a piece of console text too long to hold back stands there instead
  std::string drawnText_;       // the text last drawn, and its room
  std::size_t drawnRoom_ = 0;
  std::string held_;   // console text held back until its line ends
  std::string armed_;  // what an ending writes
  std::size_t namedIndex_ = static_cast<std::size_t>(-1);
  std::string name_;
  RateWindow rate_;
  std::optional<std::uint64_t> bytesPerSecond_;
  std::optional<std::uint64_t> sampledAt_;
  std::thread drawer_;
};

// Standard output as the run writes it: straight on, or through the
// progress line attached to it while that line is drawn on the same
// terminal. Attached and detached while no other thread of the run writes.
class ProgressConsole : public ConsoleStream {
 public:
  explicit ProgressConsole(ConsoleStream& console) : console_(console) {}
  bool interactive() const override { return console_.interactive(); }
  bool write(const char* bytes, std::size_t count) override {
    return line_ != nullptr ? line_->writeConsole(bytes, count) : console_.write(bytes, count);
  }
  ConsoleFacts facts() const override { return console_.facts(); }
  void waitForKey() override { console_.waitForKey(); }
  void attach(ProgressLine* line) { line_ = line; }

 private:
  ConsoleStream& console_;
  ProgressLine* line_ = nullptr;
};

}  // namespace quennix
