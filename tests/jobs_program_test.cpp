// Several workers through the real program on Linux: the console, outputs
// and status of one worker on a real folder and tree, the mistakes of -j,
// what --strict tells, and a stop request in the middle of a parallel run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "fixtures.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::AifcFields;
using test::Bytes;
using test::kBannerLine;
using test::kSampleSummary;
using test::RunOptions;
using test::RunResult;
using test::sampleInput;
using test::TempDir;

// An output's bytes without its date stamp and the two figures that count
// the stamp's length: all in which two runs at other moments may differ.
Bytes withoutDateStamp(Bytes bytes) {
  static const Bytes kMagic = test::hexBytes("52 65 72 61 7A 20 43 68 75 6E 6B 79 0D 0A 1A 00");
  if (bytes.size() < 175 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return bytes;
  test::BurnFields burn = test::burnFieldsOf(bytes);
  std::size_t stampField = 79 + burn.user.size();
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(stampField),
              bytes.begin() + static_cast<std::ptrdiff_t>(stampField + 4 + burn.stamp.size()));
  std::fill(bytes.begin() + 36, bytes.begin() + 40, 0);  // the burn chunk's size
  return bytes;
}

// Every entry below `root`, by its path below it: a file's bytes (an
// output's without its date stamp), a link's target, or its kind.
std::map<std::string, std::string> entriesBelow(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string path = fs::relative(entry.path(), root).string();
    fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[path] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      entries[path] = "folder";
    } else if (fs::is_fifo(status)) {
      entries[path] = "fifo";
    } else {
      Bytes bytes(entry.file_size());
      std::ifstream in(entry.path(), std::ios::binary);
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      bytes = withoutDateStamp(std::move(bytes));
      entries[path] = std::string(bytes.begin(), bytes.end());
    }
  }
  return entries;
}

// An input of the given figures and sound.
Bytes inputOf(std::uint16_t channels, std::uint16_t sampleSize, std::uint16_t leadWord, Bytes rate, Bytes sound) {
  AifcFields fields;
  fields.channels = channels;
  fields.sampleSize = sampleSize;
  fields.leadWord = leadWord;
  fields.sampleRate = std::move(rate);
  fields.sound = std::move(sound);
  return aifcFile(fields);
}

// A pattern of `size` bytes that differs from file to file.
Bytes soundOf(std::size_t size, unsigned seed) {
  Bytes sound(size);
  for (std::size_t k = 0; k < size; ++k) sound[k] = static_cast<std::uint8_t>((k * 7 + seed * 13) ^ (k >> 9));
  return sound;
}

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// In `folder`: a large file first whose output a small one meets (a.aifc,
// a.aifr), a text file, a FIFO and a link to nothing (neither can be
// opened), inputs of an unknown format and an unsupported rate, one cut
// short, and two dozen more of other sizes and figures.
void fillFolder(const std::string& folder, unsigned seed) {
  makeFolder(folder);
  auto at = [&](const std::string& name) { return folder + "/" + name; };
  test::writeFile(at("a.aifc"), sampleInput(soundOf(std::size_t{4} << 20, seed)));
  test::writeFile(at("a.aifr"), sampleInput({2, 2}));
  test::writeFile(at("notes.txt"), test::bytesOf("a text file"));
  ASSERT_EQ(::mkfifo(at("fifo.aifc").c_str(), 0644), 0);
  ::symlink("nowhere.aifc", at("gone.aifc").c_str());
  test::writeFile(at("riff.aifc"), test::bytesOf("RIFF....WAVEfmt "));
  test::writeFile(at("rate.aifc"), inputOf(2, 16, 372, test::extendedBytes(0xC00E, 0xAC44000000000000u), {1, 2}));
  Bytes cut = sampleInput({5, 6, 7, 8});
  cut.resize(cut.size() - 3);
  test::writeFile(at("short.aifc"), cut);
  test::writeFile(at("taken.aifc"), sampleInput({9}));  // its output name is a folder in every run
  const std::uint64_t rates[] = {44100, 48000, 22050, 11025};
  for (unsigned k = 0; k < 24; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "s%02u.aifc", k);
    std::size_t size = k % 5 == 0 ? (std::size_t{1} << 20) + k : std::size_t{37} * k * k;
    test::writeFile(at(name), inputOf(static_cast<std::uint16_t>(1 + k % 3), k % 2 == 0 ? 16 : 8,
                                      static_cast<std::uint16_t>(100 * k), test::extendedBytes(rates[k % 4]),
                                      soundOf(size, seed + k)));
  }
}

