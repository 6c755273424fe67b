// quennix.exe end to end on Windows (under Wine in CI), for what is Windows'
// own: the raw command line, the search's matching and directory parts,
// wide names, devices, share modes, the console bytes and the locale.
#include "windows_program.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <utility>

#include "fixtures.h"
#include "json_reader.h"
#include "platform/win32/win32_platform.h"
#include "windows_files.h"

namespace quennix {
namespace {

using test::AifcFields;
using test::Bytes;
using test::kBannerLine;
using test::lines;
using win32::utf8FromWide;
using win32::wideFromUtf8;

using test::burnFieldsOf;
using test::finish;
using test::Folder;
using test::namesIn;
using test::ProgramRun;
using test::readFile;
using test::runQuennix;
using test::runWithOutput;
using test::sampleInput;
using test::startWithOutput;
using test::writeFile;
// The shared summary text that follows each input's name on a converted entry's line.
const std::string& kSummary = test::kSampleSummary;

// Builds a run's whole expected console: the banner, "Find N files", then one line per entry.
// entryPrefix gets an empty name and its last character is cut off, so each entry string supplies
// the name, e.g. "[1/2]" followed by "a.aifc " + summary + "done".
std::string entryLines(const std::vector<std::string>& entries) {
  std::vector<std::string> all = {"Find " + std::to_string(entries.size()) + " files"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string prefix = test::entryPrefix(i + 1, entries.size(), "");
    all.push_back(prefix.substr(0, prefix.size() - 1) + entries[i]);  // the entry holds its name
  }
  return kBannerLine + lines(all);
}

// Each tail follows "quennix.exe " on a raw command line. The program splits it by its own rules,
// with no shell involved.
TEST(WindowsProgram, TheRawCommandLineIsSplitByTheProgramsOwnRules) {
  Folder folder;
  // A space in a file name and in a folder name, which only quoting can reach.
  writeFile(folder.file("a b.aifc"), sampleInput());
  writeFile(folder.file("x.aifc"), sampleInput());
  ::CreateDirectoryW(folder.file("My Sounds").c_str(), nullptr);
  writeFile(folder.file("My Sounds\\in.aifc"), sampleInput());
  // Help rows are matched as a prefix ending with the usage line and CRLF.
  const std::string help = kBannerLine + test::kUsageLine + "\r\n";
  struct Row {
    std::wstring tail;
    std::string output;  // the whole console, or its beginning for help
  };
  // clang-format off
  const Row rows[] = {
      {L"",                        kBannerLine + test::kUsageLine},
      {L"\"\"",                    kBannerLine + test::kUsageLine},   // an empty quoted pair is no argument
      {L"  \t \"\"  \"\"",         kBannerLine + test::kUsageLine},
      {L"\"a b.aifc\"",            entryLines({"a b.aifc " + kSummary + "done"})},
      {L"a\" \"b.aifc",            entryLines({"a b.aifc " + kSummary + "done"})},  // a quoted part inside a token
      {L"x.aifc\t\"a b.aifc\"",    entryLines({"x.aifc " + kSummary + "done", "a b.aifc " + kSummary + "done"})},
      {L"\"My Sounds\\\"*.aifc",   entryLines({"in.aifc " + kSummary + "done"})},   // no escape: \" ends the quote
      {L"\"\" -h",                 help},
      {L"x.aifc -h",               help},                                          // an option after a mask too
  };
  // clang-format on
  for (const Row& row : rows) {
    // Every row runs in the same folder and must end with status 0.
    ProgramRun run = runQuennix(folder, row.tail);
    EXPECT_EQ(run.status, 0u);
    // Help rows are told apart by their expected text, which both of them share.
    if (row.output == help) {
      EXPECT_TRUE(run.output.starts_with(help)) << utf8FromWide(row.tail) << ": " << run.output;
    } else {
      EXPECT_EQ(run.output, row.output) << utf8FromWide(row.tail);
    }
  }
}

// Each tail holds an empty quoted token. After -o it is refused as a missing folder, with status
// 2, wherever -o stands among the masks. Alone it gives only the usage, with status 0.
TEST(WindowsProgram, AnEmptyQuotedArgumentIsAnArgument) {
  Folder folder;
  writeFile(folder.file("in1"), sampleInput());
  writeFile(folder.file("in2"), sampleInput());
  // What a batch file's -o "%OUT%" hands over when OUT is empty.
  const struct {
    std::wstring tail;
    std::string output;
    DWORD status;
    // clang-format off
  } rows[] = {
      {L"-o \"\" in1 in2",  kBannerLine + lines({"Option -o needs a folder."}) + test::kUsageLine,  2},
      {L"in1 -o \"\"",      kBannerLine + lines({"Option -o needs a folder."}) + test::kUsageLine,  2},
      {L"\"\"",             kBannerLine + test::kUsageLine,                                         0},
  };
  // clang-format on
  for (const auto& row : rows) {
    ProgramRun run = runQuennix(folder, row.tail);
    EXPECT_EQ(run.output, row.output) << utf8FromWide(row.tail);
    EXPECT_EQ(run.status, row.status) << utf8FromWide(row.tail);
    // Checked after every row: neither a refusal nor the usage writes anything into the folder.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in1", "in2"})) << utf8FromWide(row.tail);
  }
}

// The outputs column names the folder, relative to the test's, where both outputs must land.
TEST(WindowsProgram, OptionsAfterTheMasksTakeEffect) {
  const struct {
    std::wstring tail;  // FULL stands for the test's folder, DRIVE for its drive ("C:")
    std::string outputs;
    // clang-format off
  } rows[] = {
      {L"DRIVE*.aifc -o FULL\\fda",   "fda"},
      {L"a.aifc -o out b.aifc",        "out"},
      {L"*.aifc --output-dir=sub\\x", "sub\\x"},
  };
  // clang-format on
  for (const auto& row : rows) {
    // A new folder for each row, so one row's outputs cannot satisfy the next.
    Folder folder;
    // The different sound bytes, {1} and {2}, let an output's last byte tell which input made it.
    writeFile(folder.file("a.aifc"), sampleInput({1}));
    writeFile(folder.file("b.aifc"), sampleInput({2}));
    std::wstring tail = row.tail;
    // Only the first occurrence of each mark is replaced. DRIVE*.aifc becomes e.g. C:*.aifc, a
    // drive-relative mask that resolves against the run's current directory, the folder.
    for (auto [mark, value] : {std::pair<std::wstring, std::wstring>{L"FULL", folder.path},
                               std::pair<std::wstring, std::wstring>{L"DRIVE", folder.path.substr(0, 2)}}) {
      if (std::size_t at = tail.find(mark); at != std::wstring::npos) tail.replace(at, mark.size(), value);
    }
    ProgramRun run = runQuennix(folder, tail);
    EXPECT_EQ(run.output, entryLines({"a.aifc " + kSummary + "done", "b.aifc " + kSummary + "done"}))
        << utf8FromWide(tail);
    EXPECT_EQ(run.status, 0u) << utf8FromWide(tail);
    // sub\\x does not exist before the run, so the output folder, nested too, is made by the run.
    EXPECT_EQ(namesIn(folder.file(row.outputs)), (std::vector<std::string>{"a.fda", "b.fda"})) << utf8FromWide(tail);
    Bytes fda = readFile(folder.file(row.outputs + "\\b.fda"));
    ASSERT_FALSE(fda.empty()) << utf8FromWide(tail);
    // The output ends with b.aifc's sound byte, 2.
    EXPECT_EQ(fda.back(), 2) << utf8FromWide(tail);
    std::vector<std::string> top = namesIn(folder.path);
    EXPECT_EQ(std::count_if(top.begin(), top.end(), [](const std::string& name) { return name.ends_with(".fda"); }), 0)
        << utf8FromWide(tail) << ": nothing lands beside the inputs";
  }
}

// Each mask reaches the same single file through another directory part, separator, letter case or
// wildcard. The last one is absolute.
TEST(WindowsProgram, MasksMatchAsTheSearchDoesWithAnyDirectoryPart) {
  Folder folder;
  ::CreateDirectoryW(folder.file("sub").c_str(), nullptr);
  ::CreateDirectoryW(folder.file("sub\\deeper.aifc").c_str(), nullptr);
  // Upper-case extension: the lower-case masks match it only because matching ignores case. The
  // folder sub\\deeper.aifc also matches *.aifc but must not be taken as an input.
  writeFile(folder.file("sub\\Song.AIFC"), sampleInput());
  std::string drive = utf8FromWide(folder.path.substr(0, 2));  // "C:"
  const std::wstring masks[] = {L"sub\\*.aifc", L"sub/*.aifc", L"SUB\\song.aifc", L"sub\\s?ng.*",
                                wideFromUtf8(utf8FromWide(folder.path)) + L"\\sub\\*.AIFC"};
  for (const std::wstring& mask : masks) {
    // Quoted, so a space in the temporary path cannot split the absolute mask.
    ProgramRun run = runQuennix(folder, L"\"" + mask + L"\"");
    EXPECT_EQ(run.output, entryLines({"Song.AIFC " + kSummary + "done"})) << utf8FromWide(mask);
    // The output lands in the run's current folder, not beside the input in sub, whatever
    // directory part the mask had.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"Song.fda", "sub"})) << "the output goes here";
    ::DeleteFileW(folder.file("Song.fda").c_str());
  }
  // A drive with no folder: that drive's current directory, which is the run's own.
  Folder current;
  // A second folder serves as the run's current directory and holds only here.aifc.
  writeFile(current.file("here.aifc"), sampleInput());
  // E.g. "C:*.aifc", with no backslash after the colon.
  ProgramRun run = runQuennix(current, wideFromUtf8(drive) + L"*.aifc");
  EXPECT_EQ(run.output, entryLines({"here.aifc " + kSummary + "done"}));
}

// take.aif and TAKE.aifc both lead to the output name take.fda, which a case-blind folder treats
// as one.
TEST(WindowsProgram, EachFileOnceAndNoOutputOfTheRunReplacedInACaseBlindFolder) {
  Folder folder;
  writeFile(folder.file("take.aif"), sampleInput({1}));
  writeFile(folder.file("TAKE.aifc"), sampleInput({2}));
  // Three tokens name take.aif, through ".\\" and through another case, and it is listed once.
  // TAKE.aifc's output would land on the take.fda this run just wrote, so it is refused rather
  // than replacing it.
  ProgramRun run = runQuennix(folder, L"take.aif .\\take.aif TAKE.AIF TAKE.aifc");
  EXPECT_EQ(run.output, entryLines({"take.aif " + kSummary + "done", "TAKE.aifc " + kSummary + "Error create file."}));
  Bytes fda = readFile(folder.file("take.fda"));
  ASSERT_FALSE(fda.empty());
  // Last byte 1 is take.aif's sound, so TAKE.aifc's {2} never reached the file.
  EXPECT_EQ(fda.back(), 1) << "the first output stays";
}

// The console shows the name through the ANSI code page, with one '?' for each character it cannot
// hold. The input is still opened, and its output named, through the wide name.
TEST(WindowsProgram, ANameTheAnsiCodePageCannotHoldStillConverts) {
  ASSERT_EQ(::GetACP(), 1252u) << "the expected console text is that of code page 1252";
  Folder folder;
  const std::string name = "\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.aifc";  // Cyrillic: zvuk
  writeFile(folder.file(name), sampleInput({9, 9}));
  ProgramRun run = runQuennix(folder, L"*.aifc");
  EXPECT_EQ(run.output, entryLines({"????.aifc " + kSummary + "done"}));
  Bytes fda = readFile(folder.file("\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.fda"));
  ASSERT_GE(fda.size(), 2u);
  // The output's last two bytes are the input's sound, {9, 9}.
  EXPECT_EQ(Bytes(fda.end() - 2, fda.end()), (Bytes{9, 9}));
}

// With the pipe's read end closed, every console write fails. The run must still make both outputs
// and end with 0.
TEST(WindowsProgram, AStandardOutputNobodyReadsNeverStopsTheRun) {
  Folder folder;
  writeFile(folder.file("a.aifc"), sampleInput());
  writeFile(folder.file("b.aifc"), sampleInput());
  // Inheritable, so the child receives the write end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = INVALID_HANDLE_VALUE;
  HANDLE writer = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherit, 0));
  ::CloseHandle(reader);  // every write to the console now fails
  DWORD status = runWithOutput(folder, L"*.aifc", writer);
  ::CloseHandle(writer);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda"}));
}

