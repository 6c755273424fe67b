// Runs of the real program on POSIX, in temporary directories.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"

namespace quennix::test {

// A directory under /tmp, removed with everything in it at the end.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);

struct RunResult {
  std::string output;    // standard output
  std::string errors;    // standard error
  int status = -1;       // exit status, or 128 + signal
  std::string terminal;  // what the pseudo-terminal got (RunOptions::errorOnTerminal)
};

struct RunOptions {
  std::string directory;                           // the working directory
  std::map<std::string, std::string> environment;  // set on top of the test's own
  std::vector<std::string> unset;                  // removed from it
  rlim_t addressSpaceLimit = RLIM_INFINITY;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  rlim_t processLimit = RLIM_INFINITY;        // of the user it runs as (binds only a user other than root)
  rlim_t openFilesSoftLimit = RLIM_INFINITY;  // the soft limit of open files; the hard one stays
  unsigned timeoutSeconds = 120;              // the run is killed (SIGALRM) when it takes longer
  int userId = -1;                            // run as this user and group id (needs root)
  bool closedConsole = false;                 // standard output is a pipe nobody reads
  bool stuckConsole = false;                  // standard output is a pipe that stays open and is never read
  std::vector<int> ignoredSignals;            // set to be ignored, as a parent may
  // An empty /proc in a mount namespace of the run's own (needs root): the
  // program then cannot link hidden files and writes named temporary ones.
  // Under AddressSanitizer such a run ends with status 1 all the same, since
  // LeakSanitizer needs /proc (see statusSeen).
  bool withoutProc = false;
  // A command the program runs under, with its arguments (a tracer, say):
  // the program's own command line follows them.
  std::vector<std::string> wrapper;
  // Standard output goes to this file (/dev/full, say) instead of the
  // capture, when given.
  std::string standardOutput;
  // Descriptors closed before the program starts (0, 1 or 2), as a parent
  // may leave them.
  std::vector<int> closedDescriptors;
  // The program stops itself (SIGSTOP) right after it has created its Nth
  // output file (1 the first; 0 never), while that output is open: see
  // waitUntilStopped. A hook of builds with the tests.
  unsigned stopAfterCreate = 0;
  // Standard error is a pseudo-terminal of its own, `terminalColumns` wide,
  // that passes bytes as they are (raw); with outputOnTerminal standard
  // output is that terminal too. What it got is RunResult::terminal, and
  // `errors` (and then `output`) stay empty.
  bool errorOnTerminal = false;
  bool outputOnTerminal = false;
  unsigned short terminalColumns = 80;
};

// The emulator that runs the program in a cross build (empty natively).
std::vector<std::string> emulatorCommand();

// Runs the quennix program built with these tests. With a userId, a copy of
// it runs, so that the build folder need not be open to other users.
RunResult runQuennix(const std::vector<std::string>& arguments, const RunOptions& options);

// The same in two steps, for runs side by side.
struct RunningQuennix {
  pid_t pid = -1;
  std::unique_ptr<TempDir> capture;  // its standard output and error
  std::optional<int> ended;          // its wait status, once waitUntilStopped saw it end
  // The pseudo-terminal's bytes, read by a thread of the test until the
  // run has closed it.
  std::shared_ptr<std::string> terminal;
  std::thread terminalReader;
};
RunningQuennix startQuennix(const std::vector<std::string>& arguments, const RunOptions& options);
RunResult finishQuennix(RunningQuennix& running);

// Waits until a run started with stopAfterCreate has stopped itself; false
// when it ended instead (finishQuennix then tells how).
bool waitUntilStopped(RunningQuennix& running);

// The process's umask, which a run inherits.
mode_t currentUmask();

// The names in a directory, sorted.
std::vector<std::string> filesIn(const std::string& directory);

// The regular files below `root` (no links), as paths below it, sorted.
std::vector<std::string> filesBelow(const std::string& root);

// Every entry below `root`, folders and links included, as paths below it,
// sorted; none when `root` is missing.
std::vector<std::string> pathsBelow(const std::string& root);

// Makes the entries of a tree below `root`; a link leads where its target
// lies, by a path relative to the link.
void makeTree(const std::string& root, const std::vector<TreeEntry>& tree);

// True in builds under AddressSanitizer, whose shadow memory needs no limit
// on the address space.
bool underAddressSanitizer();

// Whether a run's exit status can be seen: not for one without /proc in a
// build under AddressSanitizer, whose leak check fails there at the end.
bool statusSeen(const RunOptions& options);

}  // namespace quennix::test