TEST(JobsProgram, SeveralWorkersGiveTheConsoleOutputsAndStatusOfOne) {
  TempDir dir;
  fillFolder(dir.file("flat"), 1);
  makeFolder(dir.file("tree"));
  fillFolder(dir.file("tree/one"), 2);
  fillFolder(dir.file("tree/one/two"), 3);
  makeFolder(dir.file("tree/blocked"));  // its output folder cannot be made: a file stands there
  test::writeFile(dir.file("tree/blocked/b1.aifc"), sampleInput({1}));
  test::writeFile(dir.file("tree/blocked/b2.aifc"), sampleInput({2}));
  test::writeFile(dir.file("tree/z.aifc"), sampleInput({3}));
  const struct {
    const char* what;
    std::vector<std::string> arguments;  // run in a folder of its own
    std::function<void(const std::string& folder)> arrange;
    std::string meetingLine;  // the line of the entry that meets a.aifc's output
  } rows[] = {
      {"a folder by a mask",
       {"../flat/*"},
       [](const std::string& folder) { makeFolder(folder + "/taken.fda"); },
       test::entryPrefix(2, 33, "a.aifr") + kSampleSummary + "Error create file."},
      {"a tree into a folder",
       {"-r", "-o", "out", "../tree"},
       [](const std::string& folder) {
         makeFolder(folder + "/out");
         makeFolder(folder + "/out/one");
         makeFolder(folder + "/out/one/taken.fda");
         test::writeFile(folder + "/out/blocked", test::bytesOf("a file"));
       },
       test::entryPrefix(5, 69, "one/a.aifr") + kSampleSummary + "Error create file."},
  };
  const std::vector<std::vector<std::string>> jobs = {{}, {"-j", "1"}, {"-j", "2"}, {"-j0"}, {"--jobs=8"}};
  for (const auto& row : rows) {
    std::vector<RunResult> runs;
    std::vector<std::map<std::string, std::string>> left;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      std::string folder = dir.file("run-" + std::to_string(k));
      makeFolder(folder);
      row.arrange(folder);
      std::vector<std::string> arguments = jobs[k];
      arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
      RunOptions options;
      options.directory = folder;
      runs.push_back(test::runQuennix(arguments, options));
      left.push_back(entriesBelow(folder));
      std::filesystem::remove_all(folder);
    }
    // What one worker gives is what the test means it to.
    EXPECT_EQ(runs[0].status, 0) << row.what;
    EXPECT_NE(runs[0].output.find(row.meetingLine + "\r\n"), std::string::npos) << row.what << "\n" << runs[0].output;
    for (const char* ending :
         {"Error open file.", "Unknown file format.", "Unsupported sample rate.", "Error create file.", "...done"}) {
      EXPECT_NE(runs[0].output.find(std::string(ending) + "\r\n"), std::string::npos) << row.what << ": " << ending;
    }
    for (std::size_t k = 1; k < jobs.size(); ++k) {
      std::string how = std::string(row.what) + ", " + (jobs[k].empty() ? "" : jobs[k][0]) +
                        (jobs[k].size() > 1 ? " " + jobs[k][1] : "");
      EXPECT_EQ(runs[k].output, runs[0].output) << how;
      EXPECT_EQ(runs[k].errors, runs[0].errors) << how;
      EXPECT_EQ(runs[k].status, runs[0].status) << how;
      EXPECT_EQ(left[k].size(), left[0].size()) << how;
      for (const auto& [path, held] : left[0]) {
        auto found = left[k].find(path);
        if (found == left[k].end()) {
          ADD_FAILURE() << how << ": " << path << " is missing";
        } else if (found->second != held) {
          ADD_FAILURE() << how << ": " << path << " differs";
        }
      }
    }
  }
}

