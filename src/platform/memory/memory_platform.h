// The platform in memory: files, output steps, clock, locale, login name,
// console and sound memory that a test sets up and looks at, so that the
// batch, the output module, the reader and the writer run in-process, the
// same on every system. The tests, the fuzzer and the benchmarks link it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/platform.h"

namespace quennix::memory {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kNeverFails = std::numeric_limits<std::uint64_t>::max();

// Bytes read at a position, as from a disk whose bytes from `failsFrom` on
// cannot be read: a read that starts there fails, and one that reaches such
// a byte of the file delivers the bytes before it and fails.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(Bytes bytes, std::uint64_t failsFrom = kNeverFails)
      : bytes_(std::move(bytes)), failsFrom_(failsFrom) {}
  std::uint64_t size() const override { return bytes_.size(); }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;

 private:
  Bytes bytes_;
  std::uint64_t failsFrom_;
};

// Bytes written in order, up to an optional capacity (a full disk).
class MemoryByteSink : public ByteSink {
 public:
  explicit MemoryByteSink(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}
  bool write(const std::uint8_t* bytes, std::size_t count) override;
  Bytes bytes;

 private:
  std::size_t capacity_;
};

// Zeroed heap blocks up to a size limit and, like an address-space limit,
// up to a limit of all blocks held at once; counts what is given back, the
// most held at once and the blocks refused. Safe from any thread.
class MemorySoundMemory : public SoundMemory {
 public:
  std::uint8_t* obtain(std::size_t size, std::size_t filled) override;
  void release(std::uint8_t* block, std::size_t size) override;
  std::uint64_t physicalMemory() override { return physical; }
  std::optional<std::uint64_t> memoryLeftUnderLimit() override { return leftUnderLimit; }
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  std::size_t addressSpace = std::numeric_limits<std::size_t>::max();  // of all blocks held at once
  std::atomic<int> refused{0};
  std::uint64_t physical = std::uint64_t{8} << 30;
  std::optional<std::uint64_t> leftUnderLimit;
  int outstanding = 0;   // blocks obtained and not released
  std::size_t held = 0;  // their bytes
  std::size_t mostHeld = 0;
  std::function<void(std::size_t size)> onObtain;  // called with the lock held

 private:
  std::mutex mutex_;
};

// One file system entry; names that share a node are hard links.
struct MemoryNode {
  enum Kind { file, directory, device, symlink } kind = file;
  Bytes bytes;
  FileIdentity identity;
  bool readOnly = false;
  std::uint64_t failsReadsFrom = kNeverFails;
  std::string target;                // a symbolic link's
  std::optional<FileAccess> access;  // a file's mode and owner, where a test gives them
  FileTime modified;                 // a tick of the file system's own clock
};

// Entries by path, in the order they were made: the order a folder's
// reading delivers them in, which the list keeps (as on Windows); every
// entry is delivered, for the caller to match. The folders of a path are
// made with it. Outputs take the steps of a system with hidden
// files (Linux) by default, or of one whose named temporary files vanish
// (Windows) or stay (POSIX without hidden files). Every call is safe from
// any thread; a test's hooks run with the lock held.
class MemoryFileSystem : public FileSystem, public OutputSystem {
 public:
  MemoryNode& addFile(const std::string& path, Bytes bytes = {});
  MemoryNode& addDirectory(const std::string& path);
  MemoryNode& addDevice(const std::string& path);
  void addLink(const std::string& path, const std::string& target);     // a hard link
  void addSymlink(const std::string& path, const std::string& target);  // a symbolic one
  MemoryNode* find(const std::string& path);                            // links not followed
  // Changes the file at `path` as a program that rewrites it would: its
  // time becomes the next tick of the clock that every entry made and
  // every write takes its time from.
  void touch(const std::string& path);
  void remove(const std::string& path) override;
  std::vector<std::string> paths() const;  // sorted
  // What would stay if the process were killed now: the paths, less the
  // named files marked to vanish.
  std::vector<std::string> pathsAfterAKill() const;

