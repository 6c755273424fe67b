/*
 * In-memory versions of the platform interfaces: a file system kept as a flat list of path-to-node
 * entries, where several paths may share one node as hard links, plus a byte source and sink,
 * sound memory, a clock and terminals that record what they are given. Each file-system method
 * locks mutex_, which is a recursive mutex (it is handed on as one to the log file), so methods
 * call find, isFolder, identityOf and remove while holding it. Failures are switched on through
 * public fields such as unreadableFolders, foldersFailingAfter, lockedFolders, refusesOutputs,
 * refusesNames, busyNames, lateWriteError and the capacities. Names made under
 * Outputs::namedVanishing are marked; closing the file removes every name of its node while a
 * marked name still holds it, and pathsAfterAKill shows the paths without the marked ones.
 */
#include "platform/memory/memory_platform.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quennix::memory {

// Copies the bytes before the lesser of the size and the first unreadable position. Example: 10
// bytes, failsFrom_ 6, offset 4, count 4: end is 6, 2 bytes are copied, and the read fails because
// it reaches byte 6.
ReadResult MemoryByteSource::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
  std::uint64_t end = std::min<std::uint64_t>(bytes_.size(), failsFrom_);
  // Checking offset < end first keeps end - offset from wrapping below zero.
  std::size_t available = offset < end ? std::min<std::uint64_t>(end - offset, count) : 0;
  if (available != 0) std::memcpy(into, bytes_.data() + offset, available);
  // A read fails that starts at an unreadable position (past the end, too),
  // or that reaches an unreadable byte of the file.
  bool reaches = failsFrom_ < bytes_.size() && offset + count > failsFrom_;
  // A read of zero bytes never fails, wherever it starts.
  bool failed = count != 0 && (offset >= failsFrom_ || reaches);
  return ReadResult{available, failed};
}

// Keeps only what fits and reports false when any byte was dropped. Example: capacity 10, 8 held,
// 5 written: 2 are kept, false.
bool MemoryByteSink::write(const std::uint8_t* data, std::size_t count) {
  std::size_t room = capacity_ - std::min(capacity_, bytes.size());
  bytes.insert(bytes.end(), data, data + std::min(room, count));
  return count <= room;
}

std::uint8_t* MemorySoundMemory::obtain(std::size_t size, std::size_t /*filled*/) {
  std::lock_guard lock(mutex_);
  // The second test asks for room in what is left of the address space; the min keeps that from
  // wrapping when more is held than the address space.
  if (size > limit || size > addressSpace - std::min(held, addressSpace)) {
    ++refused;
    return nullptr;
  }
  ++outstanding;
  held += size;
  mostHeld = std::max(mostHeld, held);
  // Called with the lock held.
  if (onObtain) onObtain(size);
  // Each block is handed out zeroed, whatever `filled` says.
  return new std::uint8_t[size]();
}

// `size` must be the size the block was obtained with, or `held` goes wrong.
void MemorySoundMemory::release(std::uint8_t* block, std::size_t size) {
  std::lock_guard lock(mutex_);
  --outstanding;
  held -= size;
  delete[] block;
}

namespace {

class MemoryInput : public InputFile {
 public:
  // Identity and modification time are taken at opening, as InputFile::modified asks.
  explicit MemoryInput(const MemoryNode& node)
      : source_(node.bytes, node.failsReadsFrom), identity_(node.identity), modified_(node.modified) {}
  std::uint64_t size() const override { return source_.size(); }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    return source_.readAt(offset, into, count);
  }
  FileIdentity identity() const override { return identity_; }
  FileTime modified() const override { return modified_; }

 private:
  MemoryByteSource source_;
  FileIdentity identity_;
  FileTime modified_;
};