// Reserved device names are reported as unopenable inputs, never read. Without --strict the status
// stays 0.
TEST(WindowsProgram, DevicesAreNoInputs) {
  Folder folder;
  ProgramRun run = runQuennix(folder, L"NUL CON COM1");
  EXPECT_EQ(run.output, entryLines({"NUL Error open file.", "CON Error open file.", "COM1 Error open file."}));
  EXPECT_EQ(run.status, 0u);
}

// Three ways an output name cannot be taken: held open by another handle, read-only, or the
// input's own name, since take.fda converts to take.fda.
TEST(WindowsProgram, AnOutputNameHeldOpenOrReadOnlyOrTheInputIsRefused) {
  Folder folder;
  const Bytes input = sampleInput();
  const Bytes earlier = test::bytesOf("held by another program");
  writeFile(folder.file("held.aifc"), input);
  writeFile(folder.file("held.fda"), earlier);
  writeFile(folder.file("kept.aifc"), input);
  writeFile(folder.file("kept.fda"), earlier);
  ::SetFileAttributesW(folder.file("kept.fda").c_str(), FILE_ATTRIBUTE_READONLY);
  writeFile(folder.file("take.fda"), input);
  // Opened without write or delete sharing, so held.fda can be neither written nor replaced while
  // this handle is open.
  HANDLE holder =
      ::CreateFileW(folder.file("held.fda").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ProgramRun run = runQuennix(folder, L"held.aifc kept.aifc take.fda");
  ::CloseHandle(holder);
  EXPECT_EQ(run.output,
            entryLines({"held.aifc " + kSummary + "Error create file.", "kept.aifc " + kSummary + "Error create file.",
                        "take.fda " + kSummary + "Error create file."}));
  // Each refused name keeps its earlier bytes, and the final listing shows that no temporary file
  // is left.
  EXPECT_EQ(readFile(folder.file("held.fda")), earlier);
  EXPECT_EQ(readFile(folder.file("kept.fda")), earlier);
  EXPECT_EQ(readFile(folder.file("take.fda")), input);
  EXPECT_EQ(namesIn(folder.path),
            (std::vector<std::string>{"held.aifc", "held.fda", "kept.aifc", "kept.fda", "take.fda"}));
}

// The mask * also matches the earlier a.fda, which is listed as an input of unknown format.
// a.aifc's output still replaces it.
TEST(WindowsProgram, AnEarlierOutputIsReplaced) {
  Folder folder;
  writeFile(folder.file("a.aifc"), sampleInput({1, 2}));
  writeFile(folder.file("a.fda"), test::bytesOf("an earlier output"));
  ProgramRun run = runQuennix(folder, L"*");
  EXPECT_EQ(run.output, entryLines({"a.aifc " + kSummary + "done", "a.fda Unknown file format."}));
  Bytes fda = readFile(folder.file("a.fda"));
  ASSERT_GE(fda.size(), 2u);
  // The replaced file ends with a.aifc's sound, {1, 2}.
  EXPECT_EQ(Bytes(fda.end() - 2, fda.end()), (Bytes{1, 2}));
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.aifc", "a.fda"}));
}

// Waits until a temporary output stands in the folder; false after about
// ten seconds.
bool waitForATemporaryFile(const Folder& folder) {
  // 2000 rounds of 5 ms make the ten seconds; the folder is listed again each round.
  for (int wait = 0; wait < 2000; ++wait) {
    for (const std::string& name : namesIn(folder.path)) {
      // Only the prefix is checked here; isTemporaryName below also wants the .tmp suffix.
      if (name.starts_with(".quennix-")) return true;
    }
    ::Sleep(5);
  }
  return false;
}

// long.aifc: a sparse input whose 512 MiB of sound bytes take a while to
// copy.
void writeLongInput(const Folder& folder) {
  // The header declares 1 << 29 sound bytes. The file is then lengthened with SetEndOfFile rather
  // than written, so making it is quick while the run still has all of them to copy.
  writeFile(folder.file("long.aifc"), test::declaringSoundBytes(1u << 29));
  HANDLE input = ::CreateFileW(folder.file("long.aifc").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = (std::int64_t{1} << 29) + 74;
  // A fatal failure only returns from this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(::SetFilePointerEx(input, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(input));
  ::CloseHandle(input);
}

// Runs twice: with no long.fda before the run, and with an earlier one that must come out
// unchanged.
TEST(WindowsProgram, AProcessEndedDuringTheCopyLeavesNothingAndTheNameAsItWas) {
  for (bool replacing : {false, true}) {
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(writeLongInput(folder));
    if (replacing) writeFile(folder.file("long.fda"), test::bytesOf("earlier"));
    // INVALID_HANDLE_VALUE as output: the console text goes nowhere.
    HANDLE process = startWithOutput(folder, L"long.aifc", INVALID_HANDLE_VALUE);
    ASSERT_NE(process, nullptr);
    // The copy has surely begun only once a temporary file exists. Ending the process earlier
    // would show nothing.
    ASSERT_TRUE(waitForATemporaryFile(folder)) << replacing;
    ::TerminateProcess(process, 9);
    // 9 is the code TerminateProcess was given, so another value means the run had already ended
    // by itself.
    EXPECT_EQ(finish(process), 9u) << replacing << ": it should still have been copying";
    std::vector<std::string> left = {"long.aifc"};
    if (replacing) left.push_back("long.fda");
    // No temporary file is left, and no new long.fda was made, even though the process was ended
    // from outside.
    EXPECT_EQ(namesIn(folder.path), left) << replacing;
    if (replacing) {
      EXPECT_EQ(readFile(folder.file("long.fda")), test::bytesOf("earlier"));
    }
  }
}

// A file takes the output's name mid-copy. The run must report an error and keep that file, not
// replace it.
TEST(WindowsProgram, AReadOnlyFileThatTakesTheNameWhileTheOutputIsWrittenIsKept) {
  Folder folder;
  ASSERT_NO_FATAL_FAILURE(writeLongInput(folder));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  std::wstring consolePath = folder.path + L".out";
  HANDLE console = ::CreateFileW(consolePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  HANDLE process = startWithOutput(folder, L"long.aifc", console);
  ASSERT_NE(process, nullptr);
  // Waiting for the temporary file ensures that long.fda is made while the copy is still running.
  ASSERT_TRUE(waitForATemporaryFile(folder));
  // Another program puts a read-only file at the free name the run judged.
  const Bytes other = test::bytesOf("another program's");
  // CREATE_NEW succeeds only on a free name. The file it makes is read-only and, while this handle
  // is open, unshared.
  HANDLE taker = ::CreateFileW(folder.file("long.fda").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_READONLY, nullptr);
  EXPECT_NE(taker, INVALID_HANDLE_VALUE) << "the output had its name before the copy ended";
  DWORD written = 0;
  ::WriteFile(taker, other.data(), static_cast<DWORD>(other.size()), &written, nullptr);
  ::CloseHandle(taker);
  // The run still ends with 0 and reports the error on long.aifc's line.
  EXPECT_EQ(finish(process), 0u);
  ::CloseHandle(console);
  Bytes shown = readFile(consolePath);
  ::DeleteFileW(consolePath.c_str());
  EXPECT_EQ(std::string(shown.begin(), shown.end()), entryLines({"long.aifc " + kSummary + "Error create file."}));
  EXPECT_EQ(readFile(folder.file("long.fda")), other) << "the read-only file is kept";
  EXPECT_EQ(::GetFileAttributesW(folder.file("long.fda").c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"long.aifc", "long.fda"})) << "no temporary file stays";
}

// The date stamps of an English locale that the local clock can have given
// from one reading to the next.
std::vector<std::string> stampsBetween(const SYSTEMTIME& before, const SYSTEMTIME& after) {
  // Indexed by wMonth - 1, since SYSTEMTIME months run from 1 to 12.
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  FILETIME from;
  FILETIME to;
  ::SystemTimeToFileTime(&before, &from);
  ::SystemTimeToFileTime(&after, &to);
  // A FILETIME as one 64-bit count of 100 ns units.
  auto ticks = [](const FILETIME& time) { return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; };
  std::vector<std::string> stamps;
  // 10000000 units make a second. t starts at `before` rounded down to a whole second, then steps
  // a second at a time while not past `after`. A run from 12:00:00.7 to 12:00:02.1 gives the
  // stamps for :00, :01 and :02.
  for (std::uint64_t t = ticks(from) / 10000000 * 10000000; t <= ticks(to); t += 10000000) {
    // FileTimeToSystemTime converts no time zone, so a local time goes in and a local time comes
    // out.
    FILETIME moment{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    SYSTEMTIME local;
    ::FileTimeToSystemTime(&moment, &local);
    // 12-hour clock: hour 0 shows as 12 AM, 12 as 12 PM, 13 as 1 PM.
    int hour = local.wHour % 12 == 0 ? 12 : local.wHour % 12;
    char text[64];
    // E.g. "March 05, 2024, 12:07:09 AM": two-digit day, four-digit year, hour with no leading
    // zero.
    std::snprintf(text, sizeof text, "%s %02d, %04d, %d:%02d:%02d %s", kMonths[local.wMonth - 1], local.wDay,
                  local.wYear, hour, local.wMinute, local.wSecond, local.wHour < 12 ? "AM" : "PM");
    stamps.push_back(text);
  }
  return stamps;
}

TEST(WindowsProgram, TheConsoleAndTheFileBytesWhenRedirected) {
  // The clock is read just before and just after the run, so the stamp can be checked against
  // every second the run spanned.
  Folder folder;
  writeFile(folder.file("one.aifc"), sampleInput({1, 2, 3}));
  writeFile(folder.file("two.aifc"), test::bytesOf("not a sound file"));
  SYSTEMTIME before;
  SYSTEMTIME after;
  ::GetLocalTime(&before);
  ProgramRun run = runQuennix(folder, L"one.aifc two.aifc");
  ::GetLocalTime(&after);
  EXPECT_EQ(run.output, entryLines({"one.aifc " + kSummary + "done", "two.aifc Unknown file format."}));
  Bytes fda = readFile(folder.file("one.fda"));
  // The user and the date stamp that the run wrote into one.fda.
  auto [user, stamp] = burnFieldsOf(fda);
  char name[200];
  // GetUserNameA counts the terminating NUL in size, hence the size - 1 below.
  DWORD size = sizeof name;
  ASSERT_TRUE(::GetUserNameA(name, &size));
  EXPECT_EQ(user, std::string(name, size - 1));
  ASSERT_EQ(::GetThreadLocale(), 0x0409u) << "the expected stamp is that of English (United States)";
  std::vector<std::string> stamps = stampsBetween(before, after);
  EXPECT_NE(std::find(stamps.begin(), stamps.end(), stamp), stamps.end()) << stamp << " is no time of the run";
  // The whole file is rebuilt from the known user, stamp, format information and sound bytes, so
  // every other byte is pinned too.
  EXPECT_EQ(fda, test::expectedFda(user, stamp, test::infoBytes(2, 16, 372, 44100), {1, 2, 3}));
}

// The FDA file with `stamp` for its date stamp: the burn information's
// size, the stamp's length and its bytes.
Bytes withStamp(const Bytes& fda, const std::string& stamp) {
  test::BurnFields burn = burnFieldsOf(fda);
  const std::size_t user = burn.user.size();
  // Bytes 0 to 35 are copied as they are.
  Bytes bytes(fda.begin(), fda.begin() + 36);
  // The size at offset 36 follows the new stamp: 26 + user length + stamp length. User "tester"
  // and the 27-character "March 05, 2024, 12:07:09 AM" give 59.
  test::appendLittleEndian32(bytes, static_cast<std::uint32_t>(26 + user + stamp.size()));
  // Copies from offset 40 up to 79 + user length, where the source's 4-byte stamp length begins.
  bytes.insert(bytes.end(), fda.begin() + 40, fda.begin() + static_cast<std::ptrdiff_t>(79 + user));
  test::appendLittleEndian32(bytes, static_cast<std::uint32_t>(stamp.size()));
  test::append(bytes, stamp);
  // Skips the old length and the old stamp and copies everything after them.
  bytes.insert(bytes.end(), fda.begin() + static_cast<std::ptrdiff_t>(83 + user + burn.stamp.size()), fda.end());
  return bytes;
}

TEST(WindowsProgram, TwoWorkersGiveTheConsoleAndOutputsOfOne) {
  ASSERT_EQ(::GetThreadLocale(), 0x0409u) << "the expected stamps are those of English (United States)";
  Folder folder;
  ::CreateDirectoryW(folder.file("in").c_str(), nullptr);
  // a.aifc is slow to convert and its output meets that of a.aifr, next in
  // the list: the first of the two takes the name.
  writeFile(folder.file("in\\a.aifc"), sampleInput(Bytes(std::size_t{16} << 20, 1)));
  writeFile(folder.file("in\\a.aifr"), sampleInput({2, 2}));
  writeFile(folder.file("in\\notes.txt"), test::bytesOf("not a sound file"));
  // Thirty inputs, s00 to s29. Every fifth gets 1 MiB of sound and the rest 64 bytes, so the two
  // workers get uneven work.
  for (int k = 0; k < 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "in\\s%02d.aifc", k);
    std::size_t size = k % 5 == 0 ? std::size_t{1} << 20 : 64;
    writeFile(folder.file(name), sampleInput(Bytes(size, static_cast<std::uint8_t>(k))));
  }
  struct Taken {
    ProgramRun run;
    SYSTEMTIME before;
    SYSTEMTIME after;
  };
  auto convert = [&](const std::wstring& workers, const std::wstring& outputs) {
    Taken taken;
    ::GetLocalTime(&taken.before);
    // in\\* matches a.aifc and a.aifr again. Duplicates are listed once, so the list holds 33
    // entries: the two a inputs, notes.txt and the 30 s files.
    taken.run = runQuennix(folder, L"-j " + workers + L" -o " + outputs + L" in\\a.aifc in\\a.aifr in\\*");
    ::GetLocalTime(&taken.after);
    return taken;
  };
  Taken one = convert(L"1", L"one");
  Taken two = convert(L"2", L"two");
  EXPECT_EQ(one.run.status, 0u);
  EXPECT_EQ(two.run.status, 0u);
  EXPECT_NE(one.run.output.find("[2/33] a.aifr " + kSummary + "Error create file.\r\n"), std::string::npos)
      << one.run.output;
  EXPECT_NE(one.run.output.find(" notes.txt Unknown file format.\r\n"), std::string::npos) << one.run.output;
  // The two-worker console must equal the one-worker console byte for byte, entries in list order.
  EXPECT_EQ(two.run.output, one.run.output);
  std::vector<std::string> outputs = namesIn(folder.file("one"));
  // 31 outputs: one a.fda for the two a inputs and one for each s file; notes.txt makes none.
  EXPECT_EQ(outputs.size(), 31u);
  EXPECT_EQ(namesIn(folder.file("two")), outputs);
  // Only the second run's window, since its stamps are checked and the first run's are copied into
  // them.
  std::vector<std::string> stamps = stampsBetween(two.before, two.after);
  for (const std::string& name : outputs) {
    Bytes first = readFile(folder.file("one\\" + name));
    Bytes second = readFile(folder.file("two\\" + name));
    ASSERT_GT(first.size(), 83u) << name;
    ASSERT_GT(second.size(), 83u) << name;
    std::string stamp = burnFieldsOf(second).stamp;
    EXPECT_NE(std::find(stamps.begin(), stamps.end(), stamp), stamps.end()) << name << ": " << stamp;
    // Putting the first run's stamp into the second run's output must give the first output
    // exactly, so the stamp is the only byte that differs.
    EXPECT_EQ(withStamp(second, burnFieldsOf(first).stamp), first) << name;
  }
  Bytes meeting = readFile(folder.file("two\\a.fda"));
  ASSERT_FALSE(meeting.empty());
  // Last byte 1 is a.aifc's sound; a.aifr's {2, 2} did not get the name.
  EXPECT_EQ(meeting.back(), 1) << "a.aifc's output";
}

TEST(WindowsProgram, AWorkerCountThatIsNoNumberIsAMistake) {
  Folder folder;
  writeFile(folder.file("in.aifc"), sampleInput());
  const std::string mistake = kBannerLine + lines({"Option -j needs a number."}) + test::kUsageLine;
  // Each tail lacks the number, gives a non-number or a negative one, or leaves --jobs= empty.
  // Every one is refused with status 2 before any file is touched.
  for (const std::wstring tail : {L"-j", L"-j x in.aifc", L"-j -1 in.aifc", L"in.aifc -j", L"--jobs= in.aifc"}) {
    ProgramRun run = runQuennix(folder, tail);
    EXPECT_EQ(run.output, mistake) << utf8FromWide(tail);
    EXPECT_EQ(run.status, 2u) << utf8FromWide(tail);
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.aifc"})) << utf8FromWide(tail);
  }
}

TEST(WindowsProgram, StrictTellsWhetherEveryFileListedWasDone) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;
    DWORD strict;
  } rows[] = {
      {"every file done", {{"a.aifc", sampleInput()}, {"b.aifc", sampleInput()}}, 0},
      {"one of unknown format", {{"a.aifc", sampleInput()}, {"b.aifc", test::bytesOf("text")}}, 1},
      {"nothing found", {}, 1},
  };
  // Every row runs with one and with two workers, each with and without --strict, in a new folder.
  for (const auto& row : rows) {
    for (const std::wstring workers : {L"-j 1 ", L"-j 2 "}) {
      for (bool strict : {false, true}) {
        Folder folder;
        for (const auto& [name, bytes] : row.files) writeFile(folder.file(name), bytes);
        ProgramRun run = runQuennix(folder, workers + (strict ? L"--strict " : L"") + L"*.aifc");
        // Only with --strict does the status follow the outcome; without it every row ends with 0.
        EXPECT_EQ(run.status, strict ? row.strict : 0u) << row.what << ", " << utf8FromWide(workers) << strict;
      }
    }
  }
}

