/*
 * Starts the built program as a child process, applies the options of RunOptions inside the child
 * between fork and exec, and collects what the run left behind. startQuennix forks with standard
 * output and error sent to files of a fresh capture folder. finishQuennix waits for the child,
 * unless waitUntilStopped has already reaped it, then reads both files back and joins the
 * pseudo-terminal reader. runQuennix chains those two calls. RunningQuennix carries the pid, the
 * capture folder, the saved wait status and the reader thread between the calls. The remaining
 * functions make, read and list files and trees for the tests.
 */
#include "posix_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quennix::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X bytes in place, so the pattern must be a writable array rather than
  // a pointer to a literal; the folder it makes is open to its owner only.
  char pattern[] = "/tmp/quennix-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // part of it cannot be removed.
  std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failed open and a short write both end in the same
  // exception.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty Bytes rather than an error, because the iterator
  // over a failed stream starts at its end.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as an existing file.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {

std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // End of file (0) and any error (-1), EINTR included, both end the loop; for a
    // pseudo-terminal's master side, the error is the ordinary way the loop ends.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::vector<std::string> emulatorCommand() {
  std::vector<std::string> words;
#ifdef QUENNIX_EMULATOR
  std::string all = QUENNIX_EMULATOR;
  // The macro's words are split at tabs, and `start <= all.size()` allows one more round after the
  // last tab: "a\tb" gives {"a", "b"}, and "a\t" gives {"a", ""}.
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t tab = all.find('\t', start);
    if (tab == std::string::npos) tab = all.size();
    words.push_back(all.substr(start, tab - start));
    start = tab + 1;
  }
#endif
  return words;
}

