#include "run/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fda/fda_writer.h"
#include "output/output_path.h"

namespace quennix {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kLongestRun = 256;   // entries a worker takes at once, at most
constexpr std::size_t kRunsPerWorker = 8;  // at the least, so that a short list is shared out

// What the workers are told before they start: which entries meet an
// earlier one, and the runs of entries they take one at a time.
struct Plan {
  std::vector<std::size_t> waitsFor;   // the earlier entry whose output name meets this one's, or kNone
  std::vector<std::size_t> runStarts;  // where each run begins; the list's size ends the last
};

struct Slot {
  bool ended = false;
  EntryOutcome outcome = EntryOutcome::cancelled;
  std::string line;               // the prefix and summary, without the ending
  std::uintptr_t detectedIn = 0;  // where memory exhaustion was found
};

struct Shared {
  const FileList& list;
  Run& run;
  Console& console;
  const Plan plan;
  std::vector<Slot> slots;
  std::mutex lock = {};                  // the slots, `printed` and `waiting`
  std::condition_variable changed = {};  // told to the workers waiting for their turn
  int waiting = 0;
  std::size_t printed = 0;           // the entries whose lines are out, or taken to be written
  std::mutex printing = {};          // the console, and the order in which lines are taken
  std::atomic<bool> due{false};      // lines may have become due since the writer looked
  std::atomic<std::size_t> next{0};  // the next run to take
  std::atomic<bool> stop{false};
};

bool printable(const Slot& slot) {
  return slot.ended && slot.outcome != EntryOutcome::cancelled && slot.outcome != EntryOutcome::outOfMemory;
}

// Writes the lines that have become due: those of the entries that ended
// after every entry before them, from the first not yet written. The worker
// that ends an entry writes them, so no thread is woken for a line; while
// another worker writes, it leaves its lines to that one, which looks again
// before it goes on.
void printDue(Shared& shared) {
  shared.due.store(true);
  while (shared.due.load()) {
    std::unique_lock order(shared.printing, std::try_to_lock);
    if (!order) return;
    shared.due.store(false);
    std::string text;
    {
      std::lock_guard held(shared.lock);
      while (shared.printed < shared.slots.size() && printable(shared.slots[shared.printed])) {
        const Slot& slot = shared.slots[shared.printed++];
        text += slot.line;
        text += consoleEnding(slot.outcome);
        text += "\r\n";
      }
    }
    if (!text.empty()) printLines(shared.console, text);
  }
}

// An output folder as the file system compares folders: by its identity
// where it exists, else by its path. Where an output goes is this key with
// the name's key after it; the two parts never run into each other (an
// identity has a fixed length, a path ends in a zero byte).
std::string folderKey(const std::string& folder, FileSystem& files) {
  std::optional<FileIdentity> identity = files.identityOf(folder);
  if (!identity) return "p" + folder + '\0';
  std::string key = "i";
  key.append(reinterpret_cast<const char*>(&identity->volume), sizeof identity->volume);
  key.append(reinterpret_cast<const char*>(&identity->file), sizeof identity->file);
  return key;
}

Plan planFor(const FileList& list, OutputRun& outputs, unsigned workers) {
  std::size_t runLength =
      std::clamp<std::size_t>(list.size() / (std::size_t{workers} * kRunsPerWorker), 1, kLongestRun);
  FileSystem& files = outputs.files;
  std::unordered_map<std::string, std::string> folders;  // each output folder's key
  std::unordered_map<std::string, std::size_t> last;     // the last entry whose output goes to a key
  Plan plan{std::vector<std::size_t>(list.size(), kNone), {}};
  std::vector<std::size_t>& waitsFor = plan.waitsFor;
  std::string runFolder;
  for (std::size_t index = 0; index < list.size(); ++index) {
    OutputPath path = outputPathFor(list[index], outputs.placement, files.separators());
    // A worker keeps to one output folder for a run: two writing into one
    // folder wait for each other on its lock. Runs stay short enough that
    // every worker gets several.
    if (index == 0 || path.folder != runFolder || index - plan.runStarts.back() == runLength) {
      plan.runStarts.push_back(index);
      runFolder = path.folder;
    }
    auto folder = folders.find(path.folder);
    if (folder == folders.end()) folder = folders.emplace(path.folder, folderKey(path.folder, files)).first;
    auto [earlier, fresh] = last.try_emplace(folder->second + files.nameKey(path.name), index);
    if (!fresh) waitsFor[index] = std::exchange(earlier->second, index);
  }
  plan.runStarts.push_back(list.size());
  return plan;
}

void end(Shared& shared, std::size_t index, Slot slot) {
  {
    std::lock_guard held(shared.lock);
    slot.ended = true;
    if (slot.outcome == EntryOutcome::outOfMemory) shared.stop.store(true);
    shared.slots[index] = std::move(slot);
    if (shared.waiting != 0) shared.changed.notify_all();
  }
  printDue(shared);
}

// Waits until the entry whose output meets this one's has ended; false
// when the run is to stop first.
bool waitTurn(Shared& shared, std::size_t index) {
  std::size_t earlier = shared.plan.waitsFor[index];
  std::unique_lock held(shared.lock);
  if (earlier != kNone) {
    ++shared.waiting;
    shared.changed.wait(held, [&] { return shared.slots[earlier].ended || shared.stop.load(); });
    --shared.waiting;
  }
  return !shared.stop.load();
}

void work(Shared& shared) {
  SummaryMemo memo;
  std::size_t index = 0;
  std::size_t runEnd = 0;
  for (;; ++index) {
    if (index == runEnd) {
      std::size_t run = shared.next.fetch_add(1);
      if (run + 1 >= shared.plan.runStarts.size()) return;
      index = shared.plan.runStarts[run];
      runEnd = shared.plan.runStarts[run + 1];
    }
    Slot slot;
    if (waitTurn(shared, index)) {
      EntryLine line;
      try {
        slot.outcome = convertFile(shared.list, index, shared.run, memo, line);
        // The writer is where a sound block that cannot be had is found out.
        slot.detectedIn = reinterpret_cast<std::uintptr_t>(&writeFdaFile);
      } catch (const std::bad_alloc&) {
        slot.outcome = EntryOutcome::outOfMemory;  // any other allocation that fails
        slot.detectedIn = reinterpret_cast<std::uintptr_t>(&convertWithWorkers);
      }
      slot.line = std::move(line.held);
    }
    end(shared, index, std::move(slot));
  }
}

}  // namespace

