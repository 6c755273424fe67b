/*
 * Turns the argument list into Options or a single mistake line. parseCommandLine walks the
 * arguments once, putting each one among the masks or handing it to the long or short option
 * taker. A taker may move the shared index `i` past a folder argument. Each argument is judged on
 * its own, so masks and options may be mixed until "--". The first rejected option ends parsing
 * with empty Options, and the -o/-b clash is checked only after every argument has been taken.
 */
#include "driver/options.h"

#include <string_view>

namespace quennix {
namespace {

std::string unknown(std::string_view option) { return "Unknown option \"" + std::string(option) + "\"."; }

constexpr std::string_view kNeedsFolder = "Option -o needs a folder.";

// The -o folder in the argument after `arguments[i]`, moving `i` onto it;
// false with `mistake` set when there is none.
bool takeNextFolder(const std::vector<std::string>& arguments, std::size_t& i, Options& options, std::string& mistake) {
  // An empty next argument counts as no folder, even though the main loop would skip it otherwise:
  // "-o" followed by "" gives the needs-a-folder mistake.
  if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
    mistake = kNeedsFolder;
    return false;
  }
  // Pre-incrementing `i` makes the caller's loop step past the folder, so the folder is never read
  // as a mask.
  options.outputFolder = arguments[++i];
  return true;
}

// Takes the option at `arguments[i]`; moves `i` past what it used. False
// with `mistake` set when it is none of ours.
bool takeLongOption(const std::vector<std::string>& arguments, std::size_t& i, Options& options, std::string& mistake) {
  std::string_view option = arguments[i];
  constexpr std::string_view kOutputEquals = "--output-dir=";
  if (option == "--recursive") {
    options.recursive = true;
  } else if (option == "--beside") {
    options.beside = true;
  } else if (option == "--help") {
    options.help = true;
  } else if (option == "--version") {
    options.version = true;
  } else if (option == "--output-dir") {
    return takeNextFolder(arguments, i, options, mistake);
  } else if (option.starts_with(kOutputEquals)) {
    // "--output-dir=" alone is refused; "--output-dir=out" drops the 13 prefix characters and
    // yields "out".
    if (option.size() == kOutputEquals.size()) {
      mistake = kNeedsFolder;
      return false;
    }
    options.outputFolder = std::string(option.substr(kOutputEquals.size()));
  } else {
    mistake = unknown(option);
    return false;
  }
  return true;
}

bool takeShortOptions(const std::vector<std::string>& arguments, std::size_t& i, Options& options,
                      std::string& mistake) {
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
      case 'o':
        // -o uses up the rest of the bundle: "-roout" sets recursive and the folder "out", while
        // "-ro" takes the next argument as the folder.
        if (k + 1 == letters.size()) return takeNextFolder(arguments, i, options, mistake);
        options.outputFolder = std::string(letters.substr(k + 1));
        return true;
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
    if (argument.empty()) continue;
    if (!onlyMasks && argument == "--") {
      onlyMasks = true;
      continue;
    }
    if (onlyMasks || argument[0] != '-' || argument == "-") {
      options.masks.push_back(argument);
      continue;
    }
    std::string mistake;
    bool taken = argument.starts_with("--") ? takeLongOption(arguments, i, options, mistake)
                                            : takeShortOptions(arguments, i, options, mistake);
    // Returns fresh Options, so no partly parsed option is passed back along with the mistake.
    if (!taken) return ParsedCommandLine{Options{}, mistake};
  }
  if (options.outputFolder && options.beside) {
    return ParsedCommandLine{Options{}, std::string("Options -o and -b exclude each other.")};
  }
  return parsed;
}

}  // namespace quennix
