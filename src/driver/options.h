// The command line: the options before the masks.
//
// The leading arguments that start with "-" are options; everything after
// the first one that does not, or after "--" (which is dropped), is a mask.
// Empty arguments are no arguments, and a lone "-" is a mask. Short options
// may be bundled ("-rb"), and -o takes its folder joined ("-oDIR") or as
// the next argument, whatever it starts with; a later -o replaces an
// earlier one.
//   -r, --recursive                  walk the folders below each mask's folder
//   -o DIR, --output-dir[=]DIR       the outputs go under DIR
//   -b, --beside                     each output beside its input
//   -h, --help; --version
// A mistake is reported by the first one found, as the line the console
// shows:
//   -x              -> Unknown option "-x".
//   --colour        -> Unknown option "--colour".
//   -o (last), -o "", --output-dir= -> Option -o needs a folder.
//   -o out -b       -> Options -o and -b exclude each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quennix {

struct Options {
  bool recursive = false;
  std::optional<std::string> outputFolder;
  bool beside = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> masks;
};

struct ParsedCommandLine {
  Options options;
  std::optional<std::string> mistake;  // the line that reports it; no options then
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quennix
