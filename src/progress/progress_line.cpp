#include "progress/progress_line.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace quennix {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::uint64_t kSampleEveryMilliseconds = 100;
constexpr std::size_t kAssumedColumns = 80;  // where the terminal does not tell its width
// Console text held back beside the line, at the most; a longer piece of a
// line goes out, and the line waits until that line ends.
constexpr std::size_t kMostHeld = 4096;
constexpr std::string_view kEraseToLineEnd = "\x1b[K";
constexpr std::string_view kErase = "\r\x1b[K";
constexpr std::string_view kBlanks = "                                                                ";

}  // namespace

bool showsProgress(std::optional<bool> asked, const TerminalFacts& facts) {
  if (!facts.errorIsTerminal) return false;
  if (asked) return *asked;
  return !facts.outputIsThatTerminal;
}

ProgressLine::ProgressLine(ErrorTerminal& terminal, const TerminalFacts& facts, Clock& clock, ConsoleStream& console,
                           ProgressSetup setup)
    : terminal_(terminal),
      clock_(clock),
      console_(console),
      setup_(std::move(setup)),
      besideConsole_(facts.outputIsThatTerminal),
      erasesToLineEnd_(facts.erasesToLineEnd) {}

ProgressLine::~ProgressLine() { stop(); }

void ProgressLine::begin() {
  std::lock_guard held(lock_);
  if (begun_ || stopping_) return;
  begun_ = true;
  try {
    drawLocked();
    drawer_ = std::thread([this] { redrawUntilStopped(); });
  } catch (const std::system_error&) {
    // No thread to be had: the line is drawn only around console text.
  } catch (const std::bad_alloc&) {
  }
}

void ProgressLine::plan(EntryCount& entry, std::uint64_t bytes) {
  if (entry.sized) {
    planned_.fetch_sub(entry.planned, std::memory_order_relaxed);
  } else {
    entry.sized = true;
    sized_.fetch_add(1, std::memory_order_relaxed);
  }
  entry.planned = bytes;
  planned_.fetch_add(bytes, std::memory_order_relaxed);
}

void ProgressLine::end(EntryCount& entry, bool succeeded) {
  // From now on the entry counts with what it moved.
  if (!entry.sized) sized_.fetch_add(1, std::memory_order_relaxed);
  if (entry.moved >= entry.planned) {
    planned_.fetch_add(entry.moved - entry.planned, std::memory_order_relaxed);
  } else {
    planned_.fetch_sub(entry.planned - entry.moved, std::memory_order_relaxed);
  }
  (succeeded ? succeeded_ : failed_).fetch_add(1, std::memory_order_relaxed);
  ended_.fetch_add(1, std::memory_order_relaxed);
  entry = EntryCount{};
}