// Each worker holds its files and the folders it uses open: with many
// workers and a low soft limit of open files, every file is converted all
// the same, with the lines of one worker.
TEST(JobsProgram, ManyWorkersUnderALowLimitOfOpenFilesConvertEveryFile) {
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max < 512) {
    GTEST_SKIP() << "the hard limit of open files is too low to raise the soft one above 24";
  }
  TempDir dir;
  makeFolder(dir.file("in"));
  for (int folder = 0; folder < 40; ++folder) {
    std::string name = "in/f";
    name.append(std::to_string(100 + folder));
    makeFolder(dir.file(name));
    for (int k = 0; k < 3; ++k) {
      std::string file = name;
      file.append("/").append(std::to_string(k)).append(".aifc");
      test::writeFile(dir.file(file), sampleInput({1, 2, 3, 4}));
    }
  }
  RunOptions options;
  options.directory = dir.path;
  options.openFilesSoftLimit = 24;
  RunResult one = test::runQuennix({"-r", "-o", "one", "in"}, options);
  RunResult many = test::runQuennix({"-j", "32", "-r", "-o", "many", "in"}, options);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.output, one.output);
  EXPECT_EQ(one.output.find("Error"), std::string::npos) << one.output;
  EXPECT_EQ(test::filesBelow(dir.file("many")).size(), 120u);
}

TEST(JobsProgram, StrictTellsWhetherEverythingAskedForWasDone) {
  // What the status is, for one worker and several, is checked in-process
  // (workers_test.cpp); here, the status of the process where a real file
  // cannot be opened or an output not made, and after a mistaken -j.
  using Arrange = std::function<void(const TempDir&)>;
  auto inputs = [](std::vector<std::string> names) {
    return [names](const TempDir& dir) {
      for (const std::string& name : names) test::writeFile(dir.file(name), sampleInput({1, 2}));
    };
  };
  const struct {
    const char* what;
    Arrange arrange;
    std::vector<std::string> arguments;
    int strict;
    int plain;
  } rows[] = {
      {"a file that cannot be opened",
       [&](const TempDir& dir) {
         inputs({"a.aifc", "c.aifc"})(dir);
         ::mkfifo(dir.file("b.aifc").c_str(), 0644);
       },
       {"*.aifc"},
       1,
       0},
      {"an output that cannot be made",
       [&](const TempDir& dir) {
         inputs({"a.aifc", "b.aifc"})(dir);
         ::mkdir(dir.file("b.fda").c_str(), 0755);
       },
       {"*.aifc"},
       1,
       0},
      {"a mistaken -j", inputs({"a.aifc", "b.aifc"}), {"--jobs=two", "*.aifc"}, 2, 2},
  };
  for (const auto& row : rows) {
    for (bool parallel : {false, true}) {
      for (bool strict : {false, true}) {
        std::string what = std::string(row.what) + (parallel ? ", -j 2" : "") + (strict ? ", --strict" : "");
        TempDir dir;
        row.arrange(dir);
        std::vector<std::string> arguments = row.arguments;
        if (parallel) arguments.insert(arguments.begin(), {"-j", "2"});
        if (strict) arguments.push_back("--strict");
        RunOptions options;
        options.directory = dir.path;
        RunResult run = test::runQuennix(arguments, options);
        EXPECT_EQ(run.status, strict ? row.strict : row.plain) << what << "\n" << run.output;
      }
    }
  }
}

// An input declaring `soundBytes` of sound, all present and zero; sparse,
// so that hundreds of them cost little to make.
void writeZeroInput(const std::string& path, std::uint32_t soundBytes) {
  Bytes head = test::declaringSoundBytes(soundBytes);
  test::writeFile(path, head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + soundBytes)), 0) << path;
}

// The output below out/new of an input below in/ ("f001/t.aifc").
std::string outputOf(const std::string& input) { return "new/" + input.substr(0, input.size() - 5) + ".fda"; }

