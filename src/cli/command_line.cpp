/*
 * Splits a raw command line into tokens by the quoting rules in its header. The program's
 * arguments come from the system's ready list when there is one, else from that split.
 */
#include "cli/command_line.h"

namespace quennix {
namespace {

bool separates(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

}  // namespace

std::vector<std::string> commandLineTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && separates(line[i])) ++i;
    // A NUL byte ends the line even when the view runs past it.
    if (i >= line.size() || line[i] == '\0') return tokens;
    std::string token;
    bool quoted = false;
    // A quote only flips the flag, so while quoted a separator is copied into the token instead of
    // ending it.
    for (; i < line.size() && line[i] != '\0' && (quoted || !separates(line[i])); ++i) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        token += line[i];
      }
    }
    tokens.push_back(std::move(token));
  }
}

std::vector<std::string> programArguments(const SystemCommandLine& commandLine) {
  if (!commandLine.wholeLine) return commandLine.arguments;
  std::vector<std::string> tokens = commandLineTokens(*commandLine.wholeLine);
  if (tokens.empty()) return {};
  // The first token is the program's name and is dropped.
  return std::vector<std::string>(tokens.begin() + 1, tokens.end());
}

}  // namespace quennix