void ProgressLine::stop() {
  {
    std::lock_guard held(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
  std::lock_guard held(lock_);
  if (!stopped_) endLocked({});
}

void ProgressLine::finish() {
  {
    std::lock_guard held(lock_);
    if (stopped_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
  std::lock_guard held(lock_);
  if (stopped_) return;
  std::uint64_t now = clock_.steadyMilliseconds();
  std::uint64_t took = now > setup_.startedAt ? now - setup_.startedAt : 0;
  std::string summary;
  try {
    summary = summaryLine(setup_.total, took, succeeded_.load(), setup_.successWord, failed_.load(),
                          setup_.decimalSeparator) +
              "\r\n";
  } catch (const std::bad_alloc&) {
    // The line is erased all the same.
  }
  endLocked(summary);
}

ProgressCounts ProgressLine::counts() const {
  return ProgressCounts{ended_.load(), succeeded_.load(), failed_.load(),
                        moved_.load(), planned_.load(),   sized_.load()};
}

bool ProgressLine::writeConsole(const char* bytes, std::size_t count) {
  std::lock_guard held(lock_);
  if (!begun_ || stopped_ || !besideConsole_) return console_.write(bytes, count);
  try {
    return writeBesideLocked(std::string_view(bytes, count));
  } catch (const std::bad_alloc&) {
    // Without memory for the line the text goes out as it comes, after
    // what was held back, and the line waits until a line ends.
    eraseLocked();
    bool written = held_.empty() || console_.write(held_.data(), held_.size());
    held_.clear();
    written = console_.write(bytes, count) && written;
    consoleOnLine_ = true;
    disarmLocked();
    return written;
  }
}

bool ProgressLine::writeBesideLocked(std::string_view text) {
  std::size_t lineEnd = text.rfind('\n');
  if (lineEnd == std::string_view::npos) {
    if (consoleOnLine_) return console_.write(text.data(), text.size());
    held_ += text;
    bool written = true;
    if (held_.size() > kMostHeld) {
      eraseLocked();
      written = console_.write(held_.data(), held_.size());
      held_.clear();
      consoleOnLine_ = true;
    }
    armEndingLocked();
    return written;
  }
  std::string lines = std::exchange(held_, std::string(text.substr(lineEnd + 1)));
  lines += text.substr(0, lineEnd + 1);
  eraseLocked();
  bool written = console_.write(lines.data(), lines.size());
  consoleOnLine_ = false;
  if (held_.size() > kMostHeld) {
    written = console_.write(held_.data(), held_.size()) && written;
    held_.clear();
    consoleOnLine_ = true;
  } else {
    drawLocked();
  }
  armEndingLocked();
  return written;
}

void ProgressLine::redrawUntilStopped() {
  std::unique_lock held(lock_);
  while (!wake_.wait_for(held, kRedrawEvery, [this] { return stopping_; })) {
    try {
      drawLocked();
    } catch (const std::bad_alloc&) {
      // The line stays as it was until memory can be had.
    }
  }
}

void ProgressLine::drawLocked() {
  std::uint64_t now = clock_.steadyMilliseconds();
  ProgressFigures figures;
  figures.ended = ended_.load(std::memory_order_relaxed);
  figures.total = setup_.total;
  figures.failed = failed_.load(std::memory_order_relaxed);
  if (setup_.countsBytes) {
    std::uint64_t moved = moved_.load(std::memory_order_relaxed);
    if (!sampledAt_ || now - *sampledAt_ >= kSampleEveryMilliseconds) {
      bytesPerSecond_ = takeSample(rate_, RateSample{now, moved});
      sampledAt_ = now;
    }
    figures.bytes = moved;
    figures.bytesPerSecond = bytesPerSecond_;
    figures.secondsLeft = secondsLeft(bytesLeft(planned_.load(std::memory_order_relaxed), moved,
                                                sized_.load(std::memory_order_relaxed), setup_.total),
                                      bytesPerSecond_);
  }
  std::size_t index = showing_.load(std::memory_order_relaxed);
  if (index != namedIndex_) {
    name_ = index < setup_.total ? setup_.nameOf(index) : std::string();
    namedIndex_ = index;
  }
  if (consoleOnLine_) return;
  std::size_t columns = terminal_.columns();
  std::size_t room = (columns != 0 ? columns : kAssumedColumns);
  room = room > 1 ? room - 1 : 1;
  std::string text = progressText(figures, name_, room, setup_.decimalSeparator);
  if (drawn_ && text == drawnText_ && room == drawnRoom_) return;
  writeTerminal(drawBytes(text, room));
  drawn_ = true;
  drawnText_ = std::move(text);
  drawnRoom_ = room;
  armEndingLocked();
}

// Without taking memory, so that it erases where nothing else can be done.
void ProgressLine::eraseLocked() {
  if (!drawn_) return;
  drawn_ = false;
  if (erasesToLineEnd_) {
    terminal_.write(kErase.data(), kErase.size());
    return;
  }
  terminal_.write("\r", 1);
  for (std::size_t left = drawnRoom_; left > 0;) {
    std::size_t piece = std::min(left, kBlanks.size());
    terminal_.write(kBlanks.data(), piece);
    left -= piece;
  }
  terminal_.write("\r", 1);
}

void ProgressLine::armEndingLocked() {
  std::string ending = drawn_ ? eraseBytes() + held_ : held_;
  if (ending == armed_) return;
  terminal_.writeWhenEnding(ending);
  armed_ = std::move(ending);
}

void ProgressLine::disarmLocked() {
  terminal_.writeWhenEnding({});
  armed_.clear();
}

void ProgressLine::endLocked(std::string_view after) {
  stopped_ = true;
  eraseLocked();
  if (!held_.empty()) console_.write(held_.data(), held_.size());
  held_.clear();
  if (!after.empty()) terminal_.write(after.data(), after.size());
  disarmLocked();
}

std::string ProgressLine::eraseBytes() const {
  if (erasesToLineEnd_) return std::string(kErase);
  return "\r" + std::string(drawnRoom_, ' ') + "\r";
}

std::string ProgressLine::drawBytes(const std::string& text, std::size_t room) const {
  if (erasesToLineEnd_) return "\r" + text + std::string(kEraseToLineEnd);
  return "\r" + text + std::string(room > text.size() ? room - text.size() : 0, ' ');
}

}  // namespace quennix
