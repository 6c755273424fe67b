/*
 * Turns the program's arguments into Options, or into the console line for the first mistake
 * found. parseCommandLine walks the arguments once. Masks go straight to the list, and each option
 * goes to takeLongOption or takeShortOptions. Options that take a value move the shared index onto
 * it, so the main loop's increment skips it. takeMode gathers the reading options (-t, -l), and
 * their clashes with other options are checked only after every argument is read. Any mistake is
 * returned beside default Options, not the ones read so far.
 */
#include "cli/options.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace quennix {
namespace {

// The option is quoted as passed in; for a bundle, takeShortOptions passes only the bad letter, so
// "-rz" reports "-z".
std::string unknown(std::string_view option) { return "Unknown option \"" + std::string(option) + "\"."; }

constexpr std::string_view kNeedsFolder = "Option -o needs a folder.";
constexpr std::string_view kNeedsNumber = "Option -j needs a number.";
constexpr std::string_view kNeedsFile = "Option --log needs a file.";

// A number of workers: decimal digits only; a number past any use is
// taken as the largest.
std::optional<unsigned> workerCount(std::string_view digits) {
  // Empty text or any non-digit ("", "-1", "4x", "+4") is no number, so -j reports its mistake
  // instead of taking a default.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  unsigned count = 0;
  for (char digit : digits) {
    // Past kMaxWorkers / 10 (25) another digit could overflow, so the count sticks at kMaxWorkers
    // + 1: "300" goes 3, 30, 257. Nothing above 25 * 10 + 9 = 259 is ever formed.
    count = count > kMaxWorkers / 10 ? kMaxWorkers + 1 : count * 10 + static_cast<unsigned>(digit - '0');
  }
  // "300" and "257" both give 256; "0" stays 0, one worker per processor.
  return std::min(count, kMaxWorkers);
}

bool takeWorkers(std::string_view digits, Options& options, std::string& mistake) {
  std::optional<unsigned> count = workerCount(digits);
  if (!count) {
    mistake = kNeedsNumber;
    return false;
  }
  // A later -j replaces an earlier one.
  options.workers = *count;
  return true;
}

// The -j number in the argument after `arguments[i]`, moving `i` onto it.
bool takeNextWorkers(const std::vector<std::string>& arguments, std::size_t& i, Options& options,
                     std::string& mistake) {
  // -j as the last argument. An empty next argument is left to workerCount, which refuses it.
  if (i + 1 == arguments.size()) {
    mistake = kNeedsNumber;
    return false;
  }
  // The index now stands on the number, so the main loop's increment moves past it.
  return takeWorkers(arguments[++i], options, mistake);
}

// The value in the argument after `arguments[i]` (-o's folder, --log's
// file), whatever it starts with, moving `i` onto it; false with `mistake`
// set to `missing` when there is none.
bool takeNext(const std::vector<std::string>& arguments, std::size_t& i, std::string_view missing,
              std::optional<std::string>& into, std::string& mistake) {
  // The value may start with "-" ("-o -b" names a folder "-b"), but an empty argument counts as
  // none.
  if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
    mistake = missing;
    return false;
  }
  // A repeated -o or --log replaces the earlier value.
  into = arguments[++i];
  return true;
}

// A reading option; the first one given is the run's mode, and a second
// one of the other kind is a mistake found at the end.
void takeMode(Mode mode, Options& options) {
  // Mode::convert here means no reading option yet. Repeating the first reading option changes
  // nothing, and otherMode only ever holds the other kind.
  if (options.mode == Mode::convert) {
    options.mode = mode;
  } else if (options.mode != mode) {
    options.otherMode = mode;
  }
}

// The short name of a reading option.
std::string_view shortName(Mode mode) { return mode == Mode::test ? "-t" : "-l"; }

std::string excluded(std::string_view first, std::string_view second) {
  return "Options " + std::string(first) + " and " + std::string(second) + " exclude each other.";
}

// A value joined to its option by "=": `mistake` set to `missing` where
// there is none.
bool takeJoined(std::string_view value, std::string_view missing, std::optional<std::string>& into,
                std::string& mistake) {
  // "--log=" and "--output-dir=" with nothing after "=" are mistakes, not an empty path.
  if (value.empty()) {
    mistake = missing;
    return false;
  }
  into = std::string(value);
  return true;
}