// Waits until `done` holds; false after about twenty seconds.
template <typename Done>
bool waitUntil(Done done) {
  // 4000 rounds of 5 ms make the twenty seconds.
  for (int wait = 0; wait < 4000; ++wait) {
    if (done()) return true;
    ::Sleep(5);
  }
  return false;
}

bool isTemporaryName(const std::string& name) { return name.starts_with(".quennix-") && name.ends_with(".tmp"); }

// How a run that Ctrl+C stopped ended: its status and its standard output.
struct Stopped {
  DWORD status = 0;
  std::string log;
};
// Runs quennix.exe on a console of its own with its standard output to a
// file and presses Ctrl+C once `lastOutput` is there while an output is
// still being written (that of long.aifc, which takes a while).
Stopped stopWhileCopying(const Folder& folder, const std::wstring& tail, const std::string& lastOutput) {
  // Beside the folder, so the log never shows up in the run's listing.
  Stopped stopped;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  std::wstring logPath = folder.path + L".log";
  HANDLE log = ::CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(log, INVALID_HANDLE_VALUE);
  // A console of its own, so the Ctrl+C reaches the run and not the test.
  HANDLE process = test::startOnItsOwnConsole(folder, tail, log);
  EXPECT_NE(process, nullptr);
  if (process == nullptr) return stopped;
  // Every other output there and long.aifc's still being written.
  bool midRun = waitUntil([&] {
    std::vector<std::string> names = namesIn(folder.path);
    return std::find(names.begin(), names.end(), lastOutput) != names.end() &&
           std::any_of(names.begin(), names.end(), isTemporaryName);
  });
  EXPECT_TRUE(midRun) << "no moment with " << lastOutput << " made and long.aifc copied";
  // pressCtrlC is only called when midRun holds, since && stops at false.
  EXPECT_TRUE(midRun && test::pressCtrlC(process));
  // Without that moment the run is ended by force, so finish does not wait for the whole copy.
  if (!midRun) ::TerminateProcess(process, 9);
  // finish waits for the run and closes its handle.
  stopped.status = finish(process);
  ::CloseHandle(log);
  Bytes bytes = readFile(logPath);
  stopped.log.assign(bytes.begin(), bytes.end());
  ::DeleteFileW(logPath.c_str());
  return stopped;
}

