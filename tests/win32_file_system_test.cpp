// The Windows layer in-process: what stands at an output name, inputs that
// are no disk files, the console's code page, and the output module on the
// Windows steps (a temporary file marked for deletion, renamed through its
// handle, a blocked rename tried again).
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "output/output_file.h"
#include "platform/win32/win32_platform.h"
#include "windows_files.h"

namespace quennix::win32 {
namespace {

using test::Bytes;
using test::Folder;
using test::namesIn;
using test::readFile;
using test::writeFile;

// Checks what outputNameFacts reports for a file, a read-only file, a folder, a missing name and
// device names, and that openInput refuses devices.
TEST(Win32FileSystem, WhatStandsAtAnOutputName) {
  FileSystem& files = fileSystem();
  Folder folder;
  writeFile(folder.file("in.aifc"), {1});
  writeFile(folder.file("kept.fda"), {2});
  ::SetFileAttributesW(folder.file("kept.fda").c_str(), FILE_ATTRIBUTE_READONLY);
  std::string input = folder.utf8() + "\\in.aifc";
  // An ordinary disk file opens as an input, and its size comes back as the one byte written.
  std::unique_ptr<InputFile> opened = files.openInput(input);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->size(), 1u);
  // Device names, one with an extension added, open no input and count as unreachable output
  // names.
  for (const char* device : {"NUL", "CON", "nul.fda"}) {
    EXPECT_EQ(files.openInput(device), nullptr) << device;
    EXPECT_EQ(files.outputNameFacts(device).kind, EntryKind::unreachable) << device;
  }
  EXPECT_EQ(files.outputNameFacts(folder.utf8()).kind, EntryKind::directory);
  // The name of the open input yields the same identity as its handle.
  NameFacts itself = files.outputNameFacts(input);
  EXPECT_EQ(itself.kind, EntryKind::file);
  EXPECT_EQ(itself.identity, opened->identity());
  EXPECT_FALSE(itself.readOnly);
  EXPECT_FALSE(itself.access.has_value());
  NameFacts kept = files.outputNameFacts(folder.utf8() + "\\kept.fda");
  EXPECT_EQ(kept.kind, EntryKind::file);
  EXPECT_TRUE(kept.readOnly) << "the read-only attribute holds for every user";
  EXPECT_EQ(files.outputNameFacts(folder.utf8() + "\\missing.fda").kind, EntryKind::none);
  // nameKey folds letter case, so names that Windows treats as one compare equal.
  EXPECT_EQ(files.nameKey("Take.fda"), files.nameKey("TAKE.FDA"));
  EXPECT_EQ(files.nameKey("\xC3\xA9.fda"), files.nameKey("\xC3\x89.FDA")) << "case beyond ASCII too";
  ::SetFileAttributesW(folder.file("kept.fda").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Each row is checked in both directions, so the conversion must lose nothing, lone surrogates
// included.
TEST(Win32Names, EveryWideNameComesBackFromItsBytes) {
  const struct {
    std::wstring wide;
    std::string bytes;
    // clang-format off
  } rows[] = {
      {L"a.aifc",                       "a.aifc"},
      {L"caf\x00E9",                    "caf\xC3\xA9"},
      {L"\x0437\x0432\x0443\x043A",       "\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA"},
      {L"\xD83C\xDFB5",                  "\xF0\x9F\x8E\xB5"},     // a surrogate pair: one character
      {L"x\xD800y",                      "x\xED\xA0\x80y"},        // a lone surrogate, as NTFS allows
      {L"\xDC00",                        "\xED\xB0\x80"},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(utf8FromWide(row.wide), row.bytes);
    EXPECT_EQ(wideFromUtf8(row.bytes), row.wide);
  }
}

TEST(Win32FileSystem, TheConsoleShowsNamesInTheAnsiCodePageWithoutLookAlikes) {
  ASSERT_EQ(::GetACP(), 1252u) << "the expectations are those of code page 1252: run Wine under a UTF-8 locale "
                                  "of a Western language (LC_ALL=C.UTF-8 or en_US.UTF-8)";
  FileSystem& files = fileSystem();
  // consoleName turns each UTF-8 name into the ANSI code page. A character the page holds is shown
  // as itself, any other as one "?", never as a look-alike.
  const struct {
    const char* name;
    const char* shown;
    // clang-format off
  } rows[] = {
      {"caf\xC3\xA9.aifc",                    "caf\xE9.aifc"},
      {"\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.aifc", "????.aifc"},
      {"a\xE2\x88\x95" "b.aifc",                "a?b.aifc"},   // U+2215 is no "/"
      {"a\xEF\xBC\xBC" "b.aifc",                "a?b.aifc"},   // U+FF3C is no "\"
      {"a\xEF\xBC\x82" "b.aifc",                "a?b.aifc"},   // U+FF02 is no '"'
      {"\xC5\x82\xCE\xA9\xEF\xBC\xA1.aifc",     "???.aifc"},   // no "l", "O" or "A" for U+0142, U+03A9, U+FF21
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(files.consoleName(row.name), row.shown) << row.name;
}

// The output module on the Windows steps.
struct Outputs {
  // One FileSystem, one OutputSystem and one PendingRemovals are shared by every write of a test,
  // all inside a fresh folder.
  FileSystem& files = fileSystem();
  OutputSystem& system = outputSystem();
  PendingRemovals pending;
  Folder folder;
  OutputPath path() const { return OutputPath{folder.utf8() + "\\", "a.fda"}; }
  std::unique_ptr<OutputFile> write(const Bytes& bytes) {
    std::unique_ptr<OutputFile> output = OutputFile::start(system, pending, path());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void
    // and this one returns the output.
    EXPECT_NE(output, nullptr);
    if (output) {
      EXPECT_TRUE(output->write(bytes.data(), bytes.size()));
    }
    return output;
  }
  // The facts are read just before finishing, so finish sees what stands at a.fda at that moment,
  // not when writing began.
  FinishOutcome finish(OutputFile& output) { return output.finish(files.outputNameFacts(path().whole())); }
};

// True only for a folder holding a single name with the temporary prefix and suffix.
bool temporaryNamesOnly(const std::vector<std::string>& names) {
  return names.size() == 1 && names[0].starts_with(".quennix-") && names[0].ends_with(".tmp");
}

TEST(Win32Outputs, StartFinishReplaceAndDiscardInProcess) {
  Outputs outputs;
  std::unique_ptr<OutputFile> output = outputs.write({1, 2, 3});
  // Before finish, only the temporary file exists and a.fda is not yet there.
  EXPECT_TRUE(temporaryNamesOnly(namesIn(outputs.folder.path))) << "written under a temporary name";
  EXPECT_EQ(outputs.finish(*output), FinishOutcome::named);
  EXPECT_EQ(namesIn(outputs.folder.path), std::vector<std::string>{"a.fda"});
  EXPECT_EQ(readFile(outputs.folder.file("a.fda")), (Bytes{1, 2, 3}));

  output = outputs.write({4, 5});
  EXPECT_EQ(outputs.finish(*output), FinishOutcome::named) << "a writable file is replaced";
  EXPECT_EQ(readFile(outputs.folder.file("a.fda")), (Bytes{4, 5}));

  // Neither a discarded output nor one dropped unfinished may leave a file: the folder still holds
  // a.fda with the second output's bytes alone.
  output = outputs.write({6});
  output->discard();
  output = outputs.write({7});
  output.reset();  // unfinished
  EXPECT_EQ(namesIn(outputs.folder.path), std::vector<std::string>{"a.fda"});
  EXPECT_EQ(readFile(outputs.folder.file("a.fda")), (Bytes{4, 5}));
}

// A file created by name goes away when its last handle closes, unless it was first renamed
// through that handle.
TEST(Win32Outputs, ANamedFileGoesWithItsLastHandleUntilItIsRenamed) {
  OutputSystem& system = outputSystem();
  PendingRemovals pending;
  Folder folder;
  const std::string temporary = folder.utf8() + "\\.quennix-00000000.tmp";
  NewFile file;
  ASSERT_EQ(system.createNamed(temporary, file), StepResult::ok);
  EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{".quennix-00000000.tmp"});
  NewFile again;
  // A second create at a taken name reports exists rather than opening the file.
  EXPECT_EQ(system.createNamed(temporary, again), StepResult::exists);
  EXPECT_TRUE(system.close(file));
  EXPECT_TRUE(namesIn(folder.path).empty()) << "closed before its rename: gone";

  ASSERT_EQ(system.createNamed(temporary, file), StepResult::ok);
  EXPECT_EQ(system.rename(file, temporary, folder.utf8() + "\\a.fda", std::nullopt), StepResult::ok);
  EXPECT_TRUE(system.close(file));
  EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"a.fda"}) << "renamed: it stays";
}

// a.fda is held open without delete sharing for 300 or 3000 ms. finish keeps trying the replace
// and succeeds only if the holder lets go in time.
TEST(Win32Outputs, ARenameThatAnotherProgramBlocksIsTriedForAboutASecond) {
  const struct {
    int heldMs;
    FinishOutcome outcome;
  } rows[] = {{300, FinishOutcome::named}, {3000, FinishOutcome::nameRefused}};
  for (const auto& row : rows) {
    Outputs outputs;
    writeFile(outputs.folder.file("a.fda"), {9});
    // Held as an indexer or a scanner holds it: no delete sharing.
    HANDLE holder = ::CreateFileW(outputs.folder.file("a.fda").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder is released on another thread while finish is running, so finish must retry
    // rather than find the name free at once.
    std::thread release([&] {
      ::Sleep(static_cast<DWORD>(row.heldMs));
      ::CloseHandle(holder);
    });
    std::unique_ptr<OutputFile> output = outputs.write({1, 2});
    EXPECT_EQ(outputs.finish(*output), row.outcome) << row.heldMs;
    release.join();
    EXPECT_EQ(namesIn(outputs.folder.path), std::vector<std::string>{"a.fda"}) << row.heldMs << ": nothing else stays";
    // A refused name leaves the earlier a.fda with its byte 9.
    Bytes expected = row.outcome == FinishOutcome::named ? Bytes{1, 2} : Bytes{9};
    EXPECT_EQ(readFile(outputs.folder.file("a.fda")), expected) << row.heldMs;
  }
}

TEST(Win32Outputs, AProgramThatHoldsTheTemporaryFileCannotBlockItsRename) {
  Outputs outputs;
  writeFile(outputs.folder.file("a.fda"), {9});
  std::unique_ptr<OutputFile> output = outputs.write({1, 2});
  std::string temporary;
  // The temporary name is not known in advance, so it is taken as the entry with the prefix.
  for (const std::string& name : namesIn(outputs.folder.path)) {
    if (name.starts_with(".quennix-")) temporary = name;
  }
  ASSERT_FALSE(temporary.empty());
  // The output holds delete access: a scanner or an indexer can open it
  // only if it shares deleting, and then it cannot keep it from its name.
  HANDLE refused = ::CreateFileW(outputs.folder.file(temporary).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE holder =
      ::CreateFileW(outputs.folder.file(temporary).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // finish renames over a.fda while the holder still has the temporary file open.
  EXPECT_EQ(outputs.finish(*output), FinishOutcome::named);
  ::CloseHandle(holder);
  EXPECT_EQ(namesIn(outputs.folder.path), std::vector<std::string>{"a.fda"});
  EXPECT_EQ(readFile(outputs.folder.file("a.fda")), (Bytes{1, 2}));
}

TEST(Win32Outputs, AWriteThatFailsIsReported) {
  Folder folder;
  writeFile(folder.file("read-only handle"), {1});
  // A handle opened for reading only, so any write through it fails.
  HANDLE handle = ::CreateFileW(folder.file("read-only handle").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  OutputSystem& system = outputSystem();
  NewFile file;
  // NewFile keeps its handle as an integer, so the raw Windows handle is cast to fit.
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  const std::uint8_t bytes[] = {1, 2};
  // write takes two pieces of one byte each, and it must return false. Closing the handle
  // afterwards still succeeds.
  EXPECT_FALSE(system.write(file, bytes, 1, bytes + 1, 1));
  EXPECT_TRUE(system.close(file));
}

}  // namespace
}  // namespace quennix::win32
