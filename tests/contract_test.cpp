// What the file calls (platform/file_system.h) and the output steps
// (platform/output_system.h) promise, as one table of situations run on
// every platform of this build: the one in memory as it stands for each
// system, and the system's own in a folder of the test's own. Each row sets
// up a situation in a fresh folder by means other than the call it tests,
// takes one step and says what the step gives; where systems differ by
// right, the row says what each kind of system gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_platform.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/win32_platform.h"
#include "windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_platform.h"
#include "posix_program.h"
#endif

namespace quennix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The kinds of system whose answers differ by right.
enum class Kind {
  hiddenFiles,  // Linux: new files without a name (O_TMPFILE); a rename asks the folder only
  namedFiles,   // POSIX without such files: named temporary files
  windows,      // named temporary files marked to vanish; a rename tells a read-only file and leaves it
};

// One system's files in a fresh folder of the test's own, and the means to
// set up a situation there without the calls under test.
class Site {
 public:
  virtual ~Site() = default;
  virtual FileSystem& files() = 0;
  virtual OutputSystem& outputs() = 0;
  // The fresh folder's path, ending in the system's separator.
  virtual std::string folder() = 0;
  virtual void addFile(const std::string& name, const Bytes& bytes) = 0;
  virtual void addFolder(const std::string& name) = 0;
  virtual void makeReadOnly(const std::string& name) = 0;
  // The file at `name` as last changed an hour before its neighbours.
  virtual void makeOlder(const std::string& name) = 0;
  virtual void removeFile(const std::string& name) = 0;
  virtual void removeFolder(const std::string& name) = 0;
  // Another file at `name`, made before the one there goes.
  virtual void replaceFile(const std::string& name, const Bytes& bytes) = 0;
  // A symbolic link at `name` to `target`, a name in the link's own folder;
  // false when this system cannot show one here.
  virtual bool addLink(const std::string& name, const std::string& target) = 0;
  // The reading of the folder `name` fails after `count` entries; false
  // where that cannot be brought about.
  virtual bool failReadingAfter(const std::string& /*name*/, std::size_t /*count*/) { return false; }
  // What the file at `name` holds (through a link); none when nothing stands there.
  virtual std::optional<Bytes> bytesAt(const std::string& name) = 0;

  // The path of `name` in the folder, "/" in it turned into the system's
  // separator: "sub/a.fda" -> "<folder>sub\a.fda" on Windows.
  std::string path(std::string name) {
    std::replace(name.begin(), name.end(), '/', files().separators().front());
    return folder() + name;
  }
};

struct System {
  const char* name;
  Kind kind;
  std::function<std::unique_ptr<Site>()> site;
};

// The folder part of a name: "mixed/outer" -> "mixed/".
std::string folderPart(const std::string& name) { return name.substr(0, name.rfind('/') + 1); }

// The platform in memory, in folder "row/", as it stands for a system.
class MemorySite : public Site {
 public:
  explicit MemorySite(Kind kind) {
    using Outputs = memory::MemoryFileSystem::Outputs;
    memory_.outputs = kind == Kind::hiddenFiles  ? Outputs::hidden
                      : kind == Kind::namedFiles ? Outputs::namedLasting
                                                 : Outputs::namedVanishing;
    memory_.caseBlind = kind == Kind::windows;
    memory_.folderLinks = kind == Kind::windows;
    memory_.addDirectory("row");
  }
  FileSystem& files() override { return memory_; }
  OutputSystem& outputs() override { return memory_; }
  std::string folder() override { return "row/"; }
  void addFile(const std::string& name, const Bytes& bytes) override { memory_.addFile(path(name), bytes); }
  void addFolder(const std::string& name) override { memory_.addDirectory(path(name)); }
  void makeReadOnly(const std::string& name) override { memory_.find(path(name))->readOnly = true; }
  void makeOlder(const std::string& name) override { memory_.find(path(name))->modified = FileTime{}; }
  void removeFile(const std::string& name) override { memory_.remove(path(name)); }
  void removeFolder(const std::string& name) override { memory_.removeFolder(path(name)); }
  void replaceFile(const std::string& name, const Bytes& bytes) override { memory_.addFile(path(name), bytes); }
  bool addLink(const std::string& name, const std::string& target) override {
    memory_.addSymlink(path(name), path(folderPart(name) + target));
    return true;
  }
  bool failReadingAfter(const std::string& name, std::size_t count) override {
    memory_.foldersFailingAfter[path(name)] = count;
    return true;
  }
  std::optional<Bytes> bytesAt(const std::string& name) override {
    memory::MemoryNode* node = memory_.find(path(name));
    if (node != nullptr && node->kind == memory::MemoryNode::symlink) node = memory_.find(node->target);
    if (node == nullptr) return std::nullopt;
    return node->bytes;
  }