  FolderListing readFolder(const std::string& folder, std::string_view pattern) override;
  std::optional<FoundEntry> lookUp(const std::string& path) override;
  bool isFolder(const std::string& path) override;
  std::optional<FileIdentity> identityOf(const std::string& path) override;
  std::unique_ptr<InputFile> openInput(const std::string& path) override;
  std::unique_ptr<InputFile> openFileItself(const std::string& path) override;
  NameFacts outputNameFacts(const std::string& path) override;
  std::unique_ptr<ByteSink> makeLogFile(const std::string& path) override;
  FolderMade makeFolder(const std::string& path) override;
  void removeFolder(const std::string& path) override;
  std::string_view separators() const override { return "/"; }
  std::string nameKey(std::string_view name) override;
  std::string consoleName(std::string_view name) override { return std::string(name); }

  StepResult createHidden(const std::string& folder, NewFile& file) override;
  StepResult createNamed(const std::string& path, NewFile& file) override;
  bool namedFilesVanish() const override { return outputs == Outputs::namedVanishing; }
  void describe(NewFile& file) override;
  bool write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
             std::size_t bodyCount) override;
  StepResult link(NewFile& file, const std::string& path) override;
  bool endWriting(NewFile& file) override;
  StepResult rename(NewFile& file, const std::string& from, const std::string& to,
                    const std::optional<FileIdentity>& replacing) override;
  void passOnAccess(NewFile& file, const FileAccess& access) override;
  bool close(NewFile& file) override;
  void pause(int milliseconds) override;

  enum class Outputs {
    hidden,          // hidden files, named ones only as a temporary link (Linux)
    namedVanishing,  // named temporary files marked to vanish (Windows)
    namedLasting,    // named temporary files that a kill leaves (POSIX without O_TMPFILE)
  } outputs = Outputs::hidden;
  bool caseBlind = false;    // names compared without regard to ASCII case
  bool folderLinks = false;  // a link to a folder is a folder link (Windows): listed as one, a folder at its name
  std::vector<std::string> unreadableFolders;              // folders whose entries cannot be listed (no "/" at the end)
  std::map<std::string, std::size_t> foldersFailingAfter;  // a reading fails after this many entries (no "/")
  std::vector<std::string> lockedFolders;                  // folders in which no folder can be made
  std::size_t diskSpace = std::numeric_limits<std::size_t>::max();  // for each output
  bool refusesOutputs = false;                                      // no output file can be made
  bool refusesNames = false;                                        // an output cannot take any name (link or rename)
  bool lateWriteError = false;                                      // the end of writing shows a write error
  std::size_t logSpace = std::numeric_limits<std::size_t>::max();   // for the log: a write past it fails
  std::map<std::string, int> busyNames;                             // a rename to the name is busy this many times
  std::function<void()> onWrite;                                    // called at every write to an output
  std::function<void()> onName;                                     // called before an output takes a name
  int paused = 0;                                                   // milliseconds waited in all
  std::map<std::uint64_t, FileAccess> accessPassedOn;               // by the new file's identity

 private:
  struct Open {
    std::shared_ptr<MemoryNode> node;
    std::size_t capacity = 0;
  };
  using Entry = std::pair<std::string, std::shared_ptr<MemoryNode>>;
  std::vector<Entry> entries_;
  std::map<std::intptr_t, Open> open_;
  std::vector<std::string> marked_;  // named files that vanish when killed
  std::uint64_t nextIdentity_ = 1;
  std::int64_t ticks_ = 0;  // the clock of modification times: one tick for each change
  std::intptr_t nextHandle_ = 3;
  mutable std::recursive_mutex mutex_;
  MemoryNode& add(const std::string& path, MemoryNode::Kind kind, Bytes bytes);
  void addFolders(const std::string& path);
  Entry* entry(const std::string& path);
  bool sameName(const std::string& a, const std::string& b) const;
  std::intptr_t openFile(std::shared_ptr<MemoryNode> node);
};