// The folder part of a path, "" or ending in "/", and its last part.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
// Example: "a/b.aif" gives "a/" and "b.aif"; with no slash, rfind gives npos and npos + 1 wraps to
// 0, so "b.aif" gives "" and "b.aif".
std::string lastPartOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string withoutTrailingSlash(const std::string& path) {
  // A lone "/" keeps its slash; "a/" becomes "a".
  return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

// A name as a file system that ignores ASCII case compares it.
std::string foldedCase(std::string name) {
  // Cast to unsigned char because toupper takes only values of that range or EOF.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The identity given for "" and ".", which have no entry of their own.
constexpr FileIdentity kCurrentFolder{1, 0};

bool listed(const std::vector<std::string>& folders, const std::string& folder) {
  // The folder is compared without its final slash and exactly, never case-blind.
  return std::find(folders.begin(), folders.end(), withoutTrailingSlash(folder)) != folders.end();
}

}  // namespace

bool MemoryFileSystem::sameName(const std::string& a, const std::string& b) const {
  return caseBlind ? foldedCase(a) == foldedCase(b) : a == b;
}

// A linear scan; the first entry in the order they were added wins.
MemoryFileSystem::Entry* MemoryFileSystem::entry(const std::string& path) {
  for (Entry& candidate : entries_) {
    if (sameName(candidate.first, path)) return &candidate;
  }
  return nullptr;
}

void MemoryFileSystem::addFolders(const std::string& path) {
  // The search starts at 1 so that a leading "/" adds no folder named "". Example: "a/b/c" adds
  // "a", then "a/b", where missing.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (entry(folder) == nullptr) add(folder, MemoryNode::directory, {});
  }
}

MemoryNode& MemoryFileSystem::add(const std::string& path, MemoryNode::Kind kind, Bytes bytes) {
  // Whatever stood at the name goes first (with its mark); other names of that node stay. The new
  // node has a fresh identity and a later tick.
  remove(path);
  addFolders(path);
  auto node = std::make_shared<MemoryNode>();
  node->kind = kind;
  node->bytes = std::move(bytes);
  node->identity = FileIdentity{1, nextIdentity_++};
  node->modified = FileTime{++ticks_, 0};
  entries_.emplace_back(path, node);
  // The node stays alive through the shared pointer kept in entries_.
  return *node;
}

void MemoryFileSystem::touch(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The path must exist; find gives null otherwise.
  find(path)->modified = FileTime{++ticks_, 0};
}

MemoryNode& MemoryFileSystem::addFile(const std::string& path, Bytes bytes) {
  std::lock_guard lock(mutex_);
  return add(path, MemoryNode::file, std::move(bytes));
}
MemoryNode& MemoryFileSystem::addDirectory(const std::string& path) {
  std::lock_guard lock(mutex_);
  return add(path, MemoryNode::directory, {});
}
MemoryNode& MemoryFileSystem::addDevice(const std::string& path) {
  std::lock_guard lock(mutex_);
  return add(path, MemoryNode::device, {});
}

void MemoryFileSystem::addLink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  // A hard link shares the node itself; nothing happens when the target is missing, and no parent
  // folders are added.
  if (Entry* existing = entry(target)) {
    std::shared_ptr<MemoryNode> node = existing->second;
    remove(path);
    entries_.emplace_back(path, node);
  }
}

void MemoryFileSystem::addSymlink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  // The target is kept as a string and is not looked up now, so the link may lead nowhere.
  add(path, MemoryNode::symlink, {}).target = target;
}

// Follows no link.
MemoryNode* MemoryFileSystem::find(const std::string& path) {
  std::lock_guard lock(mutex_);
  Entry* found = entry(path);
  return found != nullptr ? found->second.get() : nullptr;
}

void MemoryFileSystem::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Removes every entry that is this name under sameName, and its mark; the node lives on while
  // another name or an open handle holds it.
  std::erase_if(entries_, [&](const Entry& candidate) { return sameName(candidate.first, path); });
  std::erase_if(marked_, [&](const std::string& name) { return sameName(name, path); });
}

std::vector<std::string> MemoryFileSystem::paths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> all;
  for (const Entry& candidate : entries_) all.push_back(candidate.first);
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<std::string> MemoryFileSystem::pathsAfterAKill() const {
  std::lock_guard lock(mutex_);
  // paths() locks mutex_ again, which the recursive mutex allows. Marks are compared exactly.
  std::vector<std::string> all = paths();
  std::erase_if(
      all, [&](const std::string& path) { return std::find(marked_.begin(), marked_.end(), path) != marked_.end(); });
  return all;
}

