/*
 * Keeps an entry's existing output only when it is not the input itself, is no older than the
 * input and is not yet named by this run, and its FDA head reads whole with the same stream
 * information and sound length; a kept output is then recorded as named.
 */
#include "run/up_to_date.h"

#include <memory>

#include "fda/fda_reader.h"
#include "input/read_ahead.h"

namespace quennix {

bool outputUpToDate(const ListedFile& entry, const InputFile& input, const FdaInfo& info, std::uint32_t soundBytes,
                    RunOutputs& outputs) {
  OutputPath path = outputs.pathOf(entry);
  std::unique_ptr<InputFile> output = outputs.files().openFileItself(path.whole());
  if (!output || output->identity() == input.identity() || output->modified() < input.modified()) return false;
  if (outputs.namedByRun(path, output->identity())) return false;
  ReadAhead head(*output, kHeadReadAhead);  // the head in one read
  FdaReading reading = readFdaHead(head);
  if (reading.verdict != FdaVerdict::whole || !(reading.head.info == info) ||
      reading.head.soundByteCount != soundBytes) {
    return false;
  }
  outputs.recordNamed(path, output->identity());
  return true;
}

}  // namespace quennix