// A signal that ends a parallel run (a stop request or another) comes while the first file's output is
// open and later files have ended (the run stops itself at its sixth
// output): the log holds, in list order, the line of every file whose
// output got its name, nothing of an unfinished output stays, and the
// signal ends the process.
void expectASignalLeavesTheLinesOfWhatEndedAndNothingOfWhatDidNot(int signal, bool withoutProc) {
  // One input in each folder, some a folder deeper: each unfinished output
  // has folders made for it alone. The first input is large, so that later
  // ones end while it is written, and larger and smaller ones alternate
  // after it.
  constexpr std::size_t kInputs = 40;
  const std::string what = std::string(strsignal(signal)) + (withoutProc ? ", without /proc" : "");
  TempDir dir;
  makeFolder(dir.file("in"));
  std::vector<std::string> names;  // as the walk lists them
  std::vector<std::uint32_t> soundSizes;
  for (std::size_t k = 0; k < kInputs; ++k) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "f%03zu", k);
    std::string name = std::string(folder) + (k % 3 == 0 ? "/deep/t.aifc" : "/t.aifc");
    makeFolder(dir.file("in/") + folder);
    if (k % 3 == 0) makeFolder(dir.file("in/") + folder + "/deep");
    soundSizes.push_back(k == 0 ? 16u << 20 : (k % 2 == 0 ? 256u : 16u) << 10);
    writeZeroInput(dir.file("in/" + name), soundSizes.back());
    names.push_back(name);
  }
  const std::string run = dir.file("run");
  const std::string head = kBannerLine + "Find " + std::to_string(kInputs) + " files\r\n";
  bool caught = false;  // a later file had ended while the first one's output was open
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    makeFolder(run);
    makeFolder(run + "/out");
    RunOptions options;
    options.directory = run;
    options.withoutProc = withoutProc;
    options.stopAfterCreate = 6;
    test::RunningQuennix running = test::startQuennix({"-j", "2", "-r", "-o", "out/new", "../in"}, options);
    ASSERT_TRUE(test::waitUntilStopped(running)) << what;
    std::set<std::string> standing;
    for (const auto& [path, held] : entriesBelow(run + "/out")) standing.insert(path);
    caught = !standing.contains(outputOf(names[0])) && standing.contains(outputOf(names[1]));
    ::kill(running.pid, signal);
    ::kill(running.pid, SIGCONT);
    RunResult result = test::finishQuennix(running);
    EXPECT_EQ(result.status, 128 + signal) << what;
    // Without /proc a sanitizer's runtime warns that it cannot name the
    // program; an emulator tells of a signal that dumps core.
    std::string errors = result.errors;
    if (!test::emulatorCommand().empty() && errors.starts_with("qemu: uncaught target signal")) errors.clear();
    if (!withoutProc) {
      EXPECT_EQ(errors, "") << what;
    }

    // Every line is one of an entry that ended with done, in list order.
    ASSERT_TRUE(result.output.starts_with(head)) << what << "\n" << result.output;
    std::size_t at = head.size();
    std::set<std::size_t> withLines;
    for (std::size_t k = 0; k < kInputs && at < result.output.size(); ++k) {
      std::string line = test::entryPrefix(k + 1, kInputs, names[k]) + kSampleSummary + "done\r\n";
      if (result.output.compare(at, line.size(), line) != 0) continue;
      withLines.insert(k);
      at += line.size();
    }
    EXPECT_EQ(at, result.output.size()) << what << ": not a line of an entry that ended, in its place:\n"
                                        << result.output.substr(at);
    EXPECT_GE(withLines.size(), 4u) << what << ": two outputs at most were open at the sixth";
    EXPECT_LT(withLines.size(), kInputs) << what << ": the run should have been mid-way";

    // Exactly the outputs with lines stand, whole, with the folders made
    // for them; nothing of the others, no temporary file, no folder.
    std::set<std::string> expected = {"new"};
    for (std::size_t k : withLines) {
      std::string output = outputOf(names[k]);
      for (std::size_t slash = output.find('/', 4); slash != std::string::npos; slash = output.find('/', slash + 1)) {
        expected.insert(output.substr(0, slash));
      }
      expected.insert(output);
      Bytes fda = test::readFile(run + "/out/" + output);
      ASSERT_GE(fda.size(), 175u) << what << ": " << output;
      test::BurnFields burn = test::burnFieldsOf(fda);
      EXPECT_TRUE(fda ==
                  test::expectedFda(burn.user, burn.stamp, test::infoBytes(2, 16, 372, 44100), Bytes(soundSizes[k], 0)))
          << what << ": " << output << " is not whole";
    }
    standing.clear();
    for (const auto& [path, held] : entriesBelow(run + "/out")) standing.insert(path);
    EXPECT_EQ(standing, expected) << what;
    std::filesystem::remove_all(run);
  }
  EXPECT_TRUE(caught) << what << ": in five runs no later file had ended while the first one's output was open";
}