// The pattern is ignored, so `matched` stays false; `ordered` is set because entries come in the
// order they were added.
FolderListing MemoryFileSystem::readFolder(const std::string& folder, std::string_view /*pattern*/) {
  std::lock_guard lock(mutex_);
  FolderListing listing;
  listing.ordered = true;
  // An unreadable folder fails before it is asked whether it exists.
  if (listed(unreadableFolders, folder)) {
    listing.state = ListingState::failed;
    return listing;
  }
  // `folder` is "" or ends in "/", as folderOf gives, so that the comparison below picks only
  // direct children.
  if (!folder.empty() && !isFolder(folder)) {
    listing.state = ListingState::missing;
    return listing;
  }
  auto failing = foldersFailingAfter.find(withoutTrailingSlash(folder));
  for (const auto& [path, node] : entries_) {
    if (folderOf(path) != folder) continue;
    // Stops at the entry after the first N, keeping those read. Example: N 2 in a folder of 3
    // gives 2 entries and failed; in a folder of exactly 2 the listing is read.
    if (failing != foldersFailingAfter.end() && listing.entries.size() == failing->second) {
      listing.state = ListingState::failed;
      break;
    }
    FoundEntry found{lastPartOf(path), FoundKind::file, node->identity};
    if (node->kind == MemoryNode::directory) found = FoundEntry{found.name, FoundKind::folder, std::nullopt};
    if (node->kind == MemoryNode::symlink) {
      // A symbolic link counts as a folder link only where folderLinks is set and its target is a
      // folder; links and folders carry no identity.
      bool toFolder = folderLinks && isFolder(node->target);
      found = FoundEntry{found.name, toFolder ? FoundKind::folderLink : FoundKind::link, std::nullopt};
    }
    if (node->kind == MemoryNode::device) found.kind = FoundKind::other;
    listing.entries.push_back(std::move(found));
  }
  return listing;
}

std::optional<FoundEntry> MemoryFileSystem::lookUp(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string plain = withoutTrailingSlash(path);
  // "" and "." are the current folder, with no entry looked up.
  if (plain.empty() || plain == ".") return FoundEntry{plain, FoundKind::folder, kCurrentFolder};
  Entry* found = entry(plain);
  if (found == nullptr) return std::nullopt;
  std::string stored = lastPartOf(found->first);  // in the case the folder stores it
  MemoryNode* node = found->second.get();
  if (node->kind == MemoryNode::symlink) {
    // Only one level of link is followed: the target itself is looked up with find.
    node = find(node->target);
    // A link that leads nowhere is returned as a link, even for a path ending in "/".
    if (node == nullptr) return FoundEntry{stored, FoundKind::link, std::nullopt};
  }
  FoundKind kind = node->kind == MemoryNode::directory ? FoundKind::folder
                   : node->kind == MemoryNode::file    ? FoundKind::file
                                                       : FoundKind::other;
  // Example: "x/" where x is a file gives none.
  if (plain.size() < path.size() && kind != FoundKind::folder) return std::nullopt;  // "x/" names a folder or nothing
  return FoundEntry{stored, kind, node->identity};
}

bool MemoryFileSystem::isFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string plain = withoutTrailingSlash(path);
  if (plain.empty() || plain == ".") return true;
  MemoryNode* node = find(plain);
  // As in lookUp, one level of link is followed.
  if (node != nullptr && node->kind == MemoryNode::symlink) node = find(node->target);
  return node != nullptr && node->kind == MemoryNode::directory;
}

FolderMade MemoryFileSystem::makeFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Any entry there, a file too, counts as existing.
  if (entry(path) != nullptr) return FolderMade::exists;
  std::string parent = folderOf(path);
  // Example: "a" has the parent "", which is always a folder.
  if (!isFolder(parent)) return FolderMade::parentMissing;
  // A locked folder is asked for only once the parent is known to exist.
  if (listed(lockedFolders, parent)) return FolderMade::failed;
  add(path, MemoryNode::directory, {});
  return FolderMade::made;
}

