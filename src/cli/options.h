// The command line: options and masks, and the help that tells them.
//
// An argument that starts with "-" is an option wherever it stands, before,
// between or after the masks, up to "--" (which is dropped); every other
// argument, a lone "-" and everything after "--" is a mask, in the order
// given. Empty arguments are no arguments. Short options
// may be bundled ("-rb"), and -o takes its folder joined ("-oDIR") or as
// the next argument, whatever it starts with; a later -o replaces an
// earlier one. --log takes its file the same way.
//   -r, --recursive                  walk the folders below each mask's folder
//   -o DIR, --output-dir[=]DIR       the outputs go under DIR
//   -b, --beside                     each output beside its input
//   -j N, -jN, --jobs[=]N            N workers; 0: one per processor
//   -u, --update                     convert only where the output is not up to date
//   -n, --dry-run                    tell what each file's conversion would do; write nothing
//   -t, --test                       check FDA files, write nothing
//   -l, --list                       a table of FDA files, write nothing
//   --strict                         the exit status tells whether all was done
//   --progress, --no-progress        a progress line on standard error, or none
//   --log FILE, --log=FILE           a record of the run in JSON Lines
//   -h, --help; --version
// A mistake is reported by the first one found, as the line the console
// shows:
//   -x              -> Unknown option "-x".
//   --colour        -> Unknown option "--colour".
//   -o (last), -o "", --output-dir= -> Option -o needs a folder.
//   -o out -b       -> Options -o and -b exclude each other.
//   -t -o out, -b -l, -l -t, -u -t -> Options -t and -o exclude each other.,
//                      Options -l and -b exclude each other.,
//                      Options -l and -t exclude each other.,
//                      Options -t and -u exclude each other. (a reading
//                      option first; of two, the one given first)
//   -j (last), -j x, -j -1, --jobs= -> Option -j needs a number.
//   --log (last), --log "", --log=  -> Option --log needs a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quennix {

inline constexpr std::string_view kUsage = "Usage: quennix.exe [filename.aifc or filemask]";

// What -h and --help print after the usage line, one console line each.
inline constexpr std::string_view kHelp[] = {
    "",
    "quennix [OPTION]... MASK...",
    "Converts each AIFF-C sound file that the names, masks or folders find into",
    "an FDA sound file: song.aifc gives song.fda. In a mask, * stands for any",
    "run of characters and ? for one, in the last part of the path; on Linux",
    "quote it ('*.aifc') to let quennix search. A folder stands for every file",
    "in it. Each file is converted once. Options may stand anywhere among the",
    "masks; every argument after -- is a mask, and so is a lone -.",
    "",
    "  -r, --recursive       look in every folder below each mask's folder too;",
    "                        a folder stands for every file below it",
    "  -o, --output-dir DIR  write the outputs under DIR",
    "  -b, --beside          write each output into its input's folder",
    "  -j, --jobs N          convert with N workers, 0 for one per processor, at",
    "                        most 256; lines and outputs are those of one worker",
    "  -u, --update          convert only the files whose output is not up to",
    "                        date: a whole FDA file no older than its input,",
    "                        with the figures and sound length it would get",
    "  -n, --dry-run         write, make and remove nothing; each line ends with",
    "                        what the run would do: would make PATH, would",
    "                        replace PATH, or the ending it would give",
    "  -t, --test            check that each file is a whole FDA file, reading",
    "                        every byte; write nothing; the status tells",
    "  -l, --list            a table of each FDA file's figures, its date and",
    "                        login name; write nothing; the status tells",
    "      --strict          exit status 1 unless every file listed is done",
    "      --progress        show a progress line on standard error whenever it",
    "                        is a terminal, also beside the console text there",
    "      --no-progress     no progress line; by default it shows when standard",
    "                        error is a terminal and standard output is not it",
    "      --log FILE        write a record of the run to FILE in JSON Lines: one",
    "                        line for the run, one for each folder that cannot",
    "                        be read and each file as its line shows, and a last",
    "                        one with the counts and the status",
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
    "  up to date                with -u: the output stands whole and up to date",
    "                            and is left as it is",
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
    "With -t a line ends with ok for a whole FDA file (its layout checked and",
    "every byte read; the sound carries no checksum), Damaged file. for an FDA",
    "file that is not whole, or Unknown file format. for any other file.",
    "A folder that cannot be read whole gets a line of its own before the count:",
    "its path and \"Error read folder.\"; the files read from it still count.",
    "On a terminal, standard error shows the progress line while files convert,",
    "then the summary: quennix: N files in T s: D done, U up to date, F failed.",
    "",
    "Exit status: 0 when the run reaches its end, 1 when memory runs out, 2 for",
    "a mistake in the options. With --strict: 0 only when files were found, every",
    "line ends with done (or up to date), no folder failed and every line could be",
    "written, else 1.",
    "With -t or -l the status is always so, with ok or a whole file for done.",
    "More: man quennix (on Windows: quennix.txt beside quennix.exe)",
};

// More workers than this are never started, whatever -j asks.
inline constexpr unsigned kMaxWorkers = 256;

// What a run does with the files it lists.
enum class Mode {
  convert,  // each AIFF-C file into an FDA file
  test,     // -t: each file checked as a whole FDA file, read to its last byte; nothing written
  list,     // -l: a table of each FDA file's figures and burn information; nothing written
};

struct Options {
  Mode mode = Mode::convert;      // the first reading option given
  std::optional<Mode> otherMode;  // a second reading option, of the other kind: a mistake
  bool recursive = false;
  unsigned workers = 1;  // -j; 0: one per processor
  bool strict = false;
  bool update = false;  // -u: a file whose output is up to date is left as it is
  bool dryRun = false;  // -n: nothing is written, made or removed; each line tells what would be
  std::optional<std::string> outputFolder;
  bool beside = false;
  bool help = false;
  bool version = false;
  std::optional<bool> progress;  // --progress: true, --no-progress: false, the later one; none: as the terminals stand
  std::optional<std::string> logFile;  // --log, the last one given
  std::vector<std::string> masks;
};

struct ParsedCommandLine {
  Options options;
  std::optional<std::string> mistake;  // the line that reports it; no options then
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quennix
