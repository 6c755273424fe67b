#include "input/read_ahead.h"

#include <gtest/gtest.h>

#include <numeric>

#include "platform/memory/memory_platform.h"

namespace quennix {
namespace {

using memory::Bytes;

// The input behind, counting the reads that reach it.
class CountedSource : public ByteSource {
 public:
  explicit CountedSource(Bytes bytes, std::uint64_t failsFrom = memory::kNeverFails) : inner_(bytes, failsFrom) {}
  std::uint64_t size() const override { return inner_.size(); }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    ++reads;
    return inner_.readAt(offset, into, count);
  }
  int reads = 0;

 private:
  memory::MemoryByteSource inner_;
};

Bytes counting(std::size_t size) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

struct Read {
  std::uint64_t offset;
  std::size_t count;
};

TEST(ReadAhead, AnswersFromTheKeptBytesWhatLiesWithinThemAndDeliversWhatTheInputWould) {
  constexpr std::uint64_t kAll = memory::kNeverFails;
  const struct {
    std::size_t size;
    std::uint64_t failsFrom;  // the first byte that cannot be read
    std::size_t keep;
    Read first, second;
    int reads;  // reaching the input
    // clang-format off
  } rows[] = {
      // a small file is read once for what lies within it
      {4096,   kAll,  65536, {0, 4096},  {74, 4022},     1},
      {3000,   kAll,  65536, {0, 12},    {74, 2926},     1},
      // and from the file for what reaches past it: it may have grown
      {3000,   kAll,  65536, {0, 4096},  {74, 5000},     3},
      {3000,   kAll,  65536, {0, 12},    {3000, 10},     2},
      {0,      kAll,  65536, {0, 4096},  {0, 10},        3},
      // a larger one: the kept part from them, the rest from the file
      {100000, kAll,  65536, {0, 4096},  {74, 60000},    1},
      {100000, kAll,  65536, {0, 4096},  {74, 99926},    2},
      {100000, kAll,  65536, {65530, 6}, {65530, 7},     2},
      {100000, kAll,  65536, {0, 4096},  {200000, 10},   2},
      {10,     kAll,  4,     {0, 4},     {2, 2},         1},
      {10,     kAll,  4,     {0, 4},     {2, 3},         2},
      // a read error: the bytes before it are kept, and it shows again
      {4096,   100,   65536, {0, 12},    {74, 4022},     2},
      {4096,   0,     65536, {0, 12},    {74, 10},       3},
      {100000, 70000, 65536, {0, 4096},  {74, 99926},    2},
      // clang-format on
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "size " << row.size << ", failing from " << row.failsFrom << ", keep "
                                    << row.keep << ", second read " << row.second.offset << "+" << row.second.count);
    Bytes file = counting(row.size);
    memory::MemoryByteSource plain(file, row.failsFrom);
    CountedSource input(file, row.failsFrom);
    ReadAhead ahead(input, row.keep);
    for (Read read : {row.first, row.second}) {
      Bytes got(read.count, 0xEE), expected(read.count, 0xEE);
      ReadResult result = ahead.readAt(read.offset, got.data(), read.count);
      ReadResult wanted = plain.readAt(read.offset, expected.data(), read.count);
      EXPECT_EQ(result.count, wanted.count);
      EXPECT_EQ(result.failed, wanted.failed);
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(input.reads, row.reads);
    EXPECT_EQ(ahead.size(), row.size);
  }
}

TEST(ReadAhead, AFileThatGrewSinceItWasOpenedGivesItsNewBytes) {
  // Opened at 3,000 bytes, 5,000 by the time the sound bytes are read.
  class Grown : public CountedSource {
   public:
    using CountedSource::CountedSource;
    std::uint64_t size() const override { return 3000; }
  } input(counting(5000));
  const Bytes grown = counting(5000);
  ReadAhead ahead(input, kReadAhead);
  Bytes header(12), sound(4926);
  EXPECT_EQ(ahead.readAt(0, header.data(), header.size()).count, 12u);
  ReadResult read = ahead.readAt(74, sound.data(), sound.size());
  EXPECT_EQ(read.count, 4926u);
  EXPECT_FALSE(read.failed);
  EXPECT_EQ(sound, Bytes(grown.begin() + 74, grown.end()));
}

TEST(ReadAhead, AReadErrorIsNeverHiddenByTheKeptBytes) {
  // Unreadable from byte 100 of 4096: the first read fails after 100
  // bytes, which answer the header; a read that reaches byte 100 fails
  // again, on the input itself.
  CountedSource input(counting(4096), 100);
  ReadAhead ahead(input, kReadAhead);
  std::uint8_t bytes[4096];
  EXPECT_FALSE(ahead.readAt(0, bytes, 12).failed);
  EXPECT_TRUE(ahead.readAt(74, bytes, 4022).failed);
  EXPECT_EQ(input.reads, 2);
}

}  // namespace
}  // namespace quennix