TEST(JobsProgram, ASignalThatEndsTheRunLeavesTheLinesOfWhatEndedAndNothingOfWhatDidNot) {
  // The stop requests, and every other signal whose default action ends
  // the process.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPWR, SIGIO, static_cast<int>(SIGRTMIN)}) {
    expectASignalLeavesTheLinesOfWhatEndedAndNothingOfWhatDidNot(signal, false);
  }
}

TEST(JobsProgram, AStopRequestLeavesNoNamedTemporaryFile) {
  // Hiding /proc needs root, and the emulator needs /proc to start.
  if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator needs /proc to start";
  expectASignalLeavesTheLinesOfWhatEndedAndNothingOfWhatDidNot(SIGTERM, true);
}

// Whether `signal` waits to be taken by the process `pid`.
bool pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("ShdPnd:")) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1) & 1) != 0;
  }
  return false;
}

// Whether a thread of the process `pid` waits to write into a full pipe.
bool waitsToWriteIntoAPipe(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code gone;
  for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
    std::ifstream channel(task.path() / "wchan");
    std::string waitingIn;
    std::getline(channel, waitingIn);
    if (waitingIn.find("pipe_write") != std::string::npos) return true;
  }
  return false;
}

TEST(JobsProgram, ASecondStopRequestEndsARunThatCannotWriteItsLines) {
  // Standard output fills and nobody reads it: the run cannot write the
  // lines that a first request asks for, and a second one ends it.
  constexpr int kInputs = 1500;
  TempDir dir;
  makeFolder(dir.file("in"));
  makeFolder(dir.file("out"));
  for (int k = 0; k < kInputs; ++k) writeZeroInput(dir.file("in/s" + std::to_string(k) + ".aifc"), 16);
  RunOptions options;
  options.directory = dir.file("out");
  options.stuckConsole = true;
  options.timeoutSeconds = 30;  // a run that does not end dies of SIGALRM instead
  test::RunningQuennix running = test::startQuennix({"-j", "2", "../in/*.aifc"}, options);
  // The lines of 1500 files fill the pipe: the worker that writes them is
  // stuck there, and the others stop once their outputs are made.
  bool stuck = false;
  for (int wait = 0; wait < 20000 && !stuck; ++wait) {
    stuck = waitsToWriteIntoAPipe(running.pid);
    if (!stuck) ::usleep(500);
  }
  ASSERT_TRUE(stuck) << "the run never waited to write its lines";
  int status = 0;
  ASSERT_EQ(::waitpid(running.pid, &status, WNOHANG), 0) << "the run cannot end while its lines wait";
  ::kill(running.pid, SIGTERM);
  for (int wait = 0; wait < 20000 && pending(running.pid, SIGTERM); ++wait) ::usleep(500);
  ::kill(running.pid, SIGTERM);
  RunResult result = test::finishQuennix(running);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  for (const std::string& name : test::filesIn(dir.file("out"))) {
    EXPECT_EQ(name.find(".quennix-"), std::string::npos) << name;
  }
}

constexpr unsigned kSounds = 160;

// Inputs s000.aifc to s159.aifc in `folder`, of other sizes and figures.
void fillWithSounds(const std::string& folder) {
  makeFolder(folder);
  const std::uint64_t rates[] = {44100, 48000, 22050};
  for (unsigned k = 0; k < kSounds; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "/s%03u.aifc", k);
    test::writeFile(folder + name, inputOf(static_cast<std::uint16_t>(1 + k % 2), 16, static_cast<std::uint16_t>(k),
                                           test::extendedBytes(rates[k % 3]), soundOf(100 + k * 997 % 60000, k)));
  }
}