// What a user's Ctrl+C does on its own: the system ends a run that does
// not hold it (one worker) as it ends any program; that status, which the
// held run must end with too, is STATUS_CONTROL_C_EXIT on Windows and 0
// under Wine.
TEST(WindowsProgram, CtrlCDuringTwoWorkersLeavesInListOrderTheLinesOfTheOutputsThatExist) {
  // Filled by the one-worker run, whose ending the two-worker run must repeat.
  DWORD requestStatus = 0;
  {
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(writeLongInput(folder));
    writeFile(folder.file("first.aifc"), sampleInput());
    // One worker: first.aifc is converted, then Ctrl+C comes during long.aifc.
    Stopped unheld = stopWhileCopying(folder, L"-j 1 --strict first.aifc long.aifc", "first.fda");
    requestStatus = unheld.status;
    // first.fda stays, long.fda never appears and no temporary file remains.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"first.aifc", "first.fda", "long.aifc"})) << unheld.log;
  }
  Folder folder;
  ASSERT_NO_FATAL_FAILURE(writeLongInput(folder));
  std::vector<std::string> list;
  // Builds s00 to s11, then long, then t12 to t29: 31 names in all.
  for (int k = 0; k < 30; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d", k < 12 ? 's' : 't', k);
    if (k == 12) list.push_back("long");
    list.push_back(name);
  }
  std::wstring tail = L"-j 2 --strict";
  for (const std::string& name : list) {
    // long.aifc already exists from writeLongInput; every other input gets four sound bytes.
    if (name != "long") writeFile(folder.file(name + ".aifc"), sampleInput({1, 2, 3, 4}));
    tail += L" " + wideFromUtf8(name) + L".aifc";
  }
  // Ctrl+C waits until t29.fda, the last in the list, exists while long's temporary file is still
  // there.
  Stopped held = stopWhileCopying(folder, tail, list.back() + ".fda");
  EXPECT_EQ(held.status, requestStatus) << "it ends as the request would have ended it";
  std::vector<std::string> names = namesIn(folder.path);
  EXPECT_EQ(std::count_if(names.begin(), names.end(), isTemporaryName), 0);
  std::string expected = kBannerLine + lines({"Find 31 files"});
  std::size_t withLines = 0;
  // The expected log holds only the lines of inputs whose output exists, in list order, numbered
  // from the full list of 31, e.g. t12 is [14/31].
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (std::find(names.begin(), names.end(), list[k] + ".fda") == names.end()) continue;
    expected += lines({test::entryPrefix(k + 1, list.size(), list[k] + ".aifc") + kSummary + "done"});
    ++withLines;
  }
  EXPECT_EQ(held.log, expected);
  // 30 lines: every input but long.aifc.
  EXPECT_EQ(withLines, list.size() - 1) << "all but long.aifc";
  EXPECT_EQ(std::count(names.begin(), names.end(), "long.fda"), 0);
}

