// The progress line through the real program, its standard error a
// pseudo-terminal that the test reads: standard output byte for byte as
// without one, what standard error holds, and what stays on a terminal that
// both share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"
#include "posix_program.h"

namespace quennix {
namespace {

using test::Bytes;
using test::kBannerLine;
using test::RunOptions;
using test::RunResult;
using test::sampleInput;
using test::TempDir;

// a.aifc and c.aifc convert, b.aifc is no AIFF-C file.
void writeInputs(const TempDir& dir) {
  // The three inputs give every run below the results "2 done, 1 failed" and three files to count;
  // a.aifc, the first of them, is the name the line's first drawing shows.
  test::writeFile(dir.file("a.aifc"), sampleInput({1, 2}));
  test::writeFile(dir.file("b.aifc"), test::bytesOf("RIFF....WAVE"));
  test::writeFile(dir.file("c.aifc"), sampleInput(Bytes(3000, 7)));
}

// With errorOnTerminal set, standard error goes to the pseudo-terminal and its bytes come back as
// RunResult::terminal. With outputOnTerminal set as well, standard output shares that terminal, so
// the console text shows up in run.terminal too.
RunOptions optionsIn(const TempDir& dir, bool errorOnTerminal, bool outputOnTerminal = false) {
  RunOptions options;
  options.directory = dir.path;
  // LC_ALL=C fixes the decimal separator to '.', which the summary patterns below match.
  options.environment = {{"LC_ALL", "C"}, {"TERM", "xterm"}};
  options.errorOnTerminal = errorOnTerminal;
  options.outputOnTerminal = outputOnTerminal;
  return options;
}

// The line's drawings taken out: each "\r", what follows on the line and
// ESC [ K (an erase alone too).
std::string withoutDrawings(const std::string& bytes) {
  // The match is lazy and excludes line breaks, so a drawing ends at its own erase and never spans
  // lines. A console line ending "\r\n" keeps its carriage return, because a newline follows it.
  // For example, "ab\r[0/3] 0 B  a.aifc\x1b[Kcd" becomes "abcd".
  static const std::regex kDrawing("\r[^\r\n]*?\x1b\\[K");
  return std::regex_replace(bytes, kDrawing, "");
}

// Drawings of the line, one or more, then the erase and the summary line.
std::regex endingWithTheSummary(const std::string& results) {
  // This is used with regex_match, so the whole terminal text must be drawings that each begin
  // with "[", then one bare erase, then a summary whose time has one decimal digit. The results
  // text goes into the pattern unescaped, so it must hold no regex metacharacters.
  return std::regex("(\r\\[[^\r\n]*\x1b\\[K)+\r\x1b\\[Kquennix: [0-9]+ files in [0-9]+\\.[0-9] s: " + results + "\r\n");
}

TEST(ProgressProgram, StandardOutputStaysByteForByteAndStandardErrorEndsWithTheSummary) {
  const std::vector<std::vector<std::string>> runs = {{"*.aifc"}, {"-j", "2", "*.aifc"}, {"-j", "0", "-r", "."}};
  for (const std::vector<std::string>& arguments : runs) {
    std::string what = arguments.front();
    // The plain run and the terminal run each get a fresh directory with the same inputs, so the
    // last check can compare the files each one left behind.
    TempDir plainDir;
    writeInputs(plainDir);
    RunResult plain = test::runQuennix(arguments, optionsIn(plainDir, false));
    // Without a terminal on standard error, nothing at all is written there.
    EXPECT_EQ(plain.errors, "") << what;
    TempDir dir;
    writeInputs(dir);
    RunResult run = test::runQuennix(arguments, optionsIn(dir, true));
    EXPECT_EQ(run.status, plain.status) << what;
    EXPECT_EQ(run.output, plain.output) << what;
    EXPECT_TRUE(std::regex_match(run.terminal, endingWithTheSummary("2 done, 1 failed")))
        << what << ": " << run.terminal;
    // The first drawing shows the count before any file has finished, zero bytes, and then, after
    // two spaces, the first file's name.
    EXPECT_TRUE(run.terminal.starts_with("\r[0/3] 0 B  a.aifc\x1b[K")) << what << ": " << run.terminal;
    EXPECT_EQ(test::filesIn(dir.path), test::filesIn(plainDir.path)) << what;
  }
}

TEST(ProgressProgram, FilesReadBackCountAsOk) {
  TempDir dir;
  writeInputs(dir);
  // Converting first leaves a.fda and c.fda; together with the foreign d.fda, the read-back counts
  // three files, two ok and one failed.
  test::runQuennix({"*.aifc"}, optionsIn(dir, false));
  test::writeFile(dir.file("d.fda"), test::bytesOf("Reraz Chunky"));
  RunResult plain = test::runQuennix({"-t", "*.fda"}, optionsIn(dir, false));
  RunResult run = test::runQuennix({"-t", "*.fda"}, optionsIn(dir, true));
  EXPECT_EQ(run.output, plain.output);
  EXPECT_EQ(run.status, plain.status);
  EXPECT_TRUE(std::regex_match(run.terminal, endingWithTheSummary("2 ok, 1 failed"))) << run.terminal;
  RunResult listed = test::runQuennix({"-j", "2", "-l", "*.fda"}, optionsIn(dir, true));
  EXPECT_TRUE(std::regex_match(listed.terminal, endingWithTheSummary("2 ok, 1 failed"))) << listed.terminal;
  // Under -l the line has no byte amount, which leaves the count and the two spaces before the
  // name.
  EXPECT_TRUE(listed.terminal.starts_with("\r[0/3]  a.fda\x1b[K")) << listed.terminal;
}

TEST(ProgressProgram, NoProgressLeavesStandardErrorEmpty) {
  TempDir dir;
  writeInputs(dir);
  // In the second list, --no-progress comes after the mask and still overrides the earlier
  // --progress.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--no-progress", "*.aifc"}, {"--progress", "-j", "2", "*.aifc", "--no-progress"}}) {
    RunResult run = test::runQuennix(arguments, optionsIn(dir, true));
    EXPECT_EQ(run.terminal, "") << arguments.front();
    EXPECT_TRUE(run.output.ends_with("...done\r\n")) << arguments.front();
  }
}

TEST(ProgressProgram, EndingsWithoutConversionsWriteNothingOnTheTerminal) {
  TempDir dir;
  writeInputs(dir);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"-x", "a.aifc"}, {"-o"}, {"--help"}, {"--version"}}) {
    RunResult run = test::runQuennix(arguments, optionsIn(dir, true));
    EXPECT_EQ(run.terminal, "") << (arguments.empty() ? "no argument" : arguments.front());
    EXPECT_TRUE(run.output.starts_with(kBannerLine));
  }
}

