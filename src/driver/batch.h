// The batch: the command line, the list of files it finds, and the
// conversion of each entry with its console line.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/entry_outcome.h"
#include "driver/file_list.h"
#include "driver/output_path.h"
#include "numeric/extended80.h"
#include "platform/platform.h"
#include "text/locale_settings.h"

namespace quennix {

inline constexpr std::string_view kBanner = "Quennix v1.0 by Velmor [velmor@example.org]";
inline constexpr std::string_view kUsage = "Usage: quennix.exe [filename.aifc or filemask]";
inline constexpr std::string_view kPressAnyKey = "Press any key to close this window.";

// What -h and --help print after the usage line, one console line each.
inline constexpr std::string_view kHelp[] = {
    "",
    "quennix [OPTION]... MASK...",
    "Converts each AIFF-C sound file that the names, masks or folders find into",
    "an FDA sound file: song.aifc gives song.fda. In a mask, * stands for any",
    "run of characters and ? for one, in the last part of the path; on Linux",
    "quote it ('*.aifc') to let quennix search. A folder stands for every file",
    "in it. Each file is converted once.",
    "",
    "  -r, --recursive       look in every folder below each mask's folder too;",
    "                        a folder stands for every file below it",
    "  -o, --output-dir DIR  write the outputs under DIR",
    "  -b, --beside          write each output into its input's folder",
    "  -h, --help            show this help",
    "      --version         show the version line only",
    "  --                    what follows is a mask, even when it starts with -",
    "",
    "Outputs go into the current directory, or under DIR with -o; with -r the",
    "folders below the mask's folder are made there as needed (sounds/sfx/a.aifc",
    "found by -r sounds gives sfx/a.fda). With -b each goes beside its input.",
    "An existing output is replaced only when the new one is whole.",
    "",
    "Each file's line ends with:",
    "  done                      the FDA file is complete",
    "  Error open file.          the input cannot be opened, or is no regular file",
    "  Unknown file format.      no AIFF-C file, or a damaged one; no output",
    "  Unsupported sample rate.  a rate the FDA file cannot hold; no output",
    "  Error create file.        the output cannot take its name (a folder, the",
    "                            input itself, a read-only file, or a file this",
    "                            run reads or wrote), or its folder cannot be",
    "                            made; the name keeps what it held",
    "  Error read file.          reading the input failed; no output",
    "  Error write file.         writing the output failed; the name keeps what",
    "                            it held",
    "A folder that -r cannot read gets a line of its own: its path and",
    "\"Error read folder.\"",
    "",
    "Exit status: 0 when the run reaches its end, 1 when memory runs out, 2 for",
    "a mistake in the options.",
    "More: man quennix (on Windows: quennix.txt beside quennix.exe)",
};

// A name as the progress prefix shows it: control bytes (0x00 to 0x1F and
// 0x7F) become "?", so that no name can end a console line or drive the
// terminal; every other byte is kept. "a\r\nb" -> "a??b".
std::string displayName(std::string_view consoleName);

// Whether Explorer started the program (a double click, a drop, Send To):
// it is the only program on its console, and its standard input and
// standard output are both that console. A program started from cmd shares
// the console with cmd; one whose output goes to a file or a pipe has no
// console for it.
bool startedFromExplorer(const ConsoleFacts& console);

// An entry of a folder as the file system compares names: the folder's
// identity (none where it cannot be had) and the name's key.
struct EntryKey {
  std::optional<FileIdentity> folder;
  std::string name;
  friend auto operator<=>(const EntryKey&, const EntryKey&) = default;
};

// The summary text of the last header read, for the next input of the same
// figures (a folder of files of one format).
struct SummaryMemo {
  std::uint16_t leadWord = 0;
  std::uint16_t channels = 0;
  Extended80 sampleRate;
  std::string text;  // empty until a summary is known
};

// One run of the batch.
struct Run {
  Platform& platform;
  Console console;
  LocaleSettings locale;
  Placement placement = {};
  std::set<FileIdentity> inputs = {};                     // the files of the list
  std::map<EntryKey, FileIdentity> finishedOutputs = {};  // each output this run named, by where it stands
  std::map<std::string, FileIdentity> folders = {};       // output folders found, by path
  SummaryMemo lastSummary = {};
};

// Converts entry `index` of `list`: prints "[i/n] name " and, once the
// header is read, the summary; the caller ends the line with the outcome's
// ending. The output (output_path.h) is written by the output module
// (platform/output_file.h) and takes its own name only when whole (done);
// on every other outcome nothing of it stays, nor a folder made for it.
// createFailed refuses an output name where there is a folder, something
// that cannot be looked at, the input itself (also through a link), a file
// no one may write or this user may not, the very file that this run put
// there under that name, or an AIFF-C file of the list (one that cannot be
// read counts as one); anything else there is replaced. It also ends an
// entry whose output folder cannot be made.
EntryOutcome convertFile(const FileList& list, std::size_t index, Run& run);

// The whole run over the arguments after the program's name, on `platform`
// (options: driver/options.h); gives the exit status: 0, 1 after memory
// exhaustion, 2 after a mistake in the options. Started from Explorer, the
// outputs go beside their inputs unless -o is given, a folder stands for
// its whole tree, and the window waits for a key at the end.
int runQuennix(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace quennix
