// quennix.exe with folder trees on Windows (under Wine in CI): -r, -o and -b
// with backslashes and drive letters, paths past 260 characters, a case
// collision, and the start from Explorer with its wait for a key.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "fixtures.h"
#include "platform/win32/win32_platform.h"
#include "windows_files.h"
#include "windows_program.h"

namespace quennix {
namespace {

using test::Bytes;
using test::Folder;
using test::readFile;
using test::writeFile;
using win32::utf8FromWide;
using win32::wideFromUtf8;
// The figures part of an entry line, placed between the name and the ending in the case and
// Explorer expectations below.
const std::string& kSummary = test::kSampleSummary;

// Runs quennix with `tail` as the rest of its command line, in `folder`, and keeps only the
// console text; the exit status is dropped.
std::string runIn(const Folder& folder, const std::wstring& tail) { return test::runQuennix(folder, tail).output; }

// The names the entry lines show, in order, and their endings.
struct Lines {
  std::vector<std::string> names;
  // Per line, the text after the last "..." on it, or after the name and one space when no "..."
  // follows the name.
  std::vector<std::string> endings;
};

// Each "] " opens an entry; the name runs to the next space, so names must hold no spaces. For "]
// x.aifc abc...done\r\n" the name is "x.aifc" and the ending "done", because the ending starts
// three characters past the last "..." before "\r\n".
Lines entriesOf(const std::string& console) {
  Lines found;
  for (std::size_t start = console.find("] "); start != std::string::npos; start = console.find("] ", start)) {
    start += 2;
    std::size_t end = console.find(' ', start);
    std::size_t lineEnd = console.find("\r\n", start);
    found.names.push_back(console.substr(start, end - start));
    std::size_t dots = console.rfind("...", lineEnd);
    std::size_t ending = dots != std::string::npos && dots > start ? dots + 3 : end + 1;
    found.endings.push_back(console.substr(ending, lineEnd - ending));
  }
  return found;
}

// The files below `root`, as paths below it with backslashes, sorted.
void collectBelow(const std::wstring& root, const std::wstring& below, std::vector<std::string>& found) {
  WIN32_FIND_DATAW entry;
  // The "\\?\" prefix lets the search take paths past MAX_PATH; `root` must end in a backslash,
  // which filesBelow adds. A missing folder returns here and leaves `found` unchanged.
  HANDLE search = ::FindFirstFileW((L"\\\\?\\" + root + below + L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = entry.cFileName;
    // Skipping "." and ".." keeps the walk from looping on the folder itself or climbing to its
    // parent.
    if (name == L"." || name == L"..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // `below` grows with a backslash per level, so a file two folders down is stored as
      // "sfx\deep\c.aifc".
      collectBelow(root, below + name + L"\\", found);
    } else {
      // Only files are recorded, so an empty folder leaves no trace in the list.
      found.push_back(utf8FromWide(below + name));
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
}

std::vector<std::string> filesBelow(const std::wstring& root) {
  std::vector<std::string> found;
  collectBelow(root + L"\\", L"", found);
  // FindNextFileW gives no set order; sorting by bytes puts "notes.txt" before "sfx\..." so
  // results compare directly with the sorted expectation lists.
  std::sort(found.begin(), found.end());
  return found;
}

// The tree of fixtures.h without its links.
const std::vector<std::string> kShown = {"a.aifc",        "b.aifc", "notes.txt", "sfx\\boom.aifc", "sfx\\deep\\c.aifc",
                                         "speech\\z.aifc"};

// The rows use a relative -o, an absolute quoted --output-dir, a drive letter with no backslash
// ("Z:drive" is resolved against the current folder of that drive), and -b, which writes beside
// the inputs.
TEST(WindowsTree, AWalkWithMirroredOrBesideOutputsWithBackslashesAndDriveLetters) {
  Folder folder;
  test::makeTree(folder, test::kSoundsTree);
  const std::wstring full = folder.path;
  // Each row names the folder where its outputs land and the files expected there, sorted as
  // filesBelow returns them.
  const struct {
    std::wstring tail;
    std::wstring outputRoot;  // below the folder
    std::vector<std::string> outputs;
    // clang-format off
  } rows[] = {
      {L"-r -o out sounds",                             L"out",    {"a.fda", "b.fda", "sfx\\boom.fda", "sfx\\deep\\c.fda", "speech\\z.fda"}},
      {L"-r --output-dir=\"" + full + L"\\abs\" \"" + full + L"\\sounds\\\"",
                                                        L"abs",    {"a.fda", "b.fda", "sfx\\boom.fda", "sfx\\deep\\c.fda", "speech\\z.fda"}},
      {L"-r -o " + full.substr(0, 2) + L"drive sounds/*",
                                                        L"drive",  {"a.fda", "b.fda", "sfx\\boom.fda", "sfx\\deep\\c.fda", "speech\\z.fda"}},
      {L"-rb sounds",                                   L"sounds", {"a.aifc", "a.fda", "b.aifc", "b.fda", "notes.txt",
                                                                    "sfx\\boom.aifc", "sfx\\boom.fda",
                                                                    "sfx\\deep\\c.aifc", "sfx\\deep\\c.fda",
                                                                    "speech\\z.aifc", "speech\\z.fda"}},
  };
  // clang-format on
  for (const auto& row : rows) {
    std::string console = runIn(folder, row.tail);
    Lines entries = entriesOf(console);
    std::vector<std::string> shown = entries.names;
    // Names are sorted to compare them as a set; their order is checked separately through
    // `position`.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, kShown) << utf8FromWide(row.tail) << ": " << console;
    for (std::size_t i = 0; i < entries.names.size(); ++i) {
      // Only the AIFF-C inputs convert; every other shown file must end with the unknown-format
      // message.
      const char* ending = entries.names[i].ends_with(".aifc") ? "done" : "Unknown file format.";
      EXPECT_EQ(entries.endings[i], ending) << utf8FromWide(row.tail) << ": " << entries.names[i];
    }
    // A folder's files come before the files of the folders below it.
    auto position = [&](const std::string& name) {
      // A missing name gets the count of names as its position, so the ordering check still runs
      // and fails on its values.
      return std::find(entries.names.begin(), entries.names.end(), name) - entries.names.begin();
    };
    EXPECT_LT(position("sfx\\boom.aifc"), position("sfx\\deep\\c.aifc")) << console;
    EXPECT_EQ(filesBelow(folder.file(utf8FromWide(row.outputRoot))), row.outputs) << utf8FromWide(row.tail);
    // The deepest output must exist in every row's layout, and like song.fda and Take.fda below,
    // its last byte carries its input's sample value.
    Bytes fda = readFile(folder.file(utf8FromWide(row.outputRoot) + "\\sfx\\deep\\c.fda"));
    ASSERT_FALSE(fda.empty());
    EXPECT_EQ(fda.back(), 3);
  }
}

TEST(WindowsTree, PathsPastTwoHundredAndSixtyCharacters) {
  Folder folder;
  std::string deep = "tree";
  // Five levels of 60 letters after "tree" make 4 + 5 × 61 = 309 characters before the folder's
  // own path.
  for (int level = 0; level < 5; ++level) deep += "\\" + std::string(60, static_cast<char>('a' + level));
  std::string path;
  // Each backslash ends a parent prefix, starting with "tree"; a parent that already exists is
  // accepted.
  for (std::size_t at = deep.find('\\'); at != std::string::npos; at = deep.find('\\', at + 1)) {
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder.file(deep.substr(0, at))).c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  // The last level has no backslash after it, so the loop never creates it.
  ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder.file(deep)).c_str(), nullptr));
  writeFile(L"\\\\?\\" + folder.file(deep + "\\song.aifc"), test::sampleInput({5}));
  // Checks that the expected output path really passes 300 characters, so the test exercises long
  // paths.
  ASSERT_GT(folder.file(deep + "\\song.fda").size(), 300u);

  // The mirror drops the "tree" level, which is why `below` cuts everything up to the first
  // backslash.
  std::string console = runIn(folder, L"-r -o mirror tree");
  EXPECT_EQ(entriesOf(console).endings, std::vector<std::string>{"done"}) << console;
  std::string below = deep.substr(deep.find('\\') + 1) + "\\song.fda";
  EXPECT_EQ(filesBelow(folder.file("mirror")), std::vector<std::string>{below});

  // A relative path from the folder, with -b; the output is read back through "\\?\" because its
  // full path is too long.
  console = runIn(folder, L"-b " + wideFromUtf8(deep) + L"\\song.aifc");
  EXPECT_EQ(entriesOf(console).endings, std::vector<std::string>{"done"}) << console;
  Bytes fda = readFile(L"\\\\?\\" + folder.file(deep + "\\song.fda"));
  ASSERT_FALSE(fda.empty());
  EXPECT_EQ(fda.back(), 5);
}

TEST(WindowsTree, TwoOutputsWhoseNamesDifferOnlyInCaseMeetInOneFolder) {
  Folder folder;
  // The results are not checked; writeFile into a missing folder would show up in the console
  // comparison.
  for (const char* sub : {"a", "b"}) ::CreateDirectoryW(folder.file(sub).c_str(), nullptr);
  writeFile(folder.file("a\\Take.aifc"), test::sampleInput({1}));
  writeFile(folder.file("b\\take.aifc"), test::sampleInput({2}));
  std::string console = runIn(folder, L"-r -o out a b");
  // The file system ignores case, so the second output collides with the first and its creation
  // fails.
  EXPECT_EQ(console, test::kBannerLine + test::lines({"Find 2 files", "[1/2] Take.aifc " + kSummary + "done",
                                                      "[2/2] take.aifc " + kSummary + "Error create file."}));
  EXPECT_EQ(filesBelow(folder.file("out")), std::vector<std::string>{"Take.fda"});
  // Byte 1 comes from a\Take.aifc, so the first output was not overwritten.
  EXPECT_EQ(readFile(folder.file("out\\Take.fda")).back(), 1) << "the first output stays";
}

// The text of a console's screen.
std::string screenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(screen, &info)) return {};
  // Reads the whole buffer from its top-left cell; rows are joined without line breaks and padded
  // with spaces, so searches only match text within one row.
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ::ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  return utf8FromWide(text);
}