 private:
  memory::MemoryFileSystem memory_;
};

#ifdef _WIN32

// The last part of a name: "mixed/outer" -> "outer".
std::string lastPart(const std::string& name) { return name.substr(name.rfind('/') + 1); }

bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The system's own, in a folder under the temporary folder.
class Win32Site : public Site {
 public:
  FileSystem& files() override { return win32::fileSystem(); }
  OutputSystem& outputs() override { return win32::outputSystem(); }
  std::string folder() override { return folder_.utf8() + "\\"; }
  void addFile(const std::string& name, const Bytes& bytes) override { test::writeFile(wide(name), bytes); }
  void addFolder(const std::string& name) override { ::CreateDirectoryW(wide(name).c_str(), nullptr); }
  void makeReadOnly(const std::string& name) override {
    ::SetFileAttributesW(wide(name).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  void makeOlder(const std::string& name) override {
    HANDLE file = ::CreateFileW(wide(name).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    FILETIME written;
    ::GetFileTime(file, nullptr, nullptr, &written);
    ULARGE_INTEGER units{{written.dwLowDateTime, written.dwHighDateTime}};
    units.QuadPart -= 36'000'000'000ULL;  // an hour of 100 ns units
    written = FILETIME{units.LowPart, units.HighPart};
    ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
  }
  void removeFile(const std::string& name) override { ::DeleteFileW(wide(name).c_str()); }
  void removeFolder(const std::string& name) override { ::RemoveDirectoryW(wide(name).c_str()); }
  void replaceFile(const std::string& name, const Bytes& bytes) override {
    test::writeFile(wide(name + ".another"), bytes);
    ::MoveFileExW(wide(name + ".another").c_str(), wide(name).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  bool addLink(const std::string& name, const std::string& target) override {
    std::wstring link = wide(name);
    DWORD targetAttributes = ::GetFileAttributesW(wide(folderPart(name) + target).c_str());
    bool toFolder = targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    ::CreateSymbolicLinkW(link.c_str(), win32::wideFromUtf8(target).c_str(), flags);
    // Wine answers that it made the link and makes none; it shows a Unix
    // symbolic link as Windows shows a link, so there one is made that way.
    if (!shown(link) && underWine()) makeUnixLink(folderPart(name), target, lastPart(name));
    return shown(link);
  }
  std::optional<Bytes> bytesAt(const std::string& name) override {
    if (!shown(wide(name))) return std::nullopt;
    return test::readFile(wide(name));
  }

 private:
  std::wstring wide(const std::string& name) { return win32::wideFromUtf8(path(name)); }
  static bool shown(const std::wstring& entry) {
    return ::GetFileAttributesW(entry.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // Runs the Unix ln in the link's folder, which Wine lets a Windows
  // program start.
  void makeUnixLink(const std::string& folder, const std::string& target, const std::string& name) {
    std::wstring commandLine = L"ln -s " + win32::wideFromUtf8(target) + L" " + win32::wideFromUtf8(name);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, wide(folder).c_str(),
                          &startup, &process)) {
      return;
    }
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  test::Folder folder_;
};

std::vector<System> ownSystems() {
  return {{"Win32", Kind::windows, [] { return std::make_unique<Win32Site>(); }}};
}

#else

// The system's own, in a folder under /tmp.
class PosixSite : public Site {
 public:
  FileSystem& files() override { return posix::fileSystem(); }
  OutputSystem& outputs() override { return posix::outputSystem(); }
  std::string folder() override { return dir_.path + "/"; }
  void addFile(const std::string& name, const Bytes& bytes) override { test::writeFile(path(name), bytes); }
  void addFolder(const std::string& name) override { ::mkdir(path(name).c_str(), 0755); }
  void makeReadOnly(const std::string& name) override { ::chmod(path(name).c_str(), 0444); }
  void makeOlder(const std::string& name) override {
    struct stat st;
    ::stat(path(name).c_str(), &st);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 3600;
    ::utimensat(AT_FDCWD, path(name).c_str(), times, 0);
  }
  void removeFile(const std::string& name) override { ::unlink(path(name).c_str()); }
  void removeFolder(const std::string& name) override { ::rmdir(path(name).c_str()); }
  void replaceFile(const std::string& name, const Bytes& bytes) override {
    test::writeFile(path(name + ".another"), bytes);
    ::rename(path(name + ".another").c_str(), path(name).c_str());
  }
  bool addLink(const std::string& name, const std::string& target) override {
    return ::symlink(target.c_str(), path(name).c_str()) == 0;
  }
  bool failReadingAfter(const std::string& name, std::size_t count) override {
    posix::failNextReadingAfter(path(name) + "/", count);
    return true;
  }
  std::optional<Bytes> bytesAt(const std::string& name) override {
    if (!test::fileExists(path(name))) return std::nullopt;
    return test::readFile(path(name));
  }

 private:
  test::TempDir dir_;
};

// Whether /tmp makes files without a name that /proc lets a user link:
// asked of the system directly, not through the steps under test.
Kind posixKind() {
  test::TempDir probe;
  int fd = ::open(probe.path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return Kind::namedFiles;
  ::close(fd);
  return ::access("/proc/self/fd", X_OK) == 0 ? Kind::hiddenFiles : Kind::namedFiles;
}

std::vector<System> ownSystems() {
  return {{"POSIX", posixKind(), [] { return std::make_unique<PosixSite>(); }}};
}

#endif

// The platform in memory as it stands for each kind of system; it shows
// every situation.
std::vector<System> memorySystems() {
  return {
      {"memory (Linux)", Kind::hiddenFiles, [] { return std::make_unique<MemorySite>(Kind::hiddenFiles); }},
      {"memory (POSIX)", Kind::namedFiles, [] { return std::make_unique<MemorySite>(Kind::namedFiles); }},
      {"memory (Windows)", Kind::windows, [] { return std::make_unique<MemorySite>(Kind::windows); }},
  };
}

// A row's folder while it runs: the site, and what the caller found at
// a.fda when it judged the name.
struct Scene {
  Site& site;
  std::optional<FileIdentity> judged;
  std::string cannotShow;  // why a situation that this system cannot show here is not shown
};

const Bytes kOld = {9};        // what stood at the name when it was judged
const Bytes kOther = {7};      // what another program put there since
const Bytes kNew = {1, 2, 3};  // the new file's

const char* textOf(StepResult result) {
  switch (result) {
    case StepResult::ok:
      return "ok";
    case StepResult::exists:
      return "exists";
    case StepResult::readOnly:
      return "readOnly";
    case StepResult::busy:
      return "busy";
    case StepResult::unsupported:
      return "unsupported";
    case StepResult::noFolder:
      return "noFolder";
    case StepResult::failed:
      return "failed";
  }
  return "?";
}

const char* textOf(FoundKind kind) {
  switch (kind) {
    case FoundKind::file:
      return "file";
    case FoundKind::folder:
      return "folder";
    case FoundKind::folderLink:
      return "folderLink";
    case FoundKind::link:
      return "link";
    case FoundKind::other:
      return "other";
  }
  return "?";
}

// What a.fda holds after the step.
std::string holding(Scene& scene) {
  std::optional<Bytes> bytes = scene.site.bytesAt("a.fda");
  if (!bytes) return "a.fda nothing";
  if (*bytes == kOld) return "a.fda old";
  if (*bytes == kOther) return "a.fda other";
  if (*bytes == kNew) return "a.fda new";
  return "a.fda something else";
}

// An entry's identity as the contract has it: a link's never, any other's
// (where given) that of the file or folder at its path.
std::string identityNote(Scene& scene, const FoundEntry& entry, const std::string& path, bool required) {
  bool link = entry.kind == FoundKind::link || entry.kind == FoundKind::folderLink;
  if (link) return entry.identity ? " (with an identity)" : "";
  if (!entry.identity) return required ? " (without an identity)" : "";
  return entry.identity == scene.site.files().identityOf(path) ? "" : " (a wrong identity)";
}

// ---- Situations: false when the system cannot show one here.

bool nothing(Scene&) { return true; }

bool judgedFile(Scene& scene) {
  scene.site.addFile("a.fda", kOld);
  scene.judged = scene.site.files().outputNameFacts(scene.site.path("a.fda")).identity;
  return true;
}

bool judgedReadOnlyFile(Scene& scene) {
  scene.site.addFile("a.fda", kOld);
  scene.site.makeReadOnly("a.fda");
  scene.judged = scene.site.files().outputNameFacts(scene.site.path("a.fda")).identity;
  return true;
}

bool newerAndOlderFile(Scene& scene) {
  scene.site.addFile("a.aifc", kOld);
  scene.site.addFile("b.aifc", kOld);
  scene.site.makeOlder("b.aifc");
  return true;
}

bool judgedFileThenReplaced(Scene& scene) {
  judgedFile(scene);
  scene.site.replaceFile("a.fda", kOther);
  return true;
}

bool judgedFileThenRemoved(Scene& scene) {
  judgedFile(scene);
  scene.site.removeFile("a.fda");
  return true;
}

bool freeNameTakenSince(Scene& scene) {
  scene.site.addFile("a.fda", kOther);
  return true;
}

bool oldFile(Scene& scene) {
  scene.site.addFile("a.fda", kOld);
  return true;
}

bool vanishedFolder(Scene& scene) {
  scene.site.addFolder("gone");
  scene.site.removeFolder("gone");
  return true;
}

bool folderAgain(Scene& scene) {
  scene.site.addFolder("again");
  return true;
}

bool fileInFolderAgain(Scene& scene) {
  scene.site.addFolder("again");
  scene.site.addFile("again/a.aifc", kOld);
  return true;
}

bool mixedFolder(Scene& scene) {
  scene.site.addFolder("mixed");
  scene.site.addFile("mixed/a.aifc", kOld);
  scene.site.addFolder("mixed/inner");
  scene.site.addFile("mixed/b.fda", kOld);
  if (scene.site.addLink("mixed/outer", "inner")) return true;
  scene.cannotShow = "no symbolic link can be made here";
  return false;
}

bool folderFailingPartWay(Scene& scene) {
  scene.site.addFolder("mixed");
  for (const char* name : {"mixed/a.aifc", "mixed/b.aifc", "mixed/c.aifc"}) scene.site.addFile(name, kOld);
  if (scene.site.failReadingAfter("mixed", 2)) return true;
  scene.cannotShow = "no fault can be brought about in its reading of a folder";
  return false;
}

bool fileAndFolder(Scene& scene) {
  scene.site.addFile("Song.AIFC", kOld);
  scene.site.addFolder("sub");
  return true;
}

bool danglingLink(Scene& scene) {
  if (scene.site.addLink("dangling", "nowhere")) return true;
  scene.cannotShow = "no symbolic link can be made here";
  return false;
}

bool linkToAFile(Scene& scene) {
  scene.site.addFile("target.aifc", kOld);
  if (!scene.site.addLink("link", "target.aifc")) {
    scene.cannotShow = "no symbolic link can be made here";
    return false;
  }
  if (scene.site.files().outputNameFacts(scene.site.path("link")).kind != EntryKind::link) {
    scene.cannotShow = "a link to a file made here shows as the file (Wine)";
    return false;
  }
  return true;
}

// ---- Steps: each says what it gave.

// A new file holding kNew under the name new.tmp, written and ended as the
// atomic output does; what stands at the target name is untouched.
StepResult writeNamed(Scene& scene, NewFile& file) {
  OutputSystem& outputs = scene.site.outputs();
  StepResult made = outputs.createNamed(scene.site.path("new.tmp"), file);
  if (made != StepResult::ok) return made;
  outputs.describe(file);
  if (!outputs.write(file, nullptr, 0, kNew.data(), kNew.size())) return StepResult::failed;
  return outputs.endWriting(file) ? StepResult::ok : StepResult::failed;
}

// A new file holding kNew that no name shows.
StepResult writeHidden(Scene& scene, NewFile& file) {
  OutputSystem& outputs = scene.site.outputs();
  StepResult made = outputs.createHidden(scene.site.folder(), file);
  if (made != StepResult::ok) return made;
  outputs.describe(file);
  return outputs.write(file, nullptr, 0, kNew.data(), kNew.size()) ? StepResult::ok : StepResult::failed;
}

std::string renamed(Scene& scene, const std::optional<FileIdentity>& replacing) {
  NewFile file;
  StepResult step = writeNamed(scene, file);
  if (step == StepResult::ok) {
    step = scene.site.outputs().rename(file, scene.site.path("new.tmp"), scene.site.path("a.fda"), replacing);
  }
  scene.site.outputs().close(file);
  return std::string(textOf(step)) + ", " + holding(scene);
}

std::string renameReplacingTheJudged(Scene& scene) { return renamed(scene, scene.judged); }
std::string renameToAFreeName(Scene& scene) { return renamed(scene, std::nullopt); }

std::string linkToAFreeName(Scene& scene) {
  NewFile file;
  StepResult step = writeHidden(scene, file);
  if (step == StepResult::ok) step = scene.site.outputs().link(file, scene.site.path("a.fda"));
  scene.site.outputs().close(file);
  return std::string(textOf(step)) + ", " + holding(scene);
}

// An output made in the folder "again", which is then removed and made
// anew with nothing in it, and a second output there: where the new one
// goes, or why it went nowhere.
std::string outputsIntoAFolderMadeAnew(Scene& scene) {
  OutputSystem& outputs = scene.site.outputs();
  auto makeOne = [&](const std::string& name) {
    NewFile file;
    StepResult step = outputs.createHidden(scene.site.path("again/"), file);
    if (step == StepResult::ok) {
      step = outputs.write(file, nullptr, 0, kNew.data(), kNew.size()) ? StepResult::ok : StepResult::failed;
    }
    if (step == StepResult::ok) step = outputs.link(file, scene.site.path("again/" + name));
    outputs.close(file);
    return step;
  };
  StepResult first = makeOne("first.fda");
  if (first != StepResult::ok) return textOf(first);
  scene.site.removeFile("again/first.fda");
  scene.site.removeFolder("again");
  scene.site.addFolder("again");
  StepResult second = makeOne("a.fda");
  std::optional<Bytes> made = scene.site.bytesAt("again/a.fda");
  return std::string(textOf(second)) + ", " + (made && *made == kNew ? "again/a.fda new" : "again/a.fda nothing");
}

// The sizes of "again/a.aifc" read twice, the folder removed and made anew
// with another file between the two.
std::string readingFromAFolderMadeAnew(Scene& scene) {
  auto sizeOf = [&] {
    std::unique_ptr<InputFile> input = scene.site.files().openInput(scene.site.path("again/a.aifc"));
    return input ? std::to_string(input->size()) + " bytes" : std::string("none");
  };
  std::string first = sizeOf();
  scene.site.removeFile("again/a.aifc");
  scene.site.removeFolder("again");
  scene.site.addFolder("again");
  scene.site.addFile("again/a.aifc", kNew);
  return first + ", then " + sizeOf();
}

// What stands at "later/a.fda" before the folder "later" is made, and once
// it is, with a file there.
std::string looksIntoAFolderMadeSince(Scene& scene) {
  auto kindThere = [&] {
    NameFacts facts = scene.site.files().outputNameFacts(scene.site.path("later/a.fda"));
    return std::string(facts.kind == EntryKind::none ? "nothing" : facts.kind == EntryKind::file ? "a file" : "else");
  };
  std::string before = kindThere();
  scene.site.addFolder("later");
  scene.site.addFile("later/a.fda", kOld);
  return before + ", then " + kindThere();
}

std::string createNamedAtAFile(Scene& scene) {
  NewFile file;
  StepResult step = scene.site.outputs().createNamed(scene.site.path("a.fda"), file);
  scene.site.outputs().close(file);
  return std::string(textOf(step)) + ", " + holding(scene);
}

std::string createNamedInGone(Scene& scene) {
  NewFile file;
  StepResult step = scene.site.outputs().createNamed(scene.site.path("gone/new.tmp"), file);
  scene.site.outputs().close(file);
  return textOf(step);
}

std::string createHiddenInGone(Scene& scene) {
  NewFile file;
  StepResult step = scene.site.outputs().createHidden(scene.site.path("gone/"), file);
  scene.site.outputs().close(file);
  return textOf(step);
}

std::string linkIntoGone(Scene& scene) {
  NewFile file;
  StepResult step = writeHidden(scene, file);
  if (step == StepResult::ok) step = scene.site.outputs().link(file, scene.site.path("gone/a.fda"));
  scene.site.outputs().close(file);
  return textOf(step);
}

// Whether both ways of opening a file tell one time, and how the older
// file's compares.
std::string timesOfTwoFiles(Scene& scene) {
  std::unique_ptr<InputFile> newer = scene.site.files().openInput(scene.site.path("a.aifc"));
  std::unique_ptr<InputFile> newerItself = scene.site.files().openFileItself(scene.site.path("a.aifc"));
  std::unique_ptr<InputFile> older = scene.site.files().openFileItself(scene.site.path("b.aifc"));
  if (!newer || !newerItself || !older) return "cannot open";
  std::string text = newer->modified() == newerItself->modified() ? "one time" : "two times";
  text += older->modified() < newer->modified() ? ", the older earlier" : ", the older not earlier";
  return text;
}

// "a file of N bytes" where openFileItself opens `name`, else "none".
std::function<std::string(Scene&)> openItselfOf(const std::string& name) {
  return [name](Scene& scene) {
    std::unique_ptr<InputFile> file = scene.site.files().openFileItself(scene.site.path(name));
    return file ? "a file of " + std::to_string(file->size()) + " bytes" : std::string("none");
  };
}

// "state: name kind, ..." with the entries in byte order of their names.
std::function<std::string(Scene&)> readFolderOf(const std::string& name) {
  return [name](Scene& scene) {
    FolderListing listing = scene.site.files().readFolder(scene.site.path(name + "/"), "*");
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    const char* states[] = {"read", "missing", "failed"};
    std::string text = states[static_cast<int>(listing.state)];
    const char* between = ": ";
    for (const FoundEntry& entry : listing.entries) {
      text += between + entry.name + " " + textOf(entry.kind) +
              identityNote(scene, entry, scene.site.path(name + "/" + entry.name), false);
      between = ", ";
    }
    return text;
  };
}

// "state: N of its 3 files" for folderFailingPartWay's folder, whose
// reading stops part-way: which entries come before the fault is the
// system's own order, so the text tells only that each is one of them, a
// file, once.
std::string readPartOfTheFolder(Scene& scene) {
  FolderListing listing = scene.site.files().readFolder(scene.site.path("mixed/"), "*");
  std::set<std::string> names;
  for (const FoundEntry& entry : listing.entries) {
    bool known = entry.name == "a.aifc" || entry.name == "b.aifc" || entry.name == "c.aifc";
    if (!known || entry.kind != FoundKind::file) return "an entry it does not hold: " + entry.name;
    if (!names.insert(entry.name).second) return "an entry twice: " + entry.name;
  }
  const char* states[] = {"read", "missing", "failed"};
  return std::string(states[static_cast<int>(listing.state)]) + ": " + std::to_string(names.size()) + " of its 3 files";
}

// "N bytes at NAME, M at TARGET" after a log made at `name` took two
// writes of 2 and 1 bytes, or "none" where none can be made.
std::function<std::string(Scene&)> logAt(const std::string& name, const std::string& target) {
  return [name, target](Scene& scene) {
    std::unique_ptr<ByteSink> log = scene.site.files().makeLogFile(scene.site.path(name));
    if (!log) return std::string("none");
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    if (!log->write(bytes, 2) || !log->write(bytes + 2, 1)) return std::string("a write failed");
    log.reset();
    auto sizeAt = [&](const std::string& at) {
      std::optional<Bytes> held = scene.site.bytesAt(at);
      return held ? std::to_string(held->size()) : std::string("no");
    };
    return sizeAt(name) + " bytes at " + name + ", " + sizeAt(target) + " at " + target;
  };
}

// "kind name" of what stands at `name`, or "none".
std::function<std::string(Scene&)> lookUpOf(const std::string& name) {
  return [name](Scene& scene) {
    std::optional<FoundEntry> found = scene.site.files().lookUp(scene.site.path(name));
    if (!found) return std::string("none");
    return std::string(textOf(found->kind)) + " " + found->name +
           identityNote(scene, *found, scene.site.path(name), true);
  };
}

struct Row {
  const char* what;
  std::function<bool(Scene&)> situation;
  std::function<std::string(Scene&)> step;
  // What the step gives on each kind of system.
  const char* hiddenFiles;
  const char* namedFiles;
  const char* windows;
  const char* expected(Kind kind) const {
    return kind == Kind::hiddenFiles ? hiddenFiles : kind == Kind::namedFiles ? namedFiles : windows;
  }
};

const std::vector<Row>& contractRows() {
  // clang-format off
  static const std::vector<Row> rows = {
      // what                                        situation               step                      hidden files                  named files                   Windows
      {"rename over the judged file",                judgedFile,             renameReplacingTheJudged, "ok, a.fda new",              "ok, a.fda new",              "ok, a.fda new"},
      {"rename over a read-only file",               judgedReadOnlyFile,     renameReplacingTheJudged, "ok, a.fda new",              "ok, a.fda new",              "readOnly, a.fda old"},
      {"rename over another file than the judged",   judgedFileThenReplaced, renameReplacingTheJudged, "exists, a.fda other",        "exists, a.fda other",        "exists, a.fda other"},
      {"rename over a judged file that went",        judgedFileThenRemoved,  renameReplacingTheJudged, "ok, a.fda new",              "ok, a.fda new",              "ok, a.fda new"},
      {"rename to a free name",                      nothing,                renameToAFreeName,        "ok, a.fda new",              "ok, a.fda new",              "ok, a.fda new"},
      {"rename to a free name taken since",          freeNameTakenSince,     renameToAFreeName,        "exists, a.fda other",        "exists, a.fda other",        "exists, a.fda other"},
      {"link to a free name",                        nothing,                linkToAFreeName,          "ok, a.fda new",              "unsupported, a.fda nothing", "unsupported, a.fda nothing"},
      {"link to a free name taken since",            freeNameTakenSince,     linkToAFreeName,          "exists, a.fda other",        "unsupported, a.fda other",   "unsupported, a.fda other"},
      {"a named file where a file stands",           oldFile,                createNamedAtAFile,       "exists, a.fda old",          "exists, a.fda old",          "exists, a.fda old"},
      {"outputs into a folder made anew between them", folderAgain,       outputsIntoAFolderMadeAnew, "ok, again/a.fda new",   "unsupported",                "unsupported"},
      {"looks into a folder made since",             nothing,                looksIntoAFolderMadeSince, "nothing, then a file", "nothing, then a file",     "nothing, then a file"},
      {"reading from a folder made anew",            fileInFolderAgain,      readingFromAFolderMadeAnew, "1 bytes, then 3 bytes", "1 bytes, then 3 bytes",   "1 bytes, then 3 bytes"},
      {"a named file in a vanished folder",          vanishedFolder,         createNamedInGone,        "noFolder",                   "noFolder",                   "noFolder"},
      {"a hidden file in a vanished folder",         vanishedFolder,         createHiddenInGone,       "noFolder",                   "unsupported",                "unsupported"},
      {"a link into a vanished folder",              vanishedFolder,         linkIntoGone,             "noFolder",                   "unsupported",                "unsupported"},
      {"reading a missing folder",                   nothing,                readFolderOf("absent"),   "missing",                    "missing",                    "missing"},
      {"reading files, folders and a folder's link", mixedFolder,            readFolderOf("mixed"),
       "read: a.aifc file, b.fda file, inner folder, outer link",
       "read: a.aifc file, b.fda file, inner folder, outer link",
       "read: a.aifc file, b.fda file, inner folder, outer folderLink"},
      {"reading that fails part-way",                folderFailingPartWay,   readPartOfTheFolder,      "failed: 2 of its 3 files",   "failed: 2 of its 3 files",   "failed: 2 of its 3 files"},
      {"looking up a file",                          fileAndFolder,          lookUpOf("Song.AIFC"),    "file Song.AIFC",             "file Song.AIFC",             "file Song.AIFC"},
      {"looking up a file in another case",          fileAndFolder,          lookUpOf("song.aifc"),    "none",                       "none",                       "file Song.AIFC"},
      {"looking up a folder",                        fileAndFolder,          lookUpOf("sub"),          "folder sub",                 "folder sub",                 "folder sub"},
      {"looking up a folder in another case",        fileAndFolder,          lookUpOf("SUB"),          "none",                       "none",                       "folder sub"},
      {"looking up a link that leads nowhere",       danglingLink,           lookUpOf("dangling"),     "link dangling",              "link dangling",              "link dangling"},
      {"looking up nothing",                         fileAndFolder,          lookUpOf("absent"),       "none",                       "none",                       "none"},
      {"opening a file itself",                      fileAndFolder,          openItselfOf("Song.AIFC"), "a file of 1 bytes",         "a file of 1 bytes",          "a file of 1 bytes"},
      {"opening a folder itself",                    fileAndFolder,          openItselfOf("sub"),      "none",                       "none",                       "none"},
      {"opening a link to a file itself",            linkToAFile,            openItselfOf("link"),     "none",                       "none",                       "none"},
      {"a log at a free name",                       nothing,                logAt("run.log", "run.log"), "3 bytes at run.log, 3 at run.log", "3 bytes at run.log, 3 at run.log", "3 bytes at run.log, 3 at run.log"},
      {"a log where a file stands",                  oldFile,                logAt("a.fda", "a.fda"),  "3 bytes at a.fda, 3 at a.fda", "3 bytes at a.fda, 3 at a.fda", "3 bytes at a.fda, 3 at a.fda"},
      {"a log through a link to a file",             linkToAFile,            logAt("link", "target.aifc"), "3 bytes at link, 3 at target.aifc", "3 bytes at link, 3 at target.aifc", "3 bytes at link, 3 at target.aifc"},
      {"a log where a folder stands",                fileAndFolder,          logAt("sub", "sub"),      "none",                       "none",                       "none"},
      {"a log in a vanished folder",                 vanishedFolder,         logAt("gone/run.log", "gone/run.log"), "none",        "none",                       "none"},
      {"the times of two files",                     newerAndOlderFile,      timesOfTwoFiles,
       "one time, the older earlier", "one time, the older earlier", "one time, the older earlier"},
  };
  // clang-format on
  return rows;
}

// Takes a row's situation and step on `system`; false when the system
// cannot show the situation here (`scene.cannotShow` says why).
bool takeRow(const System& system, const Row& row, std::string& cannotShow) {
  std::unique_ptr<Site> site = system.site();
  Scene scene{*site, std::nullopt, ""};
  if (!row.situation(scene)) {
    cannotShow = scene.cannotShow;
    return false;
  }
  EXPECT_EQ(row.step(scene), row.expected(system.kind)) << system.name << ": " << row.what;
  return true;
}

TEST(PlatformContract, ThePlatformInMemoryGivesWhatTheStepsPromiseOnEveryKindOfSystem) {
  for (const System& system : memorySystems()) {
    for (const Row& row : contractRows()) {
      std::string cannotShow;
      EXPECT_TRUE(takeRow(system, row, cannotShow)) << system.name << " shows every situation: " << row.what;
    }
  }
}

// One row on one of this build's own systems: their places in ownSystems()
// and contractRows().
using Case = std::pair<std::size_t, std::size_t>;

std::vector<Case> everyCase() {
  std::vector<Case> cases;
  std::size_t systems = ownSystems().size();
  for (std::size_t system = 0; system < systems; ++system) {
    for (std::size_t row = 0; row < contractRows().size(); ++row) cases.emplace_back(system, row);
  }
  return cases;
}

// "POSIX_RenameOverTheJudgedFile": the system's name and the row's words,
// each begun with a capital, of letters and digits alone.
std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  bool capital = true;
  for (const std::string& words : {std::string(ownSystems()[info.param.first].name) + " _ ",
                                   std::string(contractRows()[info.param.second].what)}) {
    for (char c : words) {
      bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (c == '_') name += c;
      if (!alphanumeric) {
        capital = true;
        continue;
      }
      name += capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      capital = false;
    }
  }
  return name;
}

class OwnSystemContract : public testing::TestWithParam<Case> {};

TEST_P(OwnSystemContract, TheSystemGivesWhatTheStepPromises) {
  const System system = ownSystems()[GetParam().first];
  const Row& row = contractRows()[GetParam().second];
  std::string cannotShow;
  if (!takeRow(system, row, cannotShow)) {
    GTEST_SKIP() << system.name << " cannot show " << row.what << ": " << cannotShow;
  }
}

INSTANTIATE_TEST_SUITE_P(PlatformContract, OwnSystemContract, testing::ValuesIn(everyCase()), caseName);

}  // namespace
}  // namespace quennix