TEST(ProgressProgram, OnTheConsolesOwnTerminalOnlyTheConsoleTextAppearsUnlessTheLineIsAskedFor) {
  for (const char* workers : {"1", "2"}) {
    TempDir plainDir;
    writeInputs(plainDir);
    RunResult plain = test::runQuennix({"-j", workers, "*.aifc"}, optionsIn(plainDir, false));
    TempDir dir;
    writeInputs(dir);
    // Both streams go to one terminal. Without --progress, the terminal holds exactly what a plain
    // run writes to standard output, so the line is off by default here.
    RunResult run = test::runQuennix({"-j", workers, "*.aifc"}, optionsIn(dir, true, true));
    EXPECT_EQ(run.terminal, plain.output) << workers << ": nothing more than the console text";

    RunResult asked = test::runQuennix({"-j", workers, "--progress", "*.aifc"}, optionsIn(dir, true, true));
    // With the line asked for, removing its drawings must leave the console text followed by the
    // summary, and the first drawing must still appear somewhere.
    std::string screen = withoutDrawings(asked.terminal);
    ASSERT_TRUE(screen.starts_with(plain.output)) << workers << ": " << asked.terminal;
    EXPECT_TRUE(std::regex_match(screen.substr(plain.output.size()),
                                 std::regex("quennix: 3 files in [0-9]+\\.[0-9] s: 2 done, 1 failed\r\n")))
        << workers << ": the console text, then the summary: " << asked.terminal;
    EXPECT_NE(asked.terminal.find("\r[0/3] 0 B  a.aifc\x1b[K"), std::string::npos) << workers;
  }
}

