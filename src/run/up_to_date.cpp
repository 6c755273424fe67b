#include "run/up_to_date.h"

#include <memory>

#include "fda/fda_reader.h"

namespace quennix {

bool outputUpToDate(const ListedFile& entry, const InputFile& input, const FdaInfo& info, std::uint32_t soundBytes,
                    RunOutputs& outputs) {
  OutputPath path = outputs.pathOf(entry);
  std::string whole = path.whole();
  NameFacts standing = outputs.files().outputNameFacts(whole);
  if (standing.kind != EntryKind::file || standing.identity == input.identity()) return false;
  if (standing.modified < input.modified()) return false;
  if (outputs.namedByRun(path, standing.identity)) return false;
  std::unique_ptr<InputFile> output = outputs.files().openInput(whole);
  if (!output || output->identity() != standing.identity) return false;  // replaced meanwhile
  FdaReading reading = readFdaHead(*output);
  if (reading.verdict != FdaVerdict::whole || !(reading.head.info == info) ||
      reading.head.soundByteCount != soundBytes) {
    return false;
  }
  outputs.recordNamed(path, standing.identity);
  return true;
}

}  // namespace quennix
