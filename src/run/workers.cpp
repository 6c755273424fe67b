#include "run/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "fda/fda_writer.h"
#include "log/run_log.h"
#include "run/run_plan.h"
#include "run/sound_budget.h"

namespace quennix {
namespace {

// How one entry ended, kept until its line is written.
struct Slot {
  bool ended = false;
  Outcome outcome = Outcome::cancelled;
  std::string line;               // the prefix and summary, without the ending
  std::string record;             // the log's, where there is one
  std::uintptr_t detectedIn = 0;  // where memory exhaustion was found
};

bool printable(const Slot& slot) {
  return slot.ended && slot.outcome != Outcome::cancelled && slot.outcome != Outcome::outOfMemory;
}

// What the workers of one run share, and the one way each of them goes.
// Locks: `lock_` guards the slots, `printed_` and `waiting_`, but for the
// lines and records of the slots before `printed_` (ended, and never ended
// again): those belong to the thread that holds `printing_`, which writes
// them and then empties them. `printing_` is never taken while `lock_` is
// held. The stop flag, the next run and `due_` are atomic.
class ParallelRun {
 public:
  ParallelRun(const FileList& list, const Run& run, Console& console, SoundBudget* budget, unsigned workers,
              const FileJob& job)
      : list_(list),
        job_(job),
        run_{run.platform, run.locale,   budget != nullptr ? *budget : run.soundMemory,
             run.userName, run.outputs,  StopToken(stop_),
             run.listed,   run.progress, run.update,
             run.dryRun,   run.log},
        console_(console),
        budget_(budget),
        plan_(list, run.outputs, workers, job.makesOutputs),
        slots_(list.size()) {}

  // Takes runs of entries and converts them until none is left or the run
  // is to stop.
  void work();

  // From now on no entry starts and no output is named.
  void stop() {
    {
      std::lock_guard held(lock_);
      stop_.store(true);
      changed_.notify_all();
    }
    if (budget_ != nullptr) budget_->stop();
  }

  // Once every worker has ended: the lines not yet written, in list order,
  // then an exhausted entry's prefix and summary.
  Converted finish();

 private:
  Slot convert(std::size_t index, WorkerState& worker);
  std::string_view endingOf(const Slot& slot) const { return job_.endsLines ? consoleEnding(slot.outcome) : ""; }
  bool waitTurn(std::size_t index);
  void end(std::size_t index, Slot slot);
  void printDue();
  void logPrinted(std::size_t first, std::size_t last);

