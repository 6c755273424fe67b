// quennix: converts AIFF-C sound files into FDA sound files.
#include "cli/command_line.h"
#include "platform/system.h"
#include "run/batch.h"

int main(int argc, char** argv) {
  quennix::Platform& platform = quennix::systemPlatform();
  return quennix::runQuennix(quennix::programArguments(quennix::systemCommandLine(argc, argv)), platform);
}