// Wine takes a process's locale from the Unix environment it starts with,
// which a child inherits; ctest runs this test once for each locale
// (LC_ALL of the Wine process, and QUENNIX_EXPECTED_LOCALE the locale id
// that must result), and the child follows the test's own.
TEST(WindowsLocale, FiguresAndTheStampFollowTheThreadLocale) {
  struct Row {
    LCID locale;
    const char* summary;
    const char* stamp;  // in code page 1252
  };
  // clang-format off
  const Row rows[] = {
      {0x0409, "(64.1kbps, 44.1kHz, 2ch)...", "(January|February|March|April|May|June|July|August|September|October|November|December) [0-9]{2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} (AM|PM)"},
      {0x0407, "(64,1kbps, 44,1kHz, 2ch)...", "(Januar|Februar|M\xE4rz|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember) [0-9]{2}, [0-9]{4}, [0-9]{1,2}:[0-9]{2}:[0-9]{2} (AM|PM)"},
      {0x040B, "(64,1kbps, 44,1kHz, 2ch)...", "[a-z\xE4]+ [0-9]{2}, [0-9]{4}, [0-9]{1,2}\\.[0-9]{2}\\.[0-9]{2} (AM|PM)"},
  };
  // clang-format on
  LCID locale = ::GetThreadLocale();
  char expected[16];
  // When set, the variable holds the locale id in hex, e.g. "0409", parsed with base 16.
  if (::GetEnvironmentVariableA("QUENNIX_EXPECTED_LOCALE", expected, sizeof expected) > 0) {
    ASSERT_EQ(locale, std::stoul(expected, nullptr, 16)) << "Wine did not take the locale of LC_ALL";
  }
  const Row* row = nullptr;
  for (const Row& candidate : rows) {
    // Picks the row whose locale equals the thread's.
    if (candidate.locale == locale) row = &candidate;
  }
  ASSERT_NE(row, nullptr) << "no expectation for locale " << std::hex << locale;
  Folder folder;
  writeFile(folder.file("song.aifc"), sampleInput());
  ProgramRun run = runQuennix(folder, L"song.aifc");
  EXPECT_EQ(run.output, entryLines({std::string("song.aifc ") + row->summary + "done"}));
  std::string stamp = burnFieldsOf(readFile(folder.file("song.fda"))).stamp;
  // Only the stamp's form is checked, since its moment is not pinned. Each row's pattern is in
  // code page 1252 bytes.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(row->stamp))) << stamp;
}