TEST(ProgressProgram, AnInterruptionErasesTheLineAndWritesNothingElse) {
  for (const char* workers : {"1", "2"}) {
    TempDir dir;
    writeInputs(dir);
    RunOptions options = optionsIn(dir, true);
    // The program stops partway and waitUntilStopped waits for that, so the signal below arrives
    // while conversions are under way.
    options.stopAfterCreate = 1;
    test::RunningQuennix running = test::startQuennix({"-j", workers, "*.aifc"}, options);
    ASSERT_TRUE(test::waitUntilStopped(running)) << workers;
    ::kill(running.pid, SIGTERM);
    ::kill(running.pid, SIGCONT);
    // SIGTERM sent to a stopped process stays pending until SIGCONT resumes it, and only then is
    // it delivered.
    RunResult run = test::finishQuennix(running);
    EXPECT_EQ(run.status, 128 + SIGTERM) << workers;
    // The terminal must hold drawings and a final bare erase, with no summary line.
    EXPECT_TRUE(std::regex_match(run.terminal, std::regex("(\r\\[[^\r\n]*\x1b\\[K)+\r\x1b\\[K")))
        << workers << ": " << run.terminal;
  }
}

// One worker on the console's own terminal shows each line as it goes: with
// the line asked for beside it, an interruption leaves on the terminal the
// very text of a run without the line, the piece of the line held back
// included.
TEST(ProgressProgram, AnInterruptionBesideTheConsoleLeavesTheConsoleTextOfARunWithoutTheLine) {
  std::string screens[2];
  for (bool asked : {false, true}) {
    TempDir dir;
    writeInputs(dir);
    RunOptions options = optionsIn(dir, true, true);
    options.stopAfterCreate = 1;
    std::vector<std::string> arguments = {"*.aifc"};
    if (asked) arguments.push_back("--progress");
    test::RunningQuennix running = test::startQuennix(arguments, options);
    ASSERT_TRUE(test::waitUntilStopped(running)) << asked;
    ::kill(running.pid, SIGINT);
    ::kill(running.pid, SIGCONT);
    RunResult run = test::finishQuennix(running);
    EXPECT_EQ(run.status, 128 + SIGINT) << asked;
    screens[asked ? 1 : 0] = asked ? withoutDrawings(run.terminal) : run.terminal;
  }
  // The console text stops after a.aifc's summary, with neither its ending nor a line break.
  EXPECT_EQ(screens[0], kBannerLine + "Find 3 files\r\n[1/3] a.aifc " + test::kSampleSummary);
  EXPECT_EQ(screens[1], screens[0]);
}

TEST(ProgressProgram, TheLineFitsTheTerminalsWidth) {
  TempDir dir;
  std::string name = "a-take-whose-name-is-far-longer-than-the-terminal-is-wide.aifc";
  test::writeFile(dir.file(name), sampleInput());
  RunOptions options = optionsIn(dir, true);
  // With 40 columns, each drawing may take at most 39.
  options.terminalColumns = 40;
  RunResult run = test::runQuennix({name}, options);
  std::smatch drawing;
  std::string rest = run.terminal;
  int drawings = 0;
  static const std::regex kDrawing("\r([^\r\n]*?)\x1b\\[K");
  while (std::regex_search(rest, drawing, kDrawing)) {
    EXPECT_LE(drawing[1].length(), 39) << drawing[1];
    // Empty captures are bare erases; they are checked but not counted as drawings.
    if (drawing[1].length() > 0) ++drawings;
    rest = drawing.suffix();
  }
  EXPECT_GE(drawings, 1);
  // Worked through: "[0/1] 0 B  " takes 11 columns, which leaves 28 for the name, shown as 12
  // leading and 13 trailing bytes around "...": 11 + 12 + 3 + 13 = 39.
  EXPECT_TRUE(run.terminal.starts_with("\r[0/1] 0 B  a-take-whose...-is-wide.aifc\x1b[K")) << run.terminal;
}

}  // namespace
}  // namespace quennix