TEST(JobsProgram, ClosedStandardDescriptorsNeverBringConsoleTextIntoAnOutput) {
  // A parent may start the run with standard input, output or error
  // closed: the files the run opens then get those numbers, and nothing
  // meant for the console may land in them.
  TempDir dir;
  fillWithSounds(dir.file("in"));
  RunOptions plain;
  plain.directory = dir.file("reference");
  makeFolder(plain.directory);
  RunResult reference = test::runQuennix({"../in/*.aifc"}, plain);
  ASSERT_EQ(reference.status, 0);
  ASSERT_EQ(std::count(reference.output.begin(), reference.output.end(), '\n'), kSounds + 2) << reference.output;
  const std::map<std::string, std::string> outputs = entriesBelow(plain.directory);
  ASSERT_EQ(outputs.size(), kSounds);
  const struct {
    std::vector<std::string> jobs;
    std::vector<int> closed;
  } rows[] = {
      {{"-j", "2"}, {1}}, {{}, {1}}, {{"-j", "2"}, {0}},       {{}, {0}},
      {{"-j", "2"}, {2}}, {{}, {2}}, {{"-j", "2"}, {0, 1, 2}},
  };
  for (const auto& row : rows) {
    std::string what = row.jobs.empty() ? "one worker," : "-j 2,";
    for (int descriptor : row.closed) what.append(" ").append(std::to_string(descriptor));
    what += " closed";
    std::string folder = dir.file("run");
    makeFolder(folder);
    RunOptions options;
    options.directory = folder;
    options.closedDescriptors = row.closed;
    std::vector<std::string> arguments = row.jobs;
    arguments.push_back("../in/*.aifc");
    RunResult run = test::runQuennix(arguments, options);
    EXPECT_EQ(run.status, 0) << what;
    std::map<std::string, std::string> made = entriesBelow(folder);
    EXPECT_EQ(made.size(), outputs.size()) << what;
    for (const auto& [path, held] : outputs) {
      auto found = made.find(path);
      if (found == made.end()) {
        ADD_FAILURE() << what << ": " << path << " is missing";
      } else if (found->second != held) {
        ADD_FAILURE() << what << ": " << path << " differs from the output of a run with its console";
      }
    }
    std::filesystem::remove_all(folder);
  }
}

