// Feeds arbitrary bytes as an FDA file through the head reader and checks
// what its verdict promises: a whole head accounts for every byte of the
// file, a damaged one names its fault, and no read fails on bytes in memory.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fda/container.h"
#include "fda/fda_reader.h"
#include "platform/memory/memory_platform.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool beginsWithMagic(const std::uint8_t* data, std::size_t size) {
  static const quennix::ChunkyFileHeader kHeader = quennix::fdaFileHeader();
  if (size < 16) return false;
  std::uint8_t tail[4];
  for (std::size_t i = 0; i < 4; ++i) tail[i] = static_cast<std::uint8_t>(kHeader.magicTail >> (8 * i));
  return std::memcmp(data, kHeader.magic.data(), 12) == 0 && std::memcmp(data + 12, tail, 4) == 0;
}

void checkWhole(const quennix::FdaHead& head, std::size_t size) {
  const quennix::FileBurnInfo& burn = head.burnInfo;
  check(burn.toolLabel.size() == burn.toolLabelLength);
  check(burn.userName.size() == burn.userNameLength);
  check(burn.dateStamp.size() == burn.dateStampLength);
  check(head.soundOffset == quennix::fdaHeadSize(burn));
  check(head.soundOffset + head.soundByteCount == size);
  check(head.burnInfoChunk.name == quennix::kBurnInfoChunkName);
  check(head.burnInfoChunk.size == quennix::burnInfoChunkHeader(burn).size);
}

// Where the two header values and the four chunk values stand in a head
// with the texts of `burn`.
std::array<std::size_t, 6> shownValues(const quennix::FileBurnInfo& burn) {
  std::size_t folder = 73 + burn.toolLabel.size() + burn.userName.size() + burn.dateStamp.size();
  return {16, 20, 32, folder + 8, folder + 28, folder + 76};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quennix::memory::MemoryByteSource input(quennix::memory::Bytes(data, data + size));
  quennix::FdaReading reading = quennix::readFdaHead(input);
  check(reading.verdict != quennix::FdaVerdict::readFailed);
  check((reading.verdict == quennix::FdaVerdict::notFda) == !beginsWithMagic(data, size));
  check((reading.verdict == quennix::FdaVerdict::damaged) == !reading.damage.empty());
  if (reading.verdict != quennix::FdaVerdict::whole) {
    check(reading.head.soundOffset == 0 && reading.head.burnInfo.userName.empty());
    return 0;
  }
  checkWhole(reading.head, size);
  // The head of a whole file is what the writer lays out for its figures,
  // but for the values that are shown and not refused.
  const quennix::FdaHead& head = reading.head;
  quennix::ByteBuffer written = quennix::fdaHeadBytes(head.burnInfo, head.info, head.soundByteCount);
  check(written.size() == head.soundOffset);
  for (std::size_t at : shownValues(head.burnInfo)) std::memcpy(written.data() + at, data + at, 4);
  check(std::memcmp(written.data(), data, written.size()) == 0);
  return 0;
}
