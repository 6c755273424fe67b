// The least work an atomic output of each file of a tree can cost on Linux,
// for bench/run to set beside quennix and cp:
//
//   atomic_floor <tree> <into> <workers> [looks | reads | logs]
//
// lists <tree> (a walk with readdir, no links followed), makes its folders
// under <into>, and then with <workers> threads, each taking the next run
// of files of one folder (as quennix's workers do: runs short enough that
// every thread gets several, so that the files of one folder are shared
// too), for each file: opens it,
// looks at its size and reads it whole (up to 64 KiB) in one call, makes a
// hidden file (O_TMPFILE) in the folder it goes to, writes a 209-byte head
// and the bytes after the file's first 74 in one call, closes the input,
// links the hidden file under the output's name (the last extension
// replaced by ".fda") and closes it, and writes one
// line to standard output: the system calls of one small quennix output,
// relative to folder descriptors, with nothing checked, recorded or put in
// order. With "looks" it also looks at what stands at each output name
// before it starts, and at which file the hidden file is, as quennix does
// for its rules on a run's own outputs. No conversion: the bytes are not an
// FDA file. With "reads" it makes nothing (<into> is not used): for each
// file it opens it, looks at its size, reads it whole in one call, closes
// it and writes the line, the system calls of `quennix -t` on a small file.
// With "logs" it also writes, after each line, a record of the file much
// like the one quennix's --log writes (its numbers count within the
// folder) to "run.jsonl" in the current folder (made anew), with a call of
// its own, as a run with --log does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The FDA head quennix writes for a 4-byte login name ("root") and a
// 30-byte date stamp: 175 bytes and those two.
constexpr std::size_t kHeadSize = 209;
constexpr std::size_t kSkipped = 74;  // the AIFF-C header of bench/run's inputs
constexpr std::size_t kReadAtOnce = 65536;

struct Folder {
  std::string path;  // below the tree: "" or ending in "/"
  std::vector<std::string> files;
};

void listTree(const std::string& tree, const std::string& below, std::vector<Folder>& folders) {
  DIR* dir = ::opendir((tree + "/" + below).c_str());
  if (dir == nullptr) return;
  Folder folder{below, {}};
  std::vector<std::string> subfolders;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char kind = entry->d_type;
    struct stat st;
    if (kind == DT_UNKNOWN && ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      kind = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (kind == DT_DIR) {
      subfolders.push_back(name);
    } else if (kind == DT_REG) {
      folder.files.push_back(name);
    }
  }
  ::closedir(dir);
  folders.push_back(std::move(folder));
  for (const std::string& name : subfolders) listTree(tree, below + name + "/", folders);
}