// ctest runs this test with the Wine process's address space limited to
// 4 GiB (QUENNIX_ADDRESS_LIMIT set), where a 3 GiB sound block cannot be had.
TEST(WindowsMemory, ExhaustionEndsTheRunWithTheFailureReport) {
  char limit[16];
  // Without the variable the test is skipped.
  if (::GetEnvironmentVariableA("QUENNIX_ADDRESS_LIMIT", limit, sizeof limit) == 0) {
    GTEST_SKIP() << "runs only under an address-space limit (its own ctest entry)";
  }
  Folder folder;
  writeFile(folder.file("a.aifc"), sampleInput());
  // The header declares 3 << 30 sound bytes while only {1, 2, 3} follow.
  writeFile(folder.file("b.aifc"), test::declaringSoundBytes(3u << 30, {1, 2, 3}));  // three gigabytes, declared only
  writeFile(folder.file("b.fda"), test::bytesOf("earlier"));
  writeFile(folder.file("c.aifc"), sampleInput());
  ProgramRun run = runQuennix(folder, L"*.aifc");
  // Status 1. The failure report ends b.aifc's line and nothing comes after it, and the listing
  // below shows c.aifc got no output.
  EXPECT_EQ(run.status, 1u);
  std::regex report(
      "Find 3 files\r\n\\[1/3\\] a\\.aifc \\(64\\.1kbps, 44\\.1kHz, 2ch\\)\\.\\.\\.done\r\n"
      "\\[2/3\\] b\\.aifc \\(64\\.1kbps, 44\\.1kHz, 2ch\\)\\.\\.\\." +
      test::failureReportPattern("quennix.exe"));
  // The banner is cut off, then the rest must match the pattern whole.
  EXPECT_TRUE(std::regex_match(run.output.substr(kBannerLine.size()), report)) << run.output;
  EXPECT_EQ(readFile(folder.file("b.fda")), test::bytesOf("earlier"));
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda", "c.aifc"}));
}

