#include "fda/fda_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace quennix {
namespace {

constexpr std::uint64_t kMagicSize = 16;
// Every byte of a head but its three texts: the file header, the four chunk
// headers with the burn information's name, the burn information's four
// fields, the stream information and the sound count.
constexpr std::uint64_t kFixedHeadSize = 165;
constexpr std::uint32_t kBurnInfoFieldsSize = 4 * 4;
constexpr std::uint32_t kFolderSizeBesidesSound = 2 * kChunkyChunkHeaderSize + kFdaInfoSize + kSoundByteCountSize;
constexpr std::string_view kCutHead = "the file is shorter than the container's head";

// What a chunk of the head must be, and how its damage reads.
struct ChunkRule {
  std::string_view kindAndId;  // "DATAFBIF"
  std::uint32_t nameLength;
  std::string_view name;         // "the burn-information chunk"
  std::string_view notThisKind;  // the damage when its kind or identifier differ
};

constexpr ChunkRule kBurnInfoRule{"DATAFBIF", static_cast<std::uint32_t>(kBurnInfoChunkName.size()),
                                  "the burn-information chunk", "the burn-information chunk is not DATA FBIF"};
constexpr ChunkRule kFolderRule{"FOLDFDA ", 0, "the folder chunk", "the folder chunk is not FOLD FDA"};
constexpr ChunkRule kInfoRule{"DATAINFO", 0, "the stream-information chunk",
                              "the stream-information chunk is not DATA INFO"};
constexpr ChunkRule kSoundRule{"DATADATA", 0, "the sound chunk", "the sound chunk is not DATA DATA"};

// The head as far as it has been read and judged. The bytes are the file's
// first ones; a read reaches no further than the least head size the text
// lengths read so far allow, so that no sound byte of a whole file is read.
struct HeadReading {
  explicit HeadReading(ByteSource& source) : input(source), fileSize(source.size()) {}
  ByteSource& input;
  std::uint64_t fileSize;
  std::uint64_t leastHeadSize = kFixedHeadSize;
  ByteBuffer bytes;
  std::uint64_t at = 0;  // where the next field begins
  bool failed = false;   // a read failed
  std::string damage;    // the first thing found wrong
};

// Makes the bytes before `end` present: reads from the end of those held to
// `end` or to the least head size, whichever is further, but not past the
// file's size. False when the file ends before `end` or a read fails.
bool reach(HeadReading& r, std::uint64_t end) {
  if (end <= r.bytes.size()) return true;
  if (r.failed || end > r.fileSize) return false;
  std::uint64_t target = std::min(std::max(end, r.leastHeadSize), r.fileSize);
  if (target > std::numeric_limits<std::size_t>::max()) return false;
  std::size_t start = r.bytes.size();
  auto count = static_cast<std::size_t>(target) - start;
  r.bytes.resize(static_cast<std::size_t>(target));
  ReadResult got = r.input.readAt(start, r.bytes.data() + start, count);
  r.failed = got.failed;
  r.bytes.resize(start + std::min(got.count, count));
  return !r.failed && end <= r.bytes.size();
}

bool fail(HeadReading& r, std::string damage) {
  r.damage = std::move(damage);
  return false;
}

// The `count` bytes at the cursor, which moves past them; null where they
// are not all there, with `cutDamage` as the damage unless a read failed.
const std::uint8_t* take(HeadReading& r, std::uint64_t count, std::string_view cutDamage) {
  if (!reach(r, r.at + count)) {
    if (!r.failed) fail(r, std::string(cutDamage));
    return nullptr;
  }
  const std::uint8_t* from = r.bytes.data() + static_cast<std::size_t>(r.at);
  r.at += count;
  return from;
}

std::uint32_t loadUint32LittleEndian(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

bool takeUint32(HeadReading& r, std::uint32_t& value) {
  const std::uint8_t* from = take(r, 4, kCutHead);
  if (from == nullptr) return false;
  value = loadUint32LittleEndian(from);
  return true;
}

// A text after its 32-bit length; the length is checked against what is
// left of the file before anything is held for the text.
bool takeText(HeadReading& r, std::uint32_t& length, std::string& text, std::string_view what) {
  if (!takeUint32(r, length)) return false;
  r.leastHeadSize += length;
  const std::uint8_t* from = take(r, length, std::string(what) + " runs past the end of the file");
  if (from == nullptr) return false;
  text.assign(reinterpret_cast<const char*>(from), length);
  return true;
}

// A chunk header up to its name, and the name, whose length the rule fixes.
bool takeChunkHeader(HeadReading& r, const ChunkRule& rule, ChunkHeader& header) {
  const std::uint8_t* code = take(r, 8, kCutHead);
  if (code == nullptr) return false;
  std::copy(code, code + 4, header.type.begin());
  std::copy(code + 4, code + 8, header.id.begin());
  if (std::memcmp(code, rule.kindAndId.data(), 8) != 0) return fail(r, std::string(rule.notThisKind));
  if (!takeUint32(r, header.chunkValue) || !takeUint32(r, header.size) || !takeUint32(r, header.nameLength)) {
    return false;
  }
  if (header.nameLength != rule.nameLength) {
    return fail(r, std::string(rule.name) + "'s name length (" + std::to_string(header.nameLength) + ") is not " +
                       std::to_string(rule.nameLength));
  }
  const std::uint8_t* name = take(r, header.nameLength, kCutHead);
  if (name == nullptr) return false;
  header.name.assign(reinterpret_cast<const char*>(name), header.nameLength);
  return true;
}

// The file header after its 16 bytes of magic; false and no damage for a
// file that does not begin with them.
bool takeFileHeader(HeadReading& r, ChunkyFileHeader& header) {
  if (!reach(r, kMagicSize)) return false;
  const std::uint8_t* magic = r.bytes.data();
  r.at = kMagicSize;
  std::copy(magic, magic + header.magic.size(), header.magic.begin());
  header.magicTail = loadUint32LittleEndian(magic + header.magic.size());
  if (std::string_view(header.magic.data(), header.magic.size()) != kChunkyMagic ||
      header.magicTail != kChunkyMagicTail) {
    return false;
  }
  return takeUint32(r, header.headerValue1) && takeUint32(r, header.headerValue2);
}

bool takeBurnInfo(HeadReading& r, ChunkHeader& chunk, FileBurnInfo& info) {
  if (!takeChunkHeader(r, kBurnInfoRule, chunk)) return false;
  if (chunk.name != kBurnInfoChunkName) return fail(r, "the burn-information chunk's name is not FileBurnInfo");
  bool read = takeText(r, info.toolLabelLength, info.toolLabel, "the tool label") && takeUint32(r, info.burnValue) &&
              takeText(r, info.userNameLength, info.userName, "the user name") &&
              takeText(r, info.dateStampLength, info.dateStamp, "the date stamp");
  if (!read) return false;
  std::uint32_t expected = kBurnInfoFieldsSize + info.toolLabelLength + info.userNameLength + info.dateStampLength;
  if (chunk.size != expected) {
    return fail(r, "the burn information's size (" + std::to_string(chunk.size) + ") is not 16 + its texts (" +
                       std::to_string(expected) + ")");
  }
  return true;
}

bool takeFdaInfo(HeadReading& r, FdaInfo& info) {
  ChunkHeader chunk;
  if (!takeChunkHeader(r, kInfoRule, chunk)) return false;
  if (chunk.size != kFdaInfoSize) {
    return fail(r, "the stream information's size (" + std::to_string(chunk.size) + ") is not 28");
  }
  const std::uint8_t* body = take(r, kFdaInfoSize, kCutHead);
  if (body == nullptr) return false;
  std::uint32_t* fields[] = {&info.channels,   &info.sampleSize, &info.leadWord,  &info.sampleRate,
                             &info.infoValue1, &info.infoValue2, &info.infoValue3};
  for (std::uint32_t* field : fields) {
    *field = loadUint32LittleEndian(body);
    body += 4;
  }
  return true;
}

// The folder with the stream information and the sound chunk's head; both
// sizes say the sound count again, modulo 2^32 as written.
bool takeFolder(HeadReading& r, FdaHead& head) {
  ChunkHeader folder;
  ChunkHeader sound;
  if (!takeChunkHeader(r, kFolderRule, folder) || !takeFdaInfo(r, head.info) ||
      !takeChunkHeader(r, kSoundRule, sound) || !takeUint32(r, head.soundByteCount)) {
    return false;
  }
  std::uint32_t folderSize = kFolderSizeBesidesSound + head.soundByteCount;
  if (folder.size != folderSize) {
    return fail(r, "the folder's size (" + std::to_string(folder.size) + ") is not 72 + the sound count (" +
                       std::to_string(folderSize) + ")");
  }
  std::uint32_t soundSize = kSoundByteCountSize + head.soundByteCount;
  if (sound.size != soundSize) {
    return fail(r, "the sound chunk's size (" + std::to_string(sound.size) + ") is not 4 + the sound count (" +
                       std::to_string(soundSize) + ")");
  }
  head.soundOffset = r.at;
  return true;
}

std::string byteCount(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The file's length against the sound count, once the head is read.
bool checkLength(HeadReading& r, const FdaHead& head) {
  std::uint64_t end = head.soundOffset + head.soundByteCount;
  if (r.fileSize < end) {
    return fail(r, "the sound data is " + byteCount(end - r.fileSize) + " shorter than its chunk says");
  }
  if (r.fileSize > end) return fail(r, byteCount(r.fileSize - end) + " after the last chunk");
  return true;
}

}  // namespace

FdaReading readFdaHead(ByteSource& input) {
  HeadReading r{input};
  FdaReading reading;
  if (r.fileSize < kMagicSize) return reading;
  FdaHead& head = reading.head;
  bool whole = takeFileHeader(r, head.header) && takeBurnInfo(r, head.burnInfoChunk, head.burnInfo) &&
               takeFolder(r, head) && checkLength(r, head);
  if (whole) {
    reading.verdict = FdaVerdict::whole;
    return reading;
  }
  reading.head = FdaHead{};
  if (r.failed) {
    reading.verdict = FdaVerdict::readFailed;
  } else if (!r.damage.empty()) {
    reading.verdict = FdaVerdict::damaged;
    reading.damage = std::move(r.damage);
  }
  return reading;
}

}  // namespace quennix