// As quennix links a hidden file: the descriptor itself where the kernel
// lets its opener, else its /proc entry.
bool linkHidden(int file, int into, const std::string& name) {
  if (::linkat(file, "", into, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  char entry[32];
  std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", file);
  return ::linkat(AT_FDCWD, entry, into, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool readOne(int from, const std::string& name, std::uint8_t* buffer) {
  int input = ::openat(from, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return false;
  struct stat st;
  bool read =
      ::fstat(input, &st) == 0 && ::pread(input, buffer, kReadAtOnce, 0) == std::min<off_t>(st.st_size, kReadAtOnce);
  ::close(input);
  return read;
}

bool writeOne(int from, int into, const std::string& name, std::uint8_t* buffer, bool looks) {
  int input = ::openat(from, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return false;
  struct stat st;
  ::fstat(input, &st);
  ssize_t got = ::pread(input, buffer, kReadAtOnce, 0);
  std::string outputName = name.substr(0, name.rfind('.')) + ".fda";
  if (looks && ::fstatat(into, outputName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    ::close(input);
    return false;  // the tree's outputs go into new folders
  }
  int output = ::openat(into, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (looks && output >= 0) ::fstat(output, &st);
  static const std::uint8_t head[kHeadSize] = {};
  std::size_t body = got > static_cast<ssize_t>(kSkipped) ? static_cast<std::size_t>(got) - kSkipped : 0;
  iovec parts[] = {{const_cast<std::uint8_t*>(head), kHeadSize}, {buffer + kSkipped, body}};
  bool written = output >= 0 && ::writev(output, parts, 2) == static_cast<ssize_t>(kHeadSize + body);
  ::close(input);
  written = written && linkHidden(output, into, outputName);
  if (output >= 0) ::close(output);
  return written;
}

// A run of files of one folder: the folder and the files from `first` to `last`.
struct Run {
  std::size_t folder = 0;
  std::size_t first = 0;
  std::size_t last = 0;
};

// Runs of at most 256 files, and at least eight for each worker where there
// are files enough, none across two folders.
std::vector<Run> runsOf(const std::vector<Folder>& folders, int workers) {
  std::size_t files = 0;
  for (const Folder& folder : folders) files += folder.files.size();
  std::size_t length = std::clamp<std::size_t>(files / (static_cast<std::size_t>(workers) * 8), 1, 256);
  std::vector<Run> runs;
  for (std::size_t k = 0; k < folders.size(); ++k) {
    for (std::size_t first = 0; first < folders[k].files.size(); first += length) {
      runs.push_back(Run{k, first, std::min(first + length, folders[k].files.size())});
    }
  }
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: atomic_floor <tree> <into> <workers> [looks | reads | logs]\n");
    return 2;
  }
  bool looks = argc == 5 && std::string(argv[4]) == "looks";
  bool reads = argc == 5 && std::string(argv[4]) == "reads";
  bool logs = argc == 5 && std::string(argv[4]) == "logs";
  int log = logs ? ::open("run.jsonl", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
  if (logs && log < 0) {
    std::perror("run.jsonl");
    return 1;
  }
  std::string tree = argv[1], into = argv[2];
  int workers = std::max(1, std::atoi(argv[3]));
  std::vector<Folder> folders;
  listTree(tree, "", folders);
  if (!reads) {
    for (const Folder& folder : folders) ::mkdir((into + "/" + folder.path).c_str(), 0777);
  }
  std::vector<Run> runs = runsOf(folders, workers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    std::vector<std::uint8_t> buffer(kReadAtOnce);
    char line[1024];
    for (std::size_t k; (k = next.fetch_add(1)) < runs.size();) {
      const Folder& folder = folders[runs[k].folder];
      int from = ::open((tree + "/" + folder.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int to = reads ? -1 : ::open((into + "/" + folder.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (std::size_t file = runs[k].first; file < runs[k].last; ++file) {
        const std::string& name = folder.files[file];
        bool done = reads ? readOne(from, name, buffer.data()) : writeOne(from, to, name, buffer.data(), looks);
        if (!done) failed = true;
        int length = std::snprintf(line, sizeof line, "%s%s ...done\r\n", folder.path.c_str(), name.c_str());
        std::size_t shown = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof line - 1);
        if (::write(STDOUT_FILENO, line, shown) < 0) failed = true;
        if (log >= 0) {
          length = std::snprintf(line, sizeof line,
                                 "{\"file\":%zu,\"of\":%zu,\"input\":\"%s/%s%s\",\"output\":\"%s/%s%s.fda\","
                                 "\"result\":\"done\",\"ending\":\"done\",\"channels\":2,\"sample_size\":16,"
                                 "\"sample_rate\":44100,\"sound_bytes\":4022}\n",
                                 file + 1, folder.files.size(), tree.c_str(), folder.path.c_str(), name.c_str(),
                                 into.c_str(), folder.path.c_str(), name.substr(0, name.rfind('.')).c_str());
          shown = std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof line - 1);
          if (::write(log, line, shown) < 0) failed = true;
        }
      }
      ::close(from);
      if (to >= 0) ::close(to);
    }
  };
  std::vector<std::thread> threads;
  for (int k = 0; k < workers; ++k) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  return failed ? 1 : 0;
}