void MemoryFileSystem::removeFolder(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (const Entry& candidate : entries_) {
    // Compared exactly, so under caseBlind an entry that differs in case does not keep the folder
    // from going.
    if (candidate.first.starts_with(path + "/")) return;  // not empty
  }
  MemoryNode* node = find(path);
  // Only a directory is removed; a file at the name stays.
  if (node != nullptr && node->kind == MemoryNode::directory) remove(path);
}

std::optional<FileIdentity> MemoryFileSystem::identityOf(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string plain = withoutTrailingSlash(path);
  if (plain.empty() || plain == ".") return kCurrentFolder;
  MemoryNode* node = find(plain);
  if (node != nullptr && node->kind == MemoryNode::symlink) node = find(node->target);
  // Only the path as given is asked about; a final slash asks for a folder.
  bool folderWanted = plain.size() < path.size();  // "x/" names a folder or nothing
  if (node == nullptr || (folderWanted && node->kind != MemoryNode::directory)) return std::nullopt;
  return node->identity;
}

std::unique_ptr<InputFile> MemoryFileSystem::openInput(const std::string& path) {
  std::lock_guard lock(mutex_);
  MemoryNode* node = find(path);
  // Follows one link; a device or folder gives null.
  if (node != nullptr && node->kind == MemoryNode::symlink) node = find(node->target);
  if (node == nullptr || node->kind != MemoryNode::file) return nullptr;
  return std::make_unique<MemoryInput>(*node);
}

std::unique_ptr<InputFile> MemoryFileSystem::openFileItself(const std::string& path) {
  std::lock_guard lock(mutex_);
  MemoryNode* node = find(path);
  // No link is followed, so a symbolic link here gives null.
  if (node == nullptr || node->kind != MemoryNode::file) return nullptr;
  return std::make_unique<MemoryInput>(*node);
}

NameFacts MemoryFileSystem::outputNameFacts(const std::string& path) {
  std::lock_guard lock(mutex_);
  NameFacts facts;
  MemoryNode* node = find(path);
  if (node == nullptr) return facts;
  facts.identity = node->identity;
  switch (node->kind) {
    case MemoryNode::file:
      facts.kind = EntryKind::file;
      facts.readOnly = node->readOnly;
      // Both facts come from the one readOnly flag.
      facts.userMayWrite = !node->readOnly;
      facts.access = node->access;
      // Counts every entry that shares this node, so hard links count as names.
      facts.names = static_cast<std::uint32_t>(std::count_if(
          entries_.begin(), entries_.end(), [node](const Entry& entry) { return entry.second.get() == node; }));
      break;
    case MemoryNode::directory:
      facts.kind = EntryKind::directory;
      break;
    case MemoryNode::device:
      // A device is unreachable here, never special.
      facts.kind = EntryKind::unreachable;
      break;
    case MemoryNode::symlink:
      if (folderLinks && isFolder(node->target)) {
        facts.kind = EntryKind::directory;
        break;
      }
      facts.kind = EntryKind::link;
      // Dangling links give a leadsTo of none.
      facts.leadsTo = identityOf(node->target);
      break;
  }
  return facts;
}

std::string MemoryFileSystem::nameKey(std::string_view name) {
  std::lock_guard lock(mutex_);
  return caseBlind ? foldedCase(std::string(name)) : std::string(name);
}

// Called with the lock held. Each handle gets the diskSpace of the moment it is opened as its
// capacity.
std::intptr_t MemoryFileSystem::openFile(std::shared_ptr<MemoryNode> node) {
  std::intptr_t handle = nextHandle_++;
  open_[handle] = Open{std::move(node), diskSpace};
  return handle;
}

StepResult MemoryFileSystem::createHidden(const std::string& folder, NewFile& file) {
  std::lock_guard lock(mutex_);
  // Checked in this order: the mode, the folder, then the refusal.
  if (outputs != Outputs::hidden) return StepResult::unsupported;
  if (!isFolder(folder)) return StepResult::noFolder;
  if (refusesOutputs) return StepResult::failed;
  auto node = std::make_shared<MemoryNode>();
  node->identity = FileIdentity{1, nextIdentity_++};
  node->modified = FileTime{++ticks_, 0};
  // The node is in no entry, so no name shows it until link names it; only the handle holds it.
  file.handle = openFile(std::move(node));
  return StepResult::ok;
}

