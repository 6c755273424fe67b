/*
 * Checks the FDA writer and its container helpers. The head bytes are compared with the fixtures'
 * full layout, the 32-bit sizes wrap the way the reader expects, and stored sample rates match the
 * shared rate table. writeWith drives writeFdaFile through an in-memory source, sink and sound
 * memory, with optional read failure, sink capacity and memory limit, and checks that every
 * sound-memory block is given back. The last tests cover the widening of stream fields and which
 * login names can be stored.
 */
#include "fda/fda_writer.h"

#include <gtest/gtest.h>

#include "aifc/big_endian.h"
#include "fda/container.h"
#include "fixtures.h"
#include "platform/login_name.h"
#include "platform/memory/memory_platform.h"

namespace quennix {
namespace {

using test::Bytes;
using test::expectedHead;
using test::hexBytes;

// Only the fields the FDA stream information is built from are set, with the rate fixed at 44100.
SourceInfo sourceWith(std::uint16_t channels, std::uint16_t sampleSize, std::uint16_t leadWord, std::uint32_t n) {
  SourceInfo info;
  info.common.channels = channels;
  info.common.sampleSize = sampleSize;
  info.common.sampleRate = extendedFromUnsigned(44100);
  info.soundHead.leadWord = leadWord;
  info.soundByteCount = n;
  return info;
}

TEST(FdaContainer, HeadBytesFollowTheWholeFileTable) {
  const struct {
    const char* user;
    const char* stamp;
    std::uint32_t n;
    // clang-format off
  } rows[] = {
      {"root", "March 05, 2024, 12:07:09 AM", 10},
      {"", "July 01, 2025, 12:00:00 PM", 0},  // no user name: FBIF size 26 + D
      {"a.very-long.login", "x", 0xFFFFFFFF},
  };
  // clang-format on
  for (const auto& row : rows) {
    FdaInfo info = *fdaInfoFor(sourceWith(0xFFFF, 16, 0x1234, row.n));
    // Little-endian: channels 0xFFFF zero-extended, sample size 16, lead word 0x1234, rate 44100
    // (0xAC44), and then the three info values.
    Bytes info28 = hexBytes("FF FF 00 00 10 00 00 00 34 12 00 00 44 AC 00 00 00 00 00 00 FF FF FF FF 00 00 00 00");
    Bytes head = fdaHeadBytes(fdaBurnInfo(row.user, row.stamp), info, row.n);
    EXPECT_EQ(head, expectedHead(row.user, row.stamp, row.n, info28)) << row.user;
    // 175 bytes of fixed fields and a 10-byte label, plus the user name and stamp bytes, with no
    // padding. For "root" and a 27-byte stamp, that is 206.
    EXPECT_EQ(head.size(), 175 + std::string(row.user).size() + std::string(row.stamp).size());
    EXPECT_EQ(fdaHeadSize(fdaBurnInfo(row.user, row.stamp)), head.size());
  }
}

TEST(FdaContainer, SizesWrapModulo2To32) {
  // 72 + n is then exactly 2^32, stored as 0, while 4 + n is 2^32 − 68.
  const std::uint32_t n = 0xFFFFFFFFu - 72 + 1;  // 2^32 - 72
  EXPECT_EQ(fdaFolderHeader(n).size, 0u);
  EXPECT_EQ(soundDataChunkHeader(n).size, 0xFFFFFFFFu - 68 + 1);
  EXPECT_EQ(fdaFolderHeader(0).size, 72u);
  EXPECT_EQ(soundDataChunkHeader(0).size, 4u);
  EXPECT_EQ(infoChunkHeader().size, 28u);
  FileBurnInfo burn = fdaBurnInfo("", "");
  burn.dateStampLength = 0xFFFFFFFF;  // only the size rule is under test here
  // 16 + a 10-byte label + an empty user name + 0xFFFFFFFF is 2^32 + 25, which wraps to 25.
  EXPECT_EQ(burnInfoChunkHeader(burn).size, 25u);
}

TEST(StoredSampleRate, RoundsAtFullPrecisionAndRefusesWhatTheFieldCannotHold) {
  for (const test::SampleRateRow& row : test::kSampleRateRows) {
    Bytes raw = row.bytes();
    EXPECT_EQ(storedSampleRate(extendedFromBigEndian(raw.data())), row.stored) << row.what;
  }
}

struct Written {
  Outcome outcome;
  Bytes bytes;
};

Written writeWith(const Bytes& input, std::uint32_t n, bool failsReads = false,
                  std::size_t capacity = std::numeric_limits<std::size_t>::max(),
                  std::size_t memoryLimit = std::numeric_limits<std::size_t>::max()) {
  // The sound offset is set to 10 below, so these bytes stand for the input's header. When reads
  // fail, they fail from the first sound byte.
  Bytes file = test::bytesOf("0123456789");  // ten bytes of header before the sound bytes
  test::append(file, input);
  memory::MemoryByteSource source(file, failsReads ? 10 : memory::kNeverFails);
  memory::MemoryByteSink sink(capacity);
  memory::MemorySoundMemory memory;
  memory.limit = memoryLimit;
  SourceInfo info = sourceWith(2, 16, 7, n);
  info.soundOffset = 10;
  Outcome outcome = writeFdaFile(source, info, *fdaInfoFor(info), fdaBurnInfo("user", "stamp"), sink, memory);
  // Checked on every outcome, including failed reads, full sinks and refused memory.
  EXPECT_EQ(memory.outstanding, 0) << "every block obtained is given back";
  return Written{outcome, sink.bytes};
}

TEST(WriteFdaFile, CopiesTheSoundBytesAndZeroFillsWhatIsMissing) {
  const struct {
    const char* what;
    Bytes input;
    std::uint32_t n;
    Bytes sound;
    // clang-format off
  } rows[] = {
      {"whole",          {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {"short input",    {1, 2, 3},    6, {1, 2, 3, 0, 0, 0}},
      {"empty input",    {},           3, {0, 0, 0}},
      {"no sound bytes", {9, 9},       0, {}},
  };
  // clang-format on
  for (const auto& row : rows) {
    Written written = writeWith(row.input, row.n);
    ASSERT_EQ(written.outcome, Outcome::done) << row.what;
    // The expected sound is padded with zeros up to n. When n is 0, the input's bytes are ignored.
    EXPECT_EQ(written.bytes, test::expectedFda("user", "stamp", test::infoBytes(2, 16, 7, 44100), row.sound))
        << row.what;
  }
}

TEST(WriteFdaFile, ReportsFailedReadsWritesAndMemory) {
  const std::size_t head = fdaHeadSize(fdaBurnInfo("user", "stamp"));
  EXPECT_EQ(writeWith({1, 2}, 2, true).outcome, Outcome::readFailed);
  // A capacity of head + 1 fits the head and one of the two sound bytes, so the failure falls in
  // the sound. Head + 2 fits everything.
  EXPECT_EQ(writeWith({1, 2}, 2, false, head - 1).outcome, Outcome::writeFailed) << "the head does not fit";
  EXPECT_EQ(writeWith({1, 2}, 2, false, head + 1).outcome, Outcome::writeFailed) << "the sound bytes do not";
  EXPECT_EQ(writeWith({1, 2}, 2, false, head + 2).outcome, Outcome::done);
  Written noMemory = writeWith({1, 2}, 2, false, std::numeric_limits<std::size_t>::max(), 1);
  EXPECT_EQ(noMemory.outcome, Outcome::outOfMemory);
  // A memory limit of 1 byte refuses the block, and the sink stays empty, so no partial head is
  // left behind.
  EXPECT_TRUE(noMemory.bytes.empty()) << "the block is had before anything is written";
}

TEST(FdaInfo, FieldsWidenToThirtyTwoBitsUnsigned) {
  // Fields of 0xFFFF become 65535, not 0xFFFFFFFF, so they are widened without sign extension.
  FdaInfo info = *fdaInfoFor(sourceWith(0xFFFF, 0xFFFF, 0xFFFF, 0));
  EXPECT_EQ(info.channels, 65535u);
  EXPECT_EQ(info.sampleSize, 65535u);
  EXPECT_EQ(info.leadWord, 65535u);
  EXPECT_EQ(info.infoValue2, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quennix

namespace quennix {
namespace {

TEST(LoginName, KeepsNamesThatFitTheBufferWithTheirNul) {
  const std::string longest(199, 'u');
  const std::string tooLong(200, 'u');
  // 199 bytes plus the NUL fill the 200-byte buffer. A 200-byte name, or none at all, is stored as
  // empty. Other bytes are kept exactly as they are.
  EXPECT_EQ(storableLoginName(longest), longest);
  EXPECT_EQ(storableLoginName(tooLong), "");
  EXPECT_EQ(storableLoginName(std::nullopt), "");
  EXPECT_EQ(storableLoginName("r\xC3\xB6ot"), "r\xC3\xB6ot") << "bytes as stored";
}

}  // namespace
}  // namespace quennix