// -t and -l through quennix.exe: a chain of folders (one file in each, so
// that no order of the search matters) of whole, damaged and foreign files,
// the status, and -l's table.
TEST(WindowsProgram, ReadsFdaFilesBackWithoutWritingAnything) {
  Folder folder;
  test::ReadBackFiles files;
  ::CreateDirectoryW(folder.file("lib").c_str(), nullptr);
  ::CreateDirectoryW(folder.file("lib\\deep").c_str(), nullptr);
  ::CreateDirectoryW(folder.file("lib\\deep\\deeper").c_str(), nullptr);
  // One file in each folder, so the order of the recursive search cannot change the lines.
  writeFile(folder.file("lib\\a.fda"), files.whole);
  writeFile(folder.file("lib\\deep\\c.fda"), files.shorter);
  writeFile(folder.file("lib\\deep\\deeper\\d.fda"), files.trailing());
  writeFile(folder.file("b.fda"), files.cut());
  writeFile(folder.file("notes.txt"), test::bytesOf("notes"));
  for (const wchar_t* workers : {L"1", L"2"}) {
    // -r lib searches under lib, and names are shown relative to it, e.g. deep\\c.fda.
    ProgramRun tested = runQuennix(folder, std::wstring(L"-j ") + workers + L" -t -r lib");
    EXPECT_EQ(tested.output, kBannerLine + lines({"Find 3 files", "[1/3] a.fda " + kSummary + "ok",
                                                  "[2/3] deep\\c.fda (0.0kbps, 8.0kHz, 1ch)...ok",
                                                  "[3/3] deep\\deeper\\d.fda Damaged file."}));
    // Status 1 because d.fda is damaged.
    EXPECT_EQ(tested.status, 1u);
    ProgramRun others = runQuennix(folder, std::wstring(L"-j ") + workers + L" -t b.fda notes.txt");
    EXPECT_EQ(others.output, kBannerLine + lines({"Find 2 files", "[1/2] b.fda Damaged file.",
                                                  "[2/2] notes.txt Unknown file format."}));
    // A whole file alone gives status 0.
    EXPECT_EQ(runQuennix(folder, std::wstring(L"-j ") + workers + L" --test lib\\a.fda").status, 0u);
  }
  ProgramRun listed = runQuennix(folder, L"-l -r lib");
  EXPECT_EQ(listed.output,
            kBannerLine +
                lines({"Find 3 files",
                       " ch bits      Hz  seconds      bytes  date                            login        name",
                       "  2   16   44100      1.0     176400  March 05, 2024, 12:07:09 AM     tester       a.fda",
                       "  1    8    8000      0.5       4000  May 31, 2025, 11:59:58 PM                    deep\\c.fda",
                       "Damaged file.                                                                      "
                       "deep\\deeper\\d.fda",
                       "2 files               1.5     180400"}));
  EXPECT_EQ(listed.status, 1u);
  // Only the files made by the test itself are there.
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"b.fda", "lib", "notes.txt"})) << "nothing written";
}