  const FileList& list_;
  const FileJob& job_;
  std::atomic<bool> stop_{false};
  const Run run_;
  Console& console_;
  SoundBudget* budget_;
  RunPlan plan_;
  std::atomic<bool> planExhausted_{false};  // memory for the plan ran out
  std::vector<Slot> slots_;
  std::mutex lock_;
  std::condition_variable changed_;  // told to the workers waiting for their turn
  int waiting_ = 0;
  std::size_t printed_ = 0;  // the entries whose lines are out, or taken to be written
  std::mutex printing_;      // the console, and the order in which lines are taken
  std::atomic<bool> due_{false};
  std::atomic<std::size_t> next_{0};  // the next run to take
};

void ParallelRun::work() {
  WorkerState worker;
  std::size_t index = 0;
  std::size_t runEnd = 0;
  for (;; ++index) {
    if (index == runEnd) {
      if (stop_.load()) return;  // no entry starts: no run is taken, or planned
      std::optional<std::pair<std::size_t, std::size_t>> entries;
      try {
        entries = plan_.entriesOf(next_.fetch_add(1));
      } catch (const std::bad_alloc&) {
        // No entry starts any more, as where a conversion finds no memory.
        planExhausted_.store(true);
        stop();
        return;
      }
      if (!entries) return;
      std::tie(index, runEnd) = *entries;
    }
    end(index, waitTurn(index) ? convert(index, worker) : Slot{});
  }
}

Slot ParallelRun::convert(std::size_t index, WorkerState& worker) {
  Slot slot;
  EntryLine line;
  try {
    slot.outcome = job_.one(list_, index, run_, worker, line);
    // The writer is where a sound block that cannot be had is found out.
    slot.detectedIn = reinterpret_cast<std::uintptr_t>(&writeFdaFile);
  } catch (const std::bad_alloc&) {
    slot.outcome = Outcome::outOfMemory;  // any other allocation that fails
    slot.detectedIn = reinterpret_cast<std::uintptr_t>(&convertWithWorkers);
  }
  countEnded(run_, worker, slot.outcome);
  slot.line = std::move(line.held);
  if (run_.log != nullptr && slot.outcome != Outcome::cancelled) {
    appendLogRecord(slot.record, list_, index, slot.outcome, line.facts, run_, job_);
  }
  return slot;
}

// Waits until the entry whose output meets this one's has ended; false
// when the run is to stop first.
bool ParallelRun::waitTurn(std::size_t index) {
  std::size_t earlier = plan_.waitsFor(index);
  std::unique_lock held(lock_);
  if (earlier != kNoEntry) {
    ++waiting_;
    changed_.wait(held, [&] { return slots_[earlier].ended || stop_.load(); });
    --waiting_;
  }
  return !stop_.load();
}

void ParallelRun::end(std::size_t index, Slot slot) {
  bool exhausted = slot.outcome == Outcome::outOfMemory;
  {
    std::lock_guard held(lock_);
    slot.ended = true;
    slots_[index] = std::move(slot);
    if (waiting_ != 0) changed_.notify_all();
  }
  if (exhausted) stop();
  printDue();
}

// Writes the lines that have become due: those of the entries that ended
// after every entry before them, from the first not yet written. The worker
// that ends an entry writes them, so no thread is woken for a line; while
// another worker writes, it leaves its lines to that one, which looks again
// before it goes on. Where memory for the text of several lines cannot be
// had, each goes out on its own.
void ParallelRun::printDue() {
  due_.store(true);
  while (due_.load()) {
    std::unique_lock order(printing_, std::try_to_lock);
    if (!order) return;
    due_.store(false);
    std::size_t first = 0;
    std::size_t last = 0;
    {
      std::lock_guard held(lock_);
      first = printed_;
      while (printed_ < slots_.size() && printable(slots_[printed_])) ++printed_;
      last = printed_;
    }
    if (run_.progress != nullptr) run_.progress->showing(last);  // the entry the next line waits for
    // The slots from `first` to `last` are ended and no longer written by
    // anyone but this thread, which holds `printing_`.
    try {
      std::string text;
      for (std::size_t index = first; index < last; ++index) {
        text += slots_[index].line;
        text += endingOf(slots_[index]);
        text += "\r\n";
      }
      if (!text.empty()) printLines(console_, text);
    } catch (const std::bad_alloc&) {
      for (std::size_t index = first; index < last; ++index) {
        print(console_, slots_[index].line);
        printLine(console_, endingOf(slots_[index]));
      }
    }
    logPrinted(first, last);
    // What is out is not kept: a long run holds only the lines it waits to
    // write (a swap gives the room back, where an assignment keeps it).
    for (std::size_t index = first; index < last; ++index) {
      std::string().swap(slots_[index].line);
      std::string().swap(slots_[index].record);
    }
  }
}

// The log's records of the entries from `first` to `last`, whose lines are
// out, written at once.
void ParallelRun::logPrinted(std::size_t first, std::size_t last) {
  if (run_.log == nullptr) return;
  for (std::size_t index = first; index < last; ++index) {
    run_.log->file(slots_[index].record, slots_[index].outcome);
  }
  run_.log->flush();
}

Converted ParallelRun::finish() {
  // A run that stops ends its progress line before its last lines.
  if (stop_.load() && run_.progress != nullptr) run_.progress->stop();
  Converted ended;
  std::optional<std::size_t> exhausted;
  for (std::size_t index = 0; index < list_.size(); ++index) {
    const Slot& slot = slots_[index];
    ended.allDone = ended.allDone && slot.ended && succeeded(slot.outcome);
    if (slot.outcome == Outcome::outOfMemory && !exhausted) exhausted = index;
    if (index >= printed_ && printable(slot)) {
      print(console_, slot.line);
      printLine(console_, endingOf(slot));
      logPrinted(index, index + 1);
    }
  }
  if (exhausted) {
    print(console_, slots_[*exhausted].line);
    ended.outOfMemoryDetectedIn = slots_[*exhausted].detectedIn;
  } else if (planExhausted_.load()) {
    ended.outOfMemoryDetectedIn = reinterpret_cast<std::uintptr_t>(&convertWithWorkers);
  }
  flush(console_);
  if (exhausted) logPrinted(*exhausted, *exhausted + 1);
  return ended;
}

// The workers' threads, joined however the scope is left.
class Threads {
 public:
  ~Threads() {
    for (std::thread& thread : threads_) thread.join();
  }
  // Starts `work` on a thread of its own; false when no thread can be had.
  template <typename Work>
  bool start(Work work) {
    try {
      threads_.emplace_back(work);
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  bool empty() const { return threads_.empty(); }

 private:
  std::vector<std::thread> threads_;
};

// Holds the stop requests for as long as it lives; release() then ends the
// process when one came, as that request would have.
class HeldRequests {
 public:
  HeldRequests(Interruptions& interruptions, ParallelRun& run) : interruptions_(interruptions) {
    interruptions_.hold([this, &run] {
      // The first request stops the run; a second one ends the process at
      // once, even where the run cannot write its lines.
      if (requests_.fetch_add(1) == 0) {
        run.stop();
      } else {
        interruptions_.endNow();
      }
    });
  }
  ~HeldRequests() { interruptions_.release(); }
  HeldRequests(const HeldRequests&) = delete;
  HeldRequests& operator=(const HeldRequests&) = delete;

 private:
  Interruptions& interruptions_;
  std::atomic<int> requests_{0};
};

}  // namespace

unsigned workersFor(unsigned requested, std::size_t entries) {
  unsigned workers = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  workers = std::min(workers, kMaxWorkers);
  return static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(entries, 1)));
}

unsigned readersFor(unsigned requested) {
  unsigned workers = workersFor(requested, std::numeric_limits<std::size_t>::max());
  return std::min(workers, std::max(1u, std::thread::hardware_concurrency()));
}

Converted convertWithWorkers(const FileList& list, const Run& run, Console& console, unsigned workers,
                             const FileJob& job) {
  std::uint64_t budget = soundBudgetFor(run.soundMemory.physicalMemory(), run.soundMemory.memoryLeftUnderLimit());
  std::optional<SoundBudget> budgeted;
  if (budget != 0) budgeted.emplace(run.soundMemory, budget);
  ParallelRun parallel(list, run, console, budgeted ? &*budgeted : nullptr, workers, job);
  HeldRequests requests(run.platform.interruptions, parallel);
  // After the requests are held: the thread that draws the line holds them too.
  if (run.progress != nullptr) run.progress->begin();
  {
    Threads threads;
    for (unsigned k = 0; k < workers; ++k) {
      if (!threads.start([&parallel] { parallel.work(); })) break;
    }
    if (threads.empty()) parallel.work();  // no thread to be had: this one converts alone
  }
  return parallel.finish();
}

}  // namespace quennix