// Takes the option at `arguments[i]`; moves `i` past what it used. False
// with `mistake` set when it is none of ours.
bool takeLongOption(const std::vector<std::string>& arguments, std::size_t& i, Options& options, std::string& mistake) {
  std::string_view option = arguments[i];
  constexpr std::string_view kOutputEquals = "--output-dir=";
  constexpr std::string_view kJobsEquals = "--jobs=";
  constexpr std::string_view kLogEquals = "--log=";
  // Flag options only set fields, so repeating one does no harm; of --progress and --no-progress
  // the later one wins.
  if (option == "--recursive") {
    options.recursive = true;
  } else if (option == "--beside") {
    options.beside = true;
  } else if (option == "--help") {
    options.help = true;
  } else if (option == "--version") {
    options.version = true;
  } else if (option == "--update") {
    options.update = true;
  } else if (option == "--dry-run") {
    options.dryRun = true;
  } else if (option == "--strict") {
    options.strict = true;
  } else if (option == "--progress") {
    options.progress = true;
  } else if (option == "--no-progress") {
    options.progress = false;
  } else if (option == "--test") {
    takeMode(Mode::test, options);
  } else if (option == "--list") {
    takeMode(Mode::list, options);
  } else if (option == "--jobs") {
    return takeNextWorkers(arguments, i, options, mistake);
  } else if (option.starts_with(kJobsEquals)) {
    return takeWorkers(option.substr(kJobsEquals.size()), options, mistake);
  } else if (option == "--log") {
    return takeNext(arguments, i, kNeedsFile, options.logFile, mistake);
  } else if (option.starts_with(kLogEquals)) {
    return takeJoined(option.substr(kLogEquals.size()), kNeedsFile, options.logFile, mistake);
  } else if (option == "--output-dir") {
    return takeNext(arguments, i, kNeedsFolder, options.outputFolder, mistake);
  } else if (option.starts_with(kOutputEquals)) {
    return takeJoined(option.substr(kOutputEquals.size()), kNeedsFolder, options.outputFolder, mistake);
  } else {
    mistake = unknown(option);
    return false;
  }
  return true;
}

bool takeShortOptions(const std::vector<std::string>& arguments, std::size_t& i, Options& options,
                      std::string& mistake) {
  // Here the argument is at least two characters, starts with "-" and not "--", so letters is
  // never empty; each letter is one option, as in "-rb".
  std::string_view letters = std::string_view(arguments[i]).substr(1);
  for (std::size_t k = 0; k < letters.size(); ++k) {
    switch (letters[k]) {
      case 'r':
        options.recursive = true;
        break;
      case 'b':
        options.beside = true;
        break;
      case 'h':
        options.help = true;
        break;
      case 'u':
        options.update = true;
        break;
      case 'n':
        options.dryRun = true;
        break;
      case 't':
        takeMode(Mode::test, options);
        break;
      case 'l':
        takeMode(Mode::list, options);
        break;
      case 'o':
        // -o and -j end the bundle. They take its rest as their value ("-rofoo" sets -r and the
        // folder "foo"), or the next argument when they are its last letter.
        if (k + 1 == letters.size()) return takeNext(arguments, i, kNeedsFolder, options.outputFolder, mistake);
        options.outputFolder = std::string(letters.substr(k + 1));
        return true;
      case 'j':
        if (k + 1 == letters.size()) return takeNextWorkers(arguments, i, options, mistake);
        return takeWorkers(letters.substr(k + 1), options, mistake);
      default:
        mistake = unknown(std::string("-") + letters[k]);
        return false;
    }
  }
  return true;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  Options& options = parsed.options;
  bool onlyMasks = false;  // after "--"
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Empty arguments are dropped even after "--", so they never become masks.
    if (argument.empty()) continue;
    if (!onlyMasks && argument == "--") {
      onlyMasks = true;
      continue;
    }
    // Masks keep their order. After "--" no option is read, and a second "--" is itself a mask.
    if (onlyMasks || argument[0] != '-' || argument == "-") {
      options.masks.push_back(argument);
      continue;
    }
    std::string mistake;
    bool taken = argument.starts_with("--") ? takeLongOption(arguments, i, options, mistake)
                                            : takeShortOptions(arguments, i, options, mistake);
    // The first mistake ends the walk; the options read so far are replaced by defaults.
    if (!taken) return ParsedCommandLine{Options{}, mistake};
  }
  // Clashes are checked only after all arguments are in, and the reading option's name always
  // comes first: "-u -t" gives "Options -t and -u exclude each other."
  if (options.mode != Mode::convert) {
    std::string_view reading = shortName(options.mode);
    // Of several clashes, a second reading option is reported first, then -o, -b, -u and -n in
    // that order.
    if (options.otherMode) return ParsedCommandLine{Options{}, excluded(reading, shortName(*options.otherMode))};
    if (options.outputFolder) return ParsedCommandLine{Options{}, excluded(reading, "-o")};
    if (options.beside) return ParsedCommandLine{Options{}, excluded(reading, "-b")};
    if (options.update) return ParsedCommandLine{Options{}, excluded(reading, "-u")};
    if (options.dryRun) return ParsedCommandLine{Options{}, excluded(reading, "-n")};
  }
  // Reached only when no reading option clashed, so -o with -b is reported even without -t or -l.
  if (options.outputFolder && options.beside) return ParsedCommandLine{Options{}, excluded("-o", "-b")};
  return parsed;
}

}  // namespace quennix