// When `path` was last written, in 100 ns units.
std::uint64_t lastWritten(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // 0 when the attributes cannot be read.
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Sets `path`'s last write time to `units` (100 ns since 1601).
void setLastWritten(const std::wstring& path, std::uint64_t units) {
  // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  // Null creation and access times leave those two unchanged.
  EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
  ::CloseHandle(file);
}

// -u and -n through quennix.exe: a second run leaves every output as it
// stands, a dry run tells what a run would do and changes nothing, and an
// input saved since is converted again.
TEST(WindowsProgram, UpdateConvertsOnlyWhatIsNotUpToDate) {
  Folder folder;
  writeFile(folder.file("a.aifc"), sampleInput());
  writeFile(folder.file("b.aifc"), sampleInput({1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(runQuennix(folder, L"*.aifc").status, 0u);
  Bytes a = readFile(folder.file("a.fda"));
  Bytes b = readFile(folder.file("b.fda"));
  std::uint64_t aWritten = lastWritten(folder.file("a.fda"));
  std::uint64_t bWritten = lastWritten(folder.file("b.fda"));
  for (const wchar_t* workers : {L"1", L"2"}) {
    // With --strict, status 0 shows that "up to date" counts as done.
    ProgramRun again = runQuennix(folder, std::wstring(L"-u --strict -j ") + workers + L" *.aifc");
    EXPECT_EQ(again.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSummary + "up to date",
                                                 "[2/2] b.aifc " + kSummary + "up to date"}));
    EXPECT_EQ(again.status, 0u);
  }
  EXPECT_EQ(readFile(folder.file("a.fda")), a);
  EXPECT_EQ(readFile(folder.file("b.fda")), b);
  EXPECT_EQ(lastWritten(folder.file("a.fda")), aWritten);
  EXPECT_EQ(lastWritten(folder.file("b.fda")), bWritten);
  setLastWritten(folder.file("b.aifc"), bWritten + 10'000'000);  // saved a second after its output
  // -n with -o new: nothing stands in new, so both outputs would be made there. The listing below
  // shows that not even the folder new was made.
  ProgramRun dry = runQuennix(folder, L"-n -u -o new *.aifc");
  EXPECT_EQ(dry.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSummary + "would make new\\a.fda",
                                             "[2/2] b.aifc " + kSummary + "would make new\\b.fda"}));
  // Only b.aifc is newer than its output, so only b.fda would be replaced.
  dry = runQuennix(folder, L"--dry-run -u *.aifc");
  EXPECT_EQ(dry.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSummary + "up to date",
                                             "[2/2] b.aifc " + kSummary + "would replace b.fda"}));
  EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda"}))
      << "a dry run makes nothing";
  EXPECT_EQ(lastWritten(folder.file("b.fda")), bWritten);
  // A real update: a.fda keeps its write time while b.fda gets a new one.
  ProgramRun saved = runQuennix(folder, L"--update *.aifc");
  EXPECT_EQ(saved.output, kBannerLine + lines({"Find 2 files", "[1/2] a.aifc " + kSummary + "up to date",
                                               "[2/2] b.aifc " + kSummary + "done"}));
  EXPECT_EQ(lastWritten(folder.file("a.fda")), aWritten);
  EXPECT_NE(lastWritten(folder.file("b.fda")), bWritten);
}

// --log through quennix.exe: UTF-16 names come back as UTF-8 (also those
// the console shows as "?"), the records read back with a JSON parser, the
// start time carries its offset; the log is never a listed file or an
// output's name, in whatever case.
TEST(WindowsProgram, TheLogRecordsEveryFileWithItsNameInUtf8) {
  Folder folder;
  const std::string note = "\xE9\x9F\xB3";  // U+97F3, which no ANSI code page here holds
  writeFile(folder.file("a.aifc"), sampleInput());
  writeFile(folder.file("caf\xC3\xA9.aifc"), sampleInput());
  writeFile(folder.file(note + ".aifc"), sampleInput());
  for (const wchar_t* workers : {L"1", L"2"}) {
    ProgramRun run = runQuennix(folder, std::wstring(L"-j ") + workers + L" -o out --log run.jsonl *.aifc");
    EXPECT_EQ(run.status, 0u);
    Bytes bytes = readFile(folder.file("run.jsonl"));
    std::string text(bytes.begin(), bytes.end());
    std::vector<test::JsonValue> records;
    // One record per line. A last line without '\n' fails the test.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << text;
      std::optional<test::JsonValue> record = test::parseJson(text.substr(at, end - at));
      ASSERT_TRUE(record) << text.substr(at, end - at);
      records.push_back(std::move(*record));
      at = end + 1;
    }
    // Five records: the start, one for each of the three inputs, and the closing status.
    ASSERT_EQ(records.size(), 5u) << text;
    EXPECT_TRUE(std::regex_match(records[0].find("started")->text,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << records[0].find("started")->text;
    std::vector<std::string> outputs;
    for (std::size_t k = 1; k < 4; ++k) {
      EXPECT_EQ(records[k].find("result")->text, "done");
      EXPECT_EQ(records[k].find("input_hex"), nullptr) << "UTF-8 throughout";
      outputs.push_back(records[k].find("output")->text);
    }
    // Sorted, since this check does not pin the order in which the records are written.
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"out\\a.fda", "out\\caf\xC3\xA9.fda", "out\\" + note + ".fda"}));
    EXPECT_EQ(records[4].find("status")->text, "0");
  }
  // Each log path names an input in another case, an output in another case or through "..", or
  // the output folder itself. Each is refused with status 2.
  for (const wchar_t* log : {L"A.AIFC", L"OUT\\A.FDA", L"out\\..\\out\\a.fda", L"out"}) {
    ProgramRun refused = runQuennix(folder, std::wstring(L"-o out --log ") + log + L" *.aifc");
    EXPECT_EQ(refused.status, 2u) << utf8FromWide(log);
    EXPECT_EQ(refused.output,
              kBannerLine + "The log \"" + utf8FromWide(log) + "\" cannot be written.\r\n" + test::kUsageLine);
  }
  // After all the refused runs, a.aifc still holds its input bytes.
  EXPECT_EQ(readFile(folder.file("a.aifc")), sampleInput());
}

}  // namespace
}  // namespace quennix