namespace {

// A log's writes, appended to its node while they fit in its space.
class MemoryLogFile : public ByteSink {
 public:
  MemoryLogFile(std::shared_ptr<MemoryNode> node, std::recursive_mutex& mutex, std::size_t space)
      : node_(std::move(node)), mutex_(mutex), space_(space) {}
  bool write(const std::uint8_t* bytes, std::size_t count) override {
    std::lock_guard lock(mutex_);
    // Fails whole when the node's size would pass `space`: nothing is appended, unlike
    // MemoryByteSink.
    if (count > space_ - std::min(space_, node_->bytes.size())) return false;
    node_->bytes.insert(node_->bytes.end(), bytes, bytes + count);
    return true;
  }

 private:
  std::shared_ptr<MemoryNode> node_;
  std::recursive_mutex& mutex_;
  std::size_t space_;
};

}  // namespace

std::unique_ptr<ByteSink> MemoryFileSystem::makeLogFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::string target = path;
  // Follows one link; its target is the file that is emptied or made.
  if (MemoryNode* node = find(path); node != nullptr && node->kind == MemoryNode::symlink) target = node->target;
  // Example: "log.txt" has the folder "", the current one.
  if (!isFolder(folderOf(target))) return nullptr;
  Entry* standing = entry(target);
  if (standing == nullptr) {
    add(target, MemoryNode::file, {});
    standing = entry(target);
  }
  // A folder, a device or a read-only file at the name gives null.
  if (standing->second->kind != MemoryNode::file || standing->second->readOnly) return nullptr;
  standing->second->bytes.clear();
  standing->second->modified = FileTime{++ticks_, 0};
  return std::make_unique<MemoryLogFile>(standing->second, mutex_, logSpace);
}

StepResult MemoryFileSystem::createNamed(const std::string& path, NewFile& file) {
  std::lock_guard lock(mutex_);
  if (!isFolder(folderOf(path))) return StepResult::noFolder;
  if (refusesOutputs) return StepResult::failed;
  // Checked after the folder and the refusal, so a missing folder wins over a name taken.
  if (entry(path) != nullptr) return StepResult::exists;
  add(path, MemoryNode::file, {});
  file.handle = openFile(entry(path)->second);
  // A marked name vanishes when the file is closed, unless it has been renamed or removed before,
  // as remove drops its mark.
  if (outputs == Outputs::namedVanishing) marked_.push_back(path);
  return StepResult::ok;
}

void MemoryFileSystem::describe(NewFile& file) {
  std::lock_guard lock(mutex_);
  // The handle must still be open.
  file.identity = open_.at(file.handle).node->identity;
}

bool MemoryFileSystem::write(NewFile& file, const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                             std::size_t bodyCount) {
  std::lock_guard lock(mutex_);
  // Called with the lock held, before anything is written.
  if (onWrite) onWrite();
  Open& opened = open_.at(file.handle);
  opened.node->modified = FileTime{++ticks_, 0};
  Bytes& held = opened.node->bytes;
  for (auto [bytes, count] : {std::pair{head, headCount}, std::pair{body, bodyCount}}) {
    std::size_t room = opened.capacity - std::min(opened.capacity, held.size());
    held.insert(held.end(), bytes, bytes + std::min(room, count));
    // Each part is clipped to the room left, and the body is not tried once the head has
    // overflowed. Example: capacity 100, 90 held, head 4, body 10: head whole, 6 of the body,
    // false.
    if (count > room) return false;
  }
  return true;
}

StepResult MemoryFileSystem::link(NewFile& file, const std::string& path) {
  std::lock_guard lock(mutex_);
  if (onName) onName();
  if (!isFolder(folderOf(path))) return StepResult::noFolder;
  if (entry(path) != nullptr) return StepResult::exists;
  // Checked in this order: the folder, a name taken, then the refusal.
  if (refusesNames) return StepResult::failed;
  entries_.emplace_back(path, open_.at(file.handle).node);
  return StepResult::ok;
}