unsigned workersFor(unsigned requested, std::size_t entries) {
  unsigned workers = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>(workers, std::max<std::size_t>(entries, 1)));
}

Converted convertWithWorkers(const FileList& list, Run& run, Console& console, unsigned workers) {
  Shared shared{list, run, console, planFor(list, run.outputs, workers), std::vector<Slot>(list.size())};
  run.outputs.stop = &shared.stop;
  run.platform.interruptions.hold([&] {
    std::lock_guard held(shared.lock);
    shared.stop.store(true);
    shared.changed.notify_all();
  });
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < workers; ++k) threads.emplace_back(work, std::ref(shared));
  for (std::thread& thread : threads) thread.join();
  run.outputs.stop = nullptr;
  std::size_t printed = shared.printed;

  Converted ended;
  std::optional<std::size_t> exhausted;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Slot& slot = shared.slots[index];
    ended.allDone = ended.allDone && slot.ended && slot.outcome == EntryOutcome::done;
    if (slot.outcome == EntryOutcome::outOfMemory && !exhausted) exhausted = index;
    if (index >= printed && printable(slot)) printLine(console, slot.line + std::string(consoleEnding(slot.outcome)));
  }
  if (exhausted) {
    print(console, shared.slots[*exhausted].line);
    ended.outOfMemoryDetectedIn = shared.slots[*exhausted].detectedIn;
  }
  flush(console);
  run.platform.interruptions.release();
  return ended;
}

}  // namespace quennix