// Every reading two seconds (secondsPerReading) after the one before, from
// 5 March 2024, 00:07:09; a zoned reading gives what a test sets. The steady clock stands where a test puts it.
class MemoryClock : public Clock {
 public:
  LocalDateTime currentLocalDateTime() override;
  ZonedDateTime currentZonedDateTime() override { return zoned; }
  std::uint64_t steadyMilliseconds() override { return steady.load(); }
  LocalDateTime next{2024, 3, 5, 0, 7, 9};
  ZonedDateTime zoned{{2026, 12, 13, 10, 4, 5}, 60};  // what every zoned reading gives
  int secondsPerReading = 2;
  int readings = 0;
  std::atomic<std::uint64_t> steady{0};

 private:
  std::mutex mutex_;
};

// Stop requests that a test makes (stop()); release() notes whether the
// process would have ended by one, and endNow() that it would have ended at
// once.
class MemoryInterruptions : public Interruptions {
 public:
  void removeWhenEnding(PendingRemovals* removals) override { removing = removals; }
  void hold(std::function<void()> onRequest) override { onRequest_ = std::move(onRequest); }
  void endNow() override { endedAtOnce = true; }
  void release() override {
    endedByRequest = requested;
    onRequest_ = nullptr;
  }
  // A stop request, as one arriving on a thread of its own would make it.
  void stop() {
    requested = true;
    if (onRequest_) onRequest_();
  }
  std::atomic<bool> requested{false};
  std::atomic<bool> endedAtOnce{false};
  bool endedByRequest = false;
  PendingRemovals* removing = nullptr;

 private:
  std::function<void()> onRequest_;
};

class MemoryLocale : public LocaleSource {
 public:
  LocaleItems localeItems() override {
    ++asked;
    return items;
  }
  LocaleItems items;
  int asked = 0;
};

class MemoryLoginName : public LoginNameSource {
 public:
  std::optional<std::string> loginName() override { return name; }
  std::optional<std::string> name = "tester";
};

// Every write kept apart, so that a test sees when the console flushed.
class MemoryConsole : public ConsoleStream {
 public:
  bool interactive() const override { return isInteractive; }
  bool write(const char* bytes, std::size_t count) override {
    writes.emplace_back(bytes, count);
    return !full;
  }
  ConsoleFacts facts() const override { return consoleFacts; }
  void waitForKey() override { keyWaitsAfter.push_back(writes.size()); }
  std::string text() const;
  bool isInteractive = false;
  bool full = false;  // every write fails (its text is kept all the same)
  ConsoleFacts consoleFacts;
  std::vector<std::string> writes;
  std::vector<std::size_t> keyWaitsAfter;  // the number of writes made when a key was waited for
};

// Standard error as a test sets it up: every write kept apart, and the
// bytes that an ending would write. Safe from any thread.
class MemoryErrorTerminal : public ErrorTerminal {
 public:
  TerminalFacts facts() override { return terminalFacts; }
  std::size_t columns() override { return width.load(); }
  bool write(const char* bytes, std::size_t count) override;
  void writeWhenEnding(std::string_view bytes) override;
  void holdEndings() override {}  // nothing ends it from outside
  void releaseEndings() override {}
  std::string text() const;  // every write, one after another
  std::vector<std::string> writes() const;
  std::string endingBytes() const;
  TerminalFacts terminalFacts;  // no terminal unless a test says so
  std::atomic<std::size_t> width{80};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> writes_;
  std::string ending_;
};

class MemoryFailureSite : public FailureSite {
 public:
  std::string moduleName() override { return "quennix"; }
  std::uint32_t imageOffset(std::uintptr_t codeAddress) override {
    asked = codeAddress;
    return 0x0001A2B4;
  }
  std::uintptr_t asked = 0;
};

struct MemoryPlatform {
  MemoryFileSystem files;
  MemoryClock clock;
  MemoryLocale locale;
  MemoryLoginName loginName;
  MemoryConsole console;
  MemorySoundMemory soundMemory;
  MemoryFailureSite failureSite;
  MemoryInterruptions interruptions;
  MemoryErrorTerminal errorTerminal;
  Platform platform{files,   files,       clock,       locale,        loginName,
                    console, soundMemory, failureSite, interruptions, errorTerminal};
};

}  // namespace quennix::memory