bool MemoryFileSystem::endWriting(NewFile& /*file*/) {
  std::lock_guard lock(mutex_);
  // Only lateWriteError makes it fail.
  return !lateWriteError;
}

StepResult MemoryFileSystem::rename(NewFile& /*file*/, const std::string& from, const std::string& to,
                                    const std::optional<FileIdentity>& replacing) {
  std::lock_guard lock(mutex_);
  if (onName) onName();
  // busyNames[to] counts how many more times a rename to that name answers busy. Example: 2 gives
  // busy twice, then the rename goes on; operator[] adds a 0 entry for any other name.
  if (int& busy = busyNames[to]; busy > 0) {
    --busy;
    return StepResult::busy;
  }
  Entry* source = entry(from);
  MemoryNode* target = find(to);
  // An entry there is replaced only when its identity is `replacing`; with `replacing` none it
  // always answers exists.
  if (target != nullptr && (!replacing || target->identity != *replacing)) return StepResult::exists;
  if (refusesNames || source == nullptr || (target != nullptr && target->kind == MemoryNode::directory)) {
    return StepResult::failed;
  }
  // Windows refuses to rename over a read-only file; POSIX asks only the folder.
  if (target != nullptr && target->readOnly && outputs == Outputs::namedVanishing) return StepResult::readOnly;
  std::shared_ptr<MemoryNode> node = source->second;
  // Removing `from` drops its mark too, so the renamed output no longer vanishes at close.
  remove(from);
  remove(to);
  entries_.emplace_back(to, node);
  return StepResult::ok;
}

void MemoryFileSystem::passOnAccess(NewFile& file, const FileAccess& access) {
  std::lock_guard lock(mutex_);
  MemoryNode& node = *open_.at(file.handle).node;
  node.access = access;
  // Also kept by file number, so it can be read after the node is gone.
  accessPassedOn[node.identity.file] = access;
}

bool MemoryFileSystem::close(NewFile& file) {
  std::lock_guard lock(mutex_);
  auto opened = open_.find(file.handle);
  // The handle is cleared first; closing one that is not open succeeds.
  file.handle = -1;
  if (opened == open_.end()) return true;
  std::shared_ptr<MemoryNode> node = opened->second.node;
  open_.erase(opened);
  std::erase_if(marked_, [&](const std::string& path) {
    Entry* marked = entry(path);
    if (marked == nullptr || marked->second != node) return false;
    // Every name of the node goes, names added by link too, as soon as one marked name still holds
    // it.
    std::erase_if(entries_, [&](const Entry& candidate) { return candidate.second == node; });
    return true;
  });
  return !lateWriteError;
}

void MemoryFileSystem::pause(int milliseconds) {
  std::lock_guard lock(mutex_);
  // Only adds up the time asked for; nothing waits.
  paused += milliseconds;
}

LocalDateTime MemoryClock::currentLocalDateTime() {
  std::lock_guard lock(mutex_);
  ++readings;
  LocalDateTime now = next;
  // Only `second` moves on; it is not carried into the minute.
  next.second += secondsPerReading;
  return now;
}

std::string MemoryConsole::text() const {
  std::string all;
  for (const std::string& piece : writes) all += piece;
  return all;
}

bool MemoryErrorTerminal::write(const char* bytes, std::size_t count) {
  std::lock_guard lock(mutex_);
  // Each write is kept as its own piece and always succeeds.
  writes_.emplace_back(bytes, count);
  return true;
}

void MemoryErrorTerminal::writeWhenEnding(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier bytes, keeping at most kMostEndingBytes.
  ending_ = bytes.substr(0, kMostEndingBytes);
}

std::string MemoryErrorTerminal::text() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const std::string& piece : writes_) all += piece;
  return all;
}

std::vector<std::string> MemoryErrorTerminal::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::string MemoryErrorTerminal::endingBytes() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

}  // namespace quennix::memory
