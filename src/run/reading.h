// FDA files read back: -t checks each listed file as a whole FDA file and
// reads it to its last byte, -l shows a table of their figures. Neither
// writes anything.
//
// -t: "[i/n] name " and, for a whole head, the summary of its stored
// figures (the kHz figure from the stored whole-number rate); the sound is
// read in pieces of at most 1 MiB; the line ends with ok, "Damaged file."
// (not whole, or shorter than it says when read), "Unknown file format."
// (no container magic), "Error open file." or "Error read file.".
// -l: one row per file: channels, sample size, rate, seconds, sound bytes,
// the date text and login name of its burn information, and the name
// last, in columns of fixed widths (a long value pushes the rest of its own
// row); for a file that is not whole, its -t ending in place of the figures.
// Its head alone is checked. The header row comes first, the total row last.
//   "  2   16   44100      1.0     176400  March 5, 2024, 12:07:09 AM   tester   a.fda"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listing/file_list.h"
#include "outcome/outcome.h"
#include "run/conversion.h"

namespace quennix {

// Reads listed files back: -t's check, and -l's row.
Outcome testFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line);
Outcome listFile(const FileList& list, std::size_t index, const Run& run, WorkerState& worker, EntryLine& line);

// The length of a sound in tenths of a second: its bytes over channels x
// bytes per sample (sampleSize bits, rounded up to whole bytes) x rate, to
// the nearest tenth, a half up; none where one of those is 0.
//   176400 bytes, 2 channels, 16 bits, 44100 Hz -> 10 (1.0 s)
//   1 byte, 1 channel, 8 bits, 20 Hz -> 1 (0.05 s, a half: up)
std::optional<std::uint64_t> soundTenths(std::uint32_t soundBytes, std::uint32_t channels, std::uint32_t sampleSize,
                                         std::uint32_t sampleRate);

// What -l adds up, each listed file's in its own place.
struct ListFigures {
  bool whole = false;
  std::optional<std::uint64_t> tenths;
  std::uint32_t soundBytes = 0;
};

// -l's first row and its last: "N files", the seconds and the bytes of the
// whole files.
std::string listHeader();
std::string listTotal(const std::vector<ListFigures>& figures, char decimalSeparator);

}  // namespace quennix