namespace {

// The program as another user can start it: a copy in a folder everyone may
// enter, since the build folder may lie where only its owner can.
std::string programForOtherUsers(const TempDir& folder) {
  // copy_file throws if the name already exists; the capture folder is new for each run, and its
  // "out" and "err" names differ from this one.
  std::string copy = folder.file("quennix");
  std::filesystem::copy_file(QUENNIX_BINARY, copy);
  ::chmod(folder.path.c_str(), 0755);
  ::chmod(copy.c_str(), 0755);
  return copy;
}

[[noreturn]] void execQuennix(const std::vector<std::string>& arguments, const RunOptions& options,
                              const std::string& outPath, const std::string& errPath, const std::string& program,
                              int terminal) {
  // This runs only in the forked child. Every failure leaves by _exit, which skips the atexit
  // handlers and stream flushes the child inherited from the test process, instead of throwing
  // back into the test's code.
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = ::open("/dev/null", O_RDONLY);
  // 126 marks a failed setup step, 125 a /proc that could not be hidden, and 127 a failed exec;
  // RunResult shows them as exit statuses.
  if (out < 0 || err < 0 || in < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The terminal replaces standard error, and optionally standard output, after the capture files
  // were put there, which is why `errors` (and `output`) stay empty in that mode.
  if (terminal >= 0) {
    ::dup2(terminal, 2);
    if (options.outputOnTerminal) ::dup2(terminal, 1);
    ::close(terminal);
  }
  // The pipe's write end becomes standard output. With stuckConsole the read end stays open in the
  // child and carries across the exec, so writes block once the pipe's buffer is full. With
  // closedConsole no reader is left.
  if (options.closedConsole || options.stuckConsole) {
    int ends[2];
    if (::pipe(ends) != 0) ::_exit(126);
    if (options.closedConsole) ::close(ends[0]);  // else the program holds the reading end itself
    ::dup2(ends[1], 1);
  }
  // This step comes after the pipe, so a given file wins over the capture and over both console
  // options; it is opened without O_CREAT, so it must already exist.
  if (!options.standardOutput.empty()) {
    int file = ::open(options.standardOutput.c_str(), O_WRONLY);
    if (file < 0 || ::dup2(file, 1) < 0) ::_exit(126);
    ::close(file);
  }
  // These descriptors are closed after every dup2 above, so a 0, 1 or 2 listed here stays closed
  // for the program.
  for (int descriptor : options.closedDescriptors) ::close(descriptor);
  if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
  // An ignored disposition survives exec, while caught handlers do not, so the program starts with
  // these signals ignored.
  for (int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
  if (options.withoutProc) {
    // The new mount namespace is first made recursively private, so the tmpfs laid over /proc
    // stays inside the run and never reaches the test's own /proc.
    bool hidden = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  ::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") == 0;
    if (!hidden) ::_exit(125);
  }
  if (!options.wrapper.empty() || options.processLimit != RLIM_INFINITY) {
    // LeakSanitizer, in builds under AddressSanitizer, refuses to run under
    // a tracer, and its check at the end needs a thread of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Settings already present are kept and the new one is appended after a colon:
    // "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
    std::string settings = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    ::setenv("ASAN_OPTIONS", (settings + "detect_leaks=0").c_str(), 1);
  }
  // Variables are set first and removed afterwards, so a name in both `environment` and `unset`
  // ends up unset.
  for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
  if (options.stopAfterCreate > 0) {
    ::setenv("QUENNIX_TEST_STOP_AFTER_CREATE", std::to_string(options.stopAfterCreate).c_str(), 1);
  }
  for (const std::string& name : options.unset) ::unsetenv(name.c_str());
  struct rlimit limit;
  // Soft and hard limits are set to the same value, so the program cannot raise them again.
  limit.rlim_cur = limit.rlim_max = options.addressSpaceLimit;
  if (options.addressSpaceLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max = options.fileSizeLimit;
  if (options.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max = options.processLimit;
  if (options.processLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_NPROC, &limit);
  // Only the soft limit of open files changes; the hard limit is read first so that it stays as it
  // was.
  if (options.openFilesSoftLimit != RLIM_INFINITY && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = options.openFilesSoftLimit;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (options.userId >= 0) {
    auto id = static_cast<uid_t>(options.userId);
    // Supplementary groups and the group id are dropped while still root; after setresuid gives up
    // root, the first two calls would be refused.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) ::_exit(126);
  }
  limit.rlim_cur = limit.rlim_max = 0;  // a signal that dumps core leaves no core file behind
  ::setrlimit(RLIMIT_CORE, &limit);
  ::alarm(options.timeoutSeconds);  // survives the exec: a hanging run is killed
  // The command line is the wrapper's words, then the emulator's, then the program, then its
  // arguments. `first` is the word execvp searches for on PATH. `copies` owns the bytes that argv
  // points into, so it must outlive execvp.
  std::vector<std::string> copies = options.wrapper;
  for (std::string& word : emulatorCommand()) copies.push_back(std::move(word));
  copies.push_back(program);
  std::string first = copies.front();
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Since C++17, std::string::data() returns a non-const char*, which is the type execvp's argv
  // needs.
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execvp(first.c_str(), argv.data());
  ::_exit(127);
}

// A new pseudo-terminal, raw and `columns` wide: its master side (closed
// in the run) and its slave side.
std::pair<int, int> openTerminal(unsigned short columns) {
  // Both sides are opened close-on-exec. dup2 in the child clears that flag on descriptors 1 and
  // 2, so the program gets the terminal only there.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  char name[256];
  if (::ptsname_r(master, name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal's name");
  // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("cannot open " + std::string(name));
  // Raw mode turns off output processing, so a "\n" reaches the master side as written instead of
  // as "\r\n".
  struct termios raw {};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = columns;
  ::ioctl(slave, TIOCSWINSZ, &size);
  return {master, slave};
}

}  // namespace

RunningQuennix startQuennix(const std::vector<std::string>& arguments, const RunOptions& options) {
  // Standard output and error go to files, so that a large output cannot
  // block the child.
  RunningQuennix running;
  // Held through a unique_ptr, so a RunningQuennix can be moved while the folder holding "out",
  // "err" and any copy of the program stays where it is.
  running.capture = std::make_unique<TempDir>();
  std::string program = QUENNIX_BINARY;
  if (options.userId >= 0) program = programForOtherUsers(*running.capture);
  std::string outPath = running.capture->file("out");
  std::string errPath = running.capture->file("err");
  std::pair<int, int> terminal{-1, -1};
  // The terminal is opened before fork, so the child inherits its slave side.
  if (options.errorOnTerminal) terminal = openTerminal(options.terminalColumns);
  running.pid = ::fork();
  if (running.pid < 0) throw std::runtime_error("fork failed");
  // execQuennix never returns: the child either becomes the program or exits.
  if (running.pid == 0) execQuennix(arguments, options, outPath, errPath, program, terminal.second);
  if (options.errorOnTerminal) {
    // The master side reads until the run, the last to hold the slave side,
    // has closed it (EIO).
    ::close(terminal.second);
    // The reader thread and RunningQuennix share the string, so it stays valid when RunningQuennix
    // is moved.
    running.terminal = std::make_shared<std::string>();
    running.terminalReader = std::thread([master = terminal.first, into = running.terminal] {
      *into = readAll(master);
      ::close(master);
    });
  }
  return running;
}

RunResult finishQuennix(RunningQuennix& running) {
  int status = 0;
  // A child that waitUntilStopped saw end has already been reaped, so waiting for it again would
  // fail; its saved status is used instead.
  if (running.ended) {
    status = *running.ended;
  } else {
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  RunResult result;
  int outFd = ::open(running.capture->file("out").c_str(), O_RDONLY);
  int errFd = ::open(running.capture->file("err").c_str(), O_RDONLY);
  result.output = readAll(outFd);
  result.errors = readAll(errFd);
  ::close(outFd);
  ::close(errFd);
  // A run ended by a signal reports 128 plus its number: SIGTERM (15) gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The reader is joined only after the child has ended, so the terminal's bytes are complete.
  if (running.terminalReader.joinable()) {
    running.terminalReader.join();
    result.terminal = *running.terminal;
  }
  return result;
}

RunResult runQuennix(const std::vector<std::string>& arguments, const RunOptions& options) {
  RunningQuennix running = startQuennix(arguments, options);
  return finishQuennix(running);
}

bool waitUntilStopped(RunningQuennix& running) {
  if (running.ended) return false;
  int status = 0;
  pid_t seen = 0;
  // WUNTRACED makes waitpid report a stop as well as an end.
  while ((seen = ::waitpid(running.pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
  }
  if (seen == running.pid && WIFSTOPPED(status)) return true;
  // The child has ended and been reaped, so its status is kept for finishQuennix.
  running.ended = status;
  return false;
}

mode_t currentUmask() {
  // A umask can only be read by setting it, so a mask of 0 is set for a moment and the old one
  // restored.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // is_regular_file follows links, so the is_symlink check is what keeps a link to a regular
    // file off the list.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      found.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> pathsBelow(const std::string& root) {
  std::vector<std::string> found;
  std::error_code missing;
  // With the error_code forms, a missing root leaves the loop unentered, and an error in the
  // middle of the walk ends it with what was found so far.
  for (std::filesystem::recursive_directory_iterator entry(root, missing), end; !missing && entry != end;
       entry.increment(missing)) {
    found.push_back(std::filesystem::relative(entry->path(), root).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void makeTree(const std::string& root, const std::vector<TreeEntry>& tree) {
  for (const TreeEntry& entry : tree) {
    std::string path = root + "/" + entry.path;
    switch (entry.kind) {
      case TreeEntryKind::folder:
        // mkdir makes only one level, so a folder must come before the entries inside it in
        // `tree`.
        if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path);
        break;
      case TreeEntryKind::sound:
      case TreeEntryKind::text:
        writeFile(path, contentOf(entry));
        break;
      case TreeEntryKind::fileLink:
      case TreeEntryKind::folderLink: {
        // Each slash in the entry's path adds one "../", so the target is read from `root`:
        // "a/b/link" with target "x" becomes "../../x", which is root/x.
        std::string up;
        for (char c : std::string_view(entry.path)) {
          if (c == '/') up += "../";
        }
        if (::symlink((up + entry.target).c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
        break;
      }
    }
  }
}

// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature; a compiler with
// neither counts as a build without it.
bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Only the pairing of withoutProc with AddressSanitizer hides the status; each alone leaves it
// seen.
bool statusSeen(const RunOptions& options) { return !(options.withoutProc && underAddressSanitizer()); }

}  // namespace quennix::test