TEST(JobsProgram, StrictTellsThatLinesCouldNotBeWritten) {
  // Standard output is a full disk or closed: every output is made, but no
  // line says so.
  const struct {
    const char* what;
    std::string standardOutput;
    std::vector<int> closed;
  } consoles[] = {{"standard output /dev/full", "/dev/full", {}}, {"standard output closed", "", {1}}};
  for (const auto& console : consoles) {
    for (bool parallel : {false, true}) {
      for (bool strict : {false, true}) {
        std::string what = std::string(console.what) + (parallel ? ", -j 2" : "") + (strict ? ", --strict" : "");
        TempDir dir;
        for (const char* name : {"a.aifc", "b.aifc", "c.aifc"}) test::writeFile(dir.file(name), sampleInput({1, 2}));
        RunOptions options;
        options.directory = dir.path;
        options.standardOutput = console.standardOutput;
        options.closedDescriptors = console.closed;
        std::vector<std::string> arguments = {"*.aifc"};
        if (parallel) arguments.insert(arguments.begin(), {"-j", "2"});
        if (strict) arguments.push_back("--strict");
        RunResult run = test::runQuennix(arguments, options);
        EXPECT_EQ(run.status, strict ? 1 : 0) << what;
        EXPECT_EQ(test::filesIn(dir.path),
                  (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda", "c.aifc", "c.fda"}))
            << what;
      }
    }
  }
}

bool underThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// The most address space that the process `pid` has held, in bytes.
std::uint64_t addressSpacePeak(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmPeak:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

TEST(JobsProgram, BlocksThatFitAloneButNotTogetherUnderAnAddressLimitGiveTheLinesOfOneWorker) {
  if (test::underAddressSanitizer()) {
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs an unlimited address space";
  }
  if (underThreadSanitizer()) GTEST_SKIP() << "ThreadSanitizer's shadow memory needs an unlimited address space";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator reserves more address space than the limit";
  // One heap for every thread (the C library's own setting), so that what
  // the run holds beside its blocks does not hang on how many heaps its
  // threads happened to make. That is what two workers hold without a
  // sound block: a run over small inputs, caught at its last output.
  const std::map<std::string, std::string> oneHeap = {{"MALLOC_ARENA_MAX", "1"}};
  TempDir probe;
  for (const char* name : {"a.aifc", "b.aifc", "c.aifc"}) test::writeFile(probe.file(name), sampleInput({1, 2}));
  RunOptions probing;
  probing.directory = probe.path;
  probing.environment = oneHeap;
  probing.stopAfterCreate = 3;
  test::RunningQuennix probed = test::startQuennix({"-j", "2", "*.aifc"}, probing);
  ASSERT_TRUE(test::waitUntilStopped(probed));
  const std::uint64_t floor = addressSpacePeak(probed.pid);
  ::kill(probed.pid, SIGCONT);
  ASSERT_EQ(test::finishQuennix(probed).status, 0);
  ASSERT_GT(floor, 0u);

  // Blocks of 32 MiB under a limit 52 MiB above that: each fits alone, two
  // do not.
  constexpr std::uint32_t kBlock = 32u << 20;
  TempDir dir;
  makeFolder(dir.file("in"));
  for (const char* name : {"a.aifc", "b.aifc", "c.aifc"}) writeZeroInput(dir.file(std::string("in/") + name), kBlock);
  std::vector<RunResult> runs;
  for (const char* jobs : {"1", "2"}) {
    std::string folder = dir.file(std::string("run-") + jobs);
    makeFolder(folder);
    RunOptions options;
    options.directory = folder;
    options.environment = oneHeap;
    options.addressSpaceLimit = floor + (std::uint64_t{52} << 20);
    runs.push_back(test::runQuennix({"-j", jobs, "../in/*.aifc"}, options));
    EXPECT_EQ(test::filesIn(folder), (std::vector<std::string>{"a.fda", "b.fda", "c.fda"})) << "-j " << jobs;
    std::filesystem::remove_all(folder);
  }
  EXPECT_EQ(runs[0].status, 0) << runs[0].output;
  EXPECT_EQ(runs[0].output, kBannerLine + test::lines({"Find 3 files", "[1/3] a.aifc " + kSampleSummary + "done",
                                                       "[2/3] b.aifc " + kSampleSummary + "done",
                                                       "[3/3] c.aifc " + kSampleSummary + "done"}));
  EXPECT_EQ(runs[1].output, runs[0].output);
  EXPECT_EQ(runs[1].status, runs[0].status);
}

TEST(JobsProgram, WorkersThatCannotBeStartedLeaveTheLinesAndOutputsOfOne) {
  // A user with a limit of one process: no thread of the run can start, so
  // the main thread converts alone, and no request can be held.
  constexpr int kUnknownUser = 54321;
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (::getpwuid(kUnknownUser) != nullptr) GTEST_SKIP() << "user id " << kUnknownUser << " exists here";
  if (underThreadSanitizer()) GTEST_SKIP() << "ThreadSanitizer's runtime needs a thread of its own";
  if (!test::emulatorCommand().empty()) GTEST_SKIP() << "the emulator needs threads of its own";
  TempDir dir;
  ::chmod(dir.path.c_str(), 0777);
  fillFolder(dir.file("in"), 1);
  std::vector<RunResult> runs;
  for (const char* jobs : {"1", "4"}) {
    std::string out = dir.file(std::string("out-") + jobs);
    makeFolder(out);
    ::chmod(out.c_str(), 0777);
    RunOptions options;
    options.directory = out;
    options.userId = kUnknownUser;
    options.processLimit = 1;
    runs.push_back(test::runQuennix({"-j", jobs, "../in/*"}, options));
    EXPECT_EQ(runs.back().status, 0) << jobs << "\n" << runs.back().errors;
  }
  EXPECT_EQ(runs[1].output, runs[0].output);
  EXPECT_EQ(test::filesIn(dir.file("out-4")), test::filesIn(dir.file("out-1")));
  EXPECT_NE(runs[0].output.find("done"), std::string::npos);
}

}  // namespace
}  // namespace quennix