// ctest runs this test on a virtual display with a Wine server of its own
// (QUENNIX_EXPLORER_TEST set): there a new console is a window, as it is
// when Explorer starts a program.
TEST(WindowsExplorer, ADropConvertsBesideTheInputsAndTheWindowWaitsForAKey) {
  char set[4];
  // Returns 0 only when the variable is unset or empty; a longer value returns a size and still
  // counts as set.
  if (::GetEnvironmentVariableA("QUENNIX_EXPLORER_TEST", set, sizeof set) == 0) {
    GTEST_SKIP() << "runs only on a display of its own (its own ctest entry)";
  }
  Folder folder;
  ::CreateDirectoryW(folder.file("profile").c_str(), nullptr);
  ::CreateDirectoryW(folder.file("drop").c_str(), nullptr);
  test::makeTree(folder, test::kSoundsTree);
  // The six shown tree files plus one.aifc make the "Find 7 files" checked below.
  writeFile(folder.file("drop\\one.aifc"), test::sampleInput({9}));
  // A folder and a file dropped on quennix.exe: alone on a console of its
  // own, in a current directory that is neither's.
  std::wstring commandLine =
      L"\"quennix.exe\" \"" + folder.file("sounds") + L"\" \"" + folder.file("drop\\one.aifc") + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The current directory is "profile", which is neither input's folder; CreateProcessW needs a
  // writable command-line buffer, hence data().
  ASSERT_TRUE(::CreateProcessW(wideFromUtf8(QUENNIX_BINARY).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NEW_CONSOLE, nullptr, folder.file("profile").c_str(), &startup, &process));
  // It decides when it starts whether it is alone on its console: this
  // test looks at that console only once the last output is there.
  for (int wait = 0; wait < 1200 && readFile(folder.file("drop\\one.fda")).empty(); ++wait) ::Sleep(50);
  ::FreeConsole();
  bool attached = false;
  for (int wait = 0; wait < 100 && !attached; ++wait) {
    attached = ::AttachConsole(process.dwProcessId) != 0;
    if (!attached) ::Sleep(50);
  }
  ASSERT_TRUE(attached) << "no console to attach to: " << ::GetLastError();
  // CONOUT$ opens the attached console's screen even when standard handles point elsewhere.
  HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  std::string text;
  for (int wait = 0; wait < 1200 && text.find("Press any key to close this window.") == std::string::npos; ++wait) {
    ::Sleep(50);
    text = screenText(screen);
  }
  EXPECT_NE(text.find("Press any key to close this window."), std::string::npos) << text;
  EXPECT_NE(text.find("Find 7 files"), std::string::npos) << text;
  EXPECT_NE(text.find("] sfx\\deep\\c.aifc " + kSummary + "done"), std::string::npos) << text;
  ::Sleep(200);
  // After 200 ms the process must still be running; a zero timeout returns WAIT_TIMEOUT for a live
  // process.
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it waits for a key";

  HANDLE keys = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // One key-down and one key-up record for 'y', written to the console input that CONIN$ opens.
  INPUT_RECORD press[2]{};
  for (int i = 0; i < 2; ++i) {
    press[i].EventType = KEY_EVENT;
    press[i].Event.KeyEvent.bKeyDown = i == 0;
    press[i].Event.KeyEvent.wRepeatCount = 1;
    press[i].Event.KeyEvent.wVirtualKeyCode = 'Y';
    press[i].Event.KeyEvent.uChar.UnicodeChar = L'y';
  }
  DWORD written = 0;
  EXPECT_TRUE(::WriteConsoleInputW(keys, press, 2, &written));
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "a key ends it";
  // All bits set, so a failed GetExitCodeProcess cannot pass as status 0.
  DWORD status = ~DWORD{0};
  ::GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 0u);
  ::CloseHandle(keys);
  ::CloseHandle(screen);
  ::FreeConsole();
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  EXPECT_EQ(filesBelow(folder.file("drop")), (std::vector<std::string>{"one.aifc", "one.fda"}));
  EXPECT_EQ(
      filesBelow(folder.file("sounds")),
      (std::vector<std::string>{"a.aifc", "a.fda", "b.aifc", "b.fda", "notes.txt", "sfx\\boom.aifc", "sfx\\boom.fda",
                                "sfx\\deep\\c.aifc", "sfx\\deep\\c.fda", "speech\\z.aifc", "speech\\z.fda"}));
  // The current directory stays empty: every output went beside its input.
  EXPECT_TRUE(filesBelow(folder.file("profile")).empty()) << "nothing lands where Explorer started it";
}

}  // namespace
}  // namespace quennix
