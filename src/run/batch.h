// The batch: the command line (cli/options.h), the list of files it
// finds (listing/file_list.h), and the conversion of each entry with its
// console line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quennix {

// Whether Explorer started the program (a double click, a drop, Send To):
// it is the only program on its console, and its standard input and
// standard output are both that console. A program started from cmd shares
// the console with cmd; one whose output goes to a file or a pipe has no
// console for it.
bool startedFromExplorer(const ConsoleFacts& console);

// The whole run over the arguments after the program's name, on `platform`;
// gives the exit status: 0, 1 after memory exhaustion, 2 after a mistake in
// the options; with --strict 0 only when at least one file was listed, every
// line ends with done and no folder line was printed, else 1 (2 stays 2).
// With one worker each entry's line is begun ("[i/n] name ") before its
// input is opened; once the header is read the summary follows, and the
// line ends with the entry's outcome (run/entry_outcome.h). With -j
// several workers convert at once (run/workers.h), their sound blocks
// within half of the physical memory (run/sound_budget.h). The output is
// made by output/delivery.h. Started from Explorer, the outputs go beside
// their inputs unless -o is given, a folder stands for its whole tree, and
// the window waits for a key at the end.
int runQuennix(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace quennix
