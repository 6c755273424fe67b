// The FDA head reader: what the writer lays out reads back whole with its
// figures, every damaged file is named by its first fault, and no sound
// byte is ever read.
#include "fda/fda_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>

#include "aifc/source_header.h"
#include "fda/container.h"
#include "fda/fda_writer.h"
#include "fixtures.h"
#include "platform/memory/memory_platform.h"
#include "run/batch.h"

namespace quennix {

// The verdict by name in a failing row's message.
void PrintTo(FdaVerdict verdict, std::ostream* out) {
  // Indexed by the enumerator's value, so these names must stay in the enumerators' order.
  const char* names[] = {"whole", "notFda", "damaged", "readFailed"};
  *out << names[static_cast<int>(verdict)];
}

namespace {

using test::Bytes;

// The stamp most rows use; at 27 bytes, it is the D = 27 behind the offsets of the damaged rows.
const std::string kStamp = "March 05, 2024, 12:07:09 AM";

// An FDA file's head and then `soundBytes` bytes that must never be read:
// a read that reaches them fails. Notes how often it is read and how far.
class HeadOnlySource : public ByteSource {
 public:
  // size() counts the sound bytes too, so the reader's length checks see the file as complete even
  // though those bytes can never be read.
  HeadOnlySource(Bytes head, std::uint64_t soundBytes) : head_(std::move(head)), soundBytes_(soundBytes) {}
  std::uint64_t size() const override { return head_.size() + soundBytes_; }
  // `farthest` is recorded before the bounds check, so even an attempt to read a sound byte, which
  // then fails, shows up in the test's comparison against the head size.
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    ++reads;
    farthest = std::max(farthest, offset + count);
    if (offset + count > head_.size()) return ReadResult{0, true};
    std::memcpy(into, head_.data() + offset, count);
    return ReadResult{count, false};
  }
  int reads = 0;
  std::uint64_t farthest = 0;

 private:
  Bytes head_;
  std::uint64_t soundBytes_;
};

// Four-character codes compare as text, so a failing expectation prints letters rather than raw
// bytes.
std::string textOf(const FourCharCode& code) { return std::string(code.begin(), code.end()); }

// Every field of a head that reads back whole against the records it was
// written from.
void expectHeadOf(const FdaReading& got, const FileBurnInfo& burn, const FdaInfo& info, std::uint32_t n,
                  const std::string& what) {
  // ASSERT returns from this helper alone when the verdict is not whole. The field checks that
  // follow are then skipped, and the damage text is printed instead.
  ASSERT_EQ(got.verdict, FdaVerdict::whole) << what << ": " << got.damage;
  EXPECT_EQ(got.damage, "") << what;
  const FdaHead& head = got.head;
  ChunkyFileHeader header = fdaFileHeader();
  EXPECT_EQ(head.header.magic, header.magic) << what;
  EXPECT_EQ(head.header.magicTail, header.magicTail) << what;
  EXPECT_EQ(head.header.headerValue1, header.headerValue1) << what;
  EXPECT_EQ(head.header.headerValue2, header.headerValue2) << what;
  ChunkHeader chunk = burnInfoChunkHeader(burn);
  EXPECT_EQ(textOf(head.burnInfoChunk.type), textOf(chunk.type)) << what;
  EXPECT_EQ(textOf(head.burnInfoChunk.id), textOf(chunk.id)) << what;
  EXPECT_EQ(head.burnInfoChunk.chunkValue, chunk.chunkValue) << what;
  EXPECT_EQ(head.burnInfoChunk.size, chunk.size) << what;
  EXPECT_EQ(head.burnInfoChunk.nameLength, chunk.nameLength) << what;
  EXPECT_EQ(head.burnInfoChunk.name, chunk.name) << what;
  EXPECT_EQ(head.burnInfo.toolLabelLength, burn.toolLabelLength) << what;
  EXPECT_EQ(head.burnInfo.toolLabel, burn.toolLabel) << what;
  EXPECT_EQ(head.burnInfo.burnValue, burn.burnValue) << what;
  EXPECT_EQ(head.burnInfo.userNameLength, burn.userNameLength) << what;
  EXPECT_EQ(head.burnInfo.userName, burn.userName) << what;
  EXPECT_EQ(head.burnInfo.dateStampLength, burn.dateStampLength) << what;
  EXPECT_EQ(head.burnInfo.dateStamp, burn.dateStamp) << what;
  EXPECT_EQ(head.info.channels, info.channels) << what;
  EXPECT_EQ(head.info.sampleSize, info.sampleSize) << what;
  EXPECT_EQ(head.info.leadWord, info.leadWord) << what;
  EXPECT_EQ(head.info.sampleRate, info.sampleRate) << what;
  EXPECT_EQ(head.info.infoValue1, info.infoValue1) << what;
  EXPECT_EQ(head.info.infoValue2, info.infoValue2) << what;
  EXPECT_EQ(head.info.infoValue3, info.infoValue3) << what;
  EXPECT_EQ(head.soundByteCount, n) << what;
  // The sound begins right after the head, so its offset must equal the head size the writer
  // computes for the same burn information.
  EXPECT_EQ(head.soundOffset, fdaHeadSize(burn)) << what;
}

// Stream information that uses the writer's fixed values for the three info values, so only the
// four stream fields vary between rows.
FdaInfo streamInfo(std::uint32_t channels, std::uint32_t sampleSize, std::uint32_t leadWord, std::uint32_t rate) {
  return FdaInfo{channels, sampleSize, leadWord, rate, kInfoValue1, kInfoValue2, kInfoValue3};
}

// The burn information with another tool label: the label is shown, never
// refused, and its length counts like the other texts'.
FileBurnInfo labelled(const std::string& label, const std::string& user, const std::string& stamp) {
  // The label and its length are set together so the written head stays consistent;
  // fdaHeadSize(burn) then counts the new label too.
  FileBurnInfo burn = fdaBurnInfo(user, stamp);
  burn.toolLabel = label;
  burn.toolLabelLength = static_cast<std::uint32_t>(label.size());
  return burn;
}

TEST(ReadFdaHead, EveryHeadTheWriterLaysOutReadsBackWhole) {
  struct Row {
    const char* what;
    FileBurnInfo burn;
    FdaInfo info;
    std::uint32_t n;
  };
  // The longest user name the writer stores, used to push the head well past the reader's first
  // read.
  const std::string longest(kMaxLoginNameBytes, 'u');
  // Two channels, 16-bit samples, a lead word of 372 and a rate of 44100: the stream fields of
  // every usual row.
  const FdaInfo usual = streamInfo(2, 16, 372, 44100);
  // clang-format off
  const Row rows[] = {
      {"the usual head",                 fdaBurnInfo("tester", kStamp),           usual, 4},
      {"no sound bytes",                 fdaBurnInfo("tester", kStamp),           usual, 0},
      {"an empty user name",             fdaBurnInfo("", kStamp),                 usual, 10},
      {"empty texts",                    fdaBurnInfo("", ""),                     usual, 0},
      {"a 199-byte user name",           fdaBurnInfo(longest, kStamp),            usual, 1},
      {"odd lengths",                    fdaBurnInfo("r\xC3\xB6ot", "x"),         streamInfo(1, 8, 0, 11025), 7},
      {"a stamp of 5000 bytes",          fdaBurnInfo(longest, std::string(5000, 's')), usual, 3},
      {"the widest fields",              fdaBurnInfo("a", kStamp),                streamInfo(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), 2},
      {"the most sound the reader takes", fdaBurnInfo("tester", kStamp),          usual, 0xFFFFFFFFu - 72},
      {"a folder size that wraps to 0",  fdaBurnInfo("tester", kStamp),           usual, 0xFFFFFFFFu - 71},
      {"both sizes wrap",                fdaBurnInfo("tester", kStamp),           usual, 0xFFFFFFFFu},
      {"another tool's label",           labelled("other", "tester", kStamp),     usual, 5},
      {"no label",                       labelled("", "tester", kStamp),          usual, 5},
      {"a label of 300 bytes",           labelled(std::string(300, 'L'), longest, kStamp), usual, 5},
  };
  // clang-format on
  for (const Row& row : rows) {
    // The head is built with its sizes and no sound bytes. HeadOnlySource supplies the missing
    // sound length, so even a count near 2^32 costs no memory.
    Bytes head = fdaHeadBytes(row.burn, row.info, row.n);
    HeadOnlySource source(head, row.n);
    expectHeadOf(readFdaHead(source), row.burn, row.info, row.n, row.what);
    // Counts near 2^32 give sizes that wrap. For example, 0xFFFFFFFF − 71 makes the folder size 72
    // + n equal to 2^32, stored as 0. The head must still read back whole, with no read reaching
    // the sound.
    EXPECT_LE(source.farthest, head.size()) << row.what << ": no sound byte is asked for";
    // One read for the fixed part and at most one more for each text that
    // goes beyond what has been read.
    EXPECT_LE(source.reads, 4) << row.what;
  }
}

TEST(ReadFdaHead, TheUsualHeadTakesTwoReads) {
  // The usual user and stamp, with 100000 sound bytes that the reader must never touch.
  FileBurnInfo burn = fdaBurnInfo("tester", kStamp);
  HeadOnlySource source(fdaHeadBytes(burn, streamInfo(2, 16, 372, 44100), 100000), 100000);
  EXPECT_EQ(readFdaHead(source).verdict, FdaVerdict::whole);
  // 165 is this 208-byte head minus its 43 text bytes (a 10-byte label, 6 for the user and 27 for
  // the stamp). The second read therefore fetches the texts and everything after them in one go.
  EXPECT_EQ(source.reads, 2) << "the first 165 bytes, then the rest of the head";
  EXPECT_EQ(source.farthest, fdaHeadSize(burn));
}

// The AIFF-C inputs of the tests, as the converter takes them.
std::vector<std::pair<std::string, Bytes>> fixtureInputs() {
  // A second input that differs from the sample in channels, sample size, lead word and chunk
  // order. It also carries an extra ANNO chunk after the common chunk, which the converter must
  // get past.
  test::AifcFields other;
  other.channels = 1;
  other.sampleSize = 8;
  other.leadWord = 0xFFFF;
  other.sound = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  other.soundFirst = true;
  other.afterCommon = test::chunk("ANNO", test::bytesOf("odd"));
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"the sample input", test::sampleInput()},
      {"no sound bytes", test::sampleInput({})},
      {"three sound bytes", test::sampleInput({1, 2, 3})},
      {"nine declared, two present", test::declaringSoundBytes(9, {1, 2})},
      {"mono, 8 bits, the sound chunk first", test::aifcFile(other)},
  };
  // Only rates with a stored value are added, since the others cannot be written into the FDA rate
  // field.
  for (const test::SampleRateRow& rate : test::kSampleRateRows) {
    if (!rate.stored) continue;
    test::AifcFields fields;
    fields.sampleRate = rate.bytes();
    fields.sound = {1, 2};
    inputs.emplace_back(std::string("rate ") + rate.what, test::aifcFile(fields));
  }
  return inputs;
}

TEST(ReadFdaHead, EveryFileTheWriterMakesFromTheFixturesReadsBackWhole) {
  const std::string users[] = {"tester", "", std::string(kMaxLoginNameBytes, 'u')};
  // Each input is converted three times: with the usual user name, an empty one and the longest
  // one. Every file written must read back with exactly the declared sound count, including the
  // input that declares nine sound bytes but holds two.
  for (const auto& [what, input] : fixtureInputs()) {
    memory::MemoryByteSource source(input);
    SourceHeader header = readSourceHeader(source);
    ASSERT_EQ(header.outcome, HeaderOutcome::accepted) << what;
    std::optional<FdaInfo> info = fdaInfoFor(header.info);
    ASSERT_TRUE(info) << what;
    for (const std::string& user : users) {
      FileBurnInfo burn = fdaBurnInfo(user, kStamp);
      memory::MemoryByteSink sink;
      memory::MemorySoundMemory soundMemory;
      ASSERT_EQ(writeFdaFile(source, header.info, *info, burn, sink, soundMemory), Outcome::done) << what;
      memory::MemoryByteSource written(sink.bytes);
      expectHeadOf(readFdaHead(written), burn, *info, header.info.soundByteCount, what + ", user " + user);
      // The written file is exactly head plus declared count, so sound missing from the input is
      // padded up to the count.
      EXPECT_EQ(sink.bytes.size(), fdaHeadSize(burn) + header.info.soundByteCount) << what;
    }
  }
}

TEST(ReadFdaHead, EveryOutputOfABatchReadsBackWhole) {
  memory::MemoryPlatform memory;
  std::vector<std::pair<std::string, Bytes>> inputs = fixtureInputs();
  for (std::size_t i = 0; i < inputs.size(); ++i)
    memory.files.addFile("in/" + std::to_string(i) + ".aifc", inputs[i].second);
  // The whole program runs on the memory platform. A nonzero exit fails at once and prints the
  // console text to show why.
  ASSERT_EQ(runQuennix({"-o", "out", "in/*.aifc"}, memory.platform), 0) << memory.console.text();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& what = inputs[i].first;
    memory::MemoryNode* output = memory.files.find("out/" + std::to_string(i) + ".fda");
    ASSERT_NE(output, nullptr) << what << "\n" << memory.console.text();
    memory::MemoryByteSource input(inputs[i].second);
    SourceHeader header = readSourceHeader(input);
    // The stamp is taken from the output itself because it comes from the platform's clock. Only
    // its prefix up to the minute is checked below, while every other burn field is rebuilt
    // independently.
    FileBurnInfo burn = fdaBurnInfo("tester", test::burnFieldsOf(output->bytes).stamp);
    memory::MemoryByteSource written(output->bytes);
    expectHeadOf(readFdaHead(written), burn, *fdaInfoFor(header.info), header.info.soundByteCount, what);
    EXPECT_TRUE(burn.dateStamp.starts_with("March 05, 2024, 12:07:")) << what << ": " << burn.dateStamp;
  }
}

// The file every damaged row starts from: user "tester", the usual stamp
// and 4100 sound bytes (U = 6, D = 27), and where its fields stand.
constexpr std::uint32_t kBaseSound = 4100;
// 24 is 16 magic bytes plus two 4-byte header values. 57 is 24 plus a 20-byte chunk header and a
// 13-byte name. The label's 4-byte length and its 10 bytes reach 71. The burn value gives 75, the
// user name's length and its 6 bytes give 85, and the stamp's length and its 27 bytes give 116.
constexpr std::size_t kBurnChunk = 24;
constexpr std::size_t kLabelLength = 57;
constexpr std::size_t kBurnValue = 71;
constexpr std::size_t kUserLength = 75;
constexpr std::size_t kDateLength = 85;
// After the folder's 20-byte header (its name is empty) comes the stream chunk at 136. Its body
// runs from 156 for 28 bytes, the sound chunk's header takes 20 more, and the 4-byte count ends
// the head at 208, which is 175 + U + D.
constexpr std::size_t kFolderChunk = 116;
constexpr std::size_t kInfoChunk = 136;
constexpr std::size_t kInfoBody = 156;
constexpr std::size_t kSoundChunk = 184;
constexpr std::size_t kSoundCount = 204;
constexpr std::size_t kHead = 208;
// The fields of a chunk header after its start.
constexpr std::size_t kType = 0;
constexpr std::size_t kId = 4;
constexpr std::size_t kValue = 8;
constexpr std::size_t kSize = 12;
constexpr std::size_t kNameLength = 16;
constexpr std::size_t kName = 20;

Bytes baseSound() {
  Bytes sound(kBaseSound);
  // The values are i * 7 truncated to a byte, so the sound varies and is not all zero.
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 7);
  return sound;
}

Bytes baseFile() {
  Bytes file = fdaHeadBytes(fdaBurnInfo("tester", kStamp), streamInfo(2, 16, 372, 44100), kBaseSound);
  test::append(file, baseSound());
  return file;
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Little-endian, as the reader expects. at() throws rather than writing past the end of a file
  // that a row has already cut.
  for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

void putText(Bytes& bytes, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) bytes.at(at + i) = static_cast<std::uint8_t>(text[i]);
}

// The file's length as a 32-bit value, used by the rows that aim a text's length exactly at the
// file's end.
std::uint32_t lengthOf(const Bytes& bytes) { return static_cast<std::uint32_t>(bytes.size()); }

// The sound count with the folder's and the sound chunk's sizes that agree with it.
void putSoundCount(Bytes& bytes, std::uint32_t n) {
  // The folder counts the 48-byte stream chunk, the sound chunk's 20-byte header and the 4-byte
  // count, hence 72 + n. The sound chunk counts the 4-byte count, hence 4 + n. With all three
  // agreeing, only the file's length can disagree.
  put32(bytes, kSoundCount, n);
  put32(bytes, kFolderChunk + kSize, 72 + n);
  put32(bytes, kSoundChunk + kSize, 4 + n);
}

TEST(ReadFdaHead, TheBaseFileOfTheDamagedRowsIsWhole) {
  Bytes file = baseFile();
  // These two checks pin the offset constants. If the writer's layout changes, this test fails
  // here before the damaged rows give confusing results.
  ASSERT_EQ(file.size(), kHead + kBaseSound);
  ASSERT_EQ(fdaHeadSize(fdaBurnInfo("tester", kStamp)), kHead);
  memory::MemoryByteSource source(file);
  expectHeadOf(readFdaHead(source), fdaBurnInfo("tester", kStamp), streamInfo(2, 16, 372, 44100), kBaseSound,
               "the base file");
}

TEST(ReadFdaHead, NamesTheFirstThingThatIsWrong) {
  using Change = std::function<void(Bytes&)>;
  struct Row {
    const char* what;
    Change change;
    FdaVerdict verdict;
    std::string damage;
  };
  // Each helper returns a change to apply to a fresh copy of the base file, so every row damages
  // exactly one thing, or the named pair.
  auto cutTo = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
  auto at32 = [](std::size_t at, std::uint32_t value) { return [at, value](Bytes& b) { put32(b, at, value); }; };
  auto atText = [](std::size_t at, std::string text) { return [at, text](Bytes& b) { putText(b, at, text); }; };
  const FdaVerdict notFda = FdaVerdict::notFda;
  const FdaVerdict damaged = FdaVerdict::damaged;
  // Cutting anywhere in the fixed fields gives this message. Cutting inside a text instead names
  // that text, as the rows after 57 show.
  const std::string cutHead = "the file is shorter than the container's head";
  // clang-format off
  const Row rows[] = {
      {"an empty file",                 cutTo(0),  notFda, ""},
      {"15 bytes of the magic",         cutTo(15), notFda, ""},
      {"an AIFF-C file",                [](Bytes& b) { b = test::sampleInput(); }, notFda, ""},
      {"the magic's first letter",      atText(0, "r"),  notFda, ""},
      {"the magic's last letter",       atText(11, "z"), notFda, ""},
      {"the magic's CR",                atText(12, "\n"), notFda, ""},
      {"the magic's LF",                atText(13, "\r"), notFda, ""},
      {"the magic's 1A",                atText(14, "\x1B"), notFda, ""},
      {"the magic's NUL",               atText(15, " "), notFda, ""},
      {"the magic alone",               cutTo(16), damaged, cutHead},
      {"cut in the header values",      cutTo(23), damaged, cutHead},
      {"cut before the first chunk",    cutTo(24), damaged, cutHead},
      {"cut in the burn chunk's id",    cutTo(kBurnChunk + 6), damaged, cutHead},
      {"the burn chunk's kind",         atText(kBurnChunk + kType, "FOLD"), damaged, "the burn-information chunk is not DATA FBIF"},
      {"the burn chunk's id",           atText(kBurnChunk + kId, "FBIG"), damaged, "the burn-information chunk is not DATA FBIF"},
      {"cut in the burn chunk's size",  cutTo(kBurnChunk + kSize + 2), damaged, cutHead},
      {"the burn chunk's name length 12", at32(kBurnChunk + kNameLength, 12), damaged, "the burn-information chunk's name length (12) is not 13"},
      {"the burn chunk's name length 14", at32(kBurnChunk + kNameLength, 14), damaged, "the burn-information chunk's name length (14) is not 13"},
      {"the burn chunk's name length 0", at32(kBurnChunk + kNameLength, 0), damaged, "the burn-information chunk's name length (0) is not 13"},
      {"cut in the burn chunk's name",  cutTo(kBurnChunk + kName + 5), damaged, cutHead},
      {"the burn chunk's name",         atText(kBurnChunk + kName, "fileBurnInfo"), damaged, "the burn-information chunk's name is not FileBurnInfo"},
      {"the burn chunk's name's NUL",   atText(kBurnChunk + kName + 12, "!"), damaged, "the burn-information chunk's name is not FileBurnInfo"},
      {"cut in the label's length",     cutTo(kLabelLength + 3), damaged, cutHead},
      {"cut in the label",              cutTo(kLabelLength + 4 + 5), damaged, "the tool label runs past the end of the file"},
      {"the label's length past the end by 1", [](Bytes& b) { put32(b, kLabelLength, lengthOf(b) - 61 + 1); }, damaged, "the tool label runs past the end of the file"},
      {"the label to the file's end",   [](Bytes& b) { put32(b, kLabelLength, lengthOf(b) - 61); }, damaged, cutHead},
      {"the label's length 2^32 - 1",   at32(kLabelLength, 0xFFFFFFFF), damaged, "the tool label runs past the end of the file"},
      {"cut in the burn value",         cutTo(kBurnValue + 1), damaged, cutHead},
      {"cut in the user name",          cutTo(kUserLength + 4 + 3), damaged, "the user name runs past the end of the file"},
      {"the user name's length past the end by 1", [](Bytes& b) { put32(b, kUserLength, lengthOf(b) - 79 + 1); }, damaged, "the user name runs past the end of the file"},
      {"the user name's length 2^32 - 1", at32(kUserLength, 0xFFFFFFFF), damaged, "the user name runs past the end of the file"},
      // The date stamp's length is then read from the stamp's first letter.
      {"the user name's length 1 more", at32(kUserLength, 7), damaged, "the date stamp runs past the end of the file"},
      {"cut in the date stamp's length", cutTo(kDateLength + 2), damaged, cutHead},
      {"cut in the date stamp",         cutTo(kDateLength + 4 + 26), damaged, "the date stamp runs past the end of the file"},
      {"the date stamp's length past the end by 1", [](Bytes& b) { put32(b, kDateLength, lengthOf(b) - 89 + 1); }, damaged, "the date stamp runs past the end of the file"},
      // Its size wraps to what a 4 GiB stamp gives, and the stamp is not there.
      {"a 4 GiB date stamp",            [](Bytes& b) { put32(b, kDateLength, 0xFFFFFFFF - 31 + 5); put32(b, kBurnChunk + kSize, 5); }, damaged, "the date stamp runs past the end of the file"},
      {"the burn chunk's size 1 less",  at32(kBurnChunk + kSize, 58), damaged, "the burn information's size (58) is not 16 + its texts (59)"},
      {"the burn chunk's size 1 more",  at32(kBurnChunk + kSize, 60), damaged, "the burn information's size (60) is not 16 + its texts (59)"},
      {"the burn chunk's size 2^32 - 1", at32(kBurnChunk + kSize, 0xFFFFFFFF), damaged, "the burn information's size (4294967295) is not 16 + its texts (59)"},
      {"the date stamp's length 1 less", at32(kDateLength, 26), damaged, "the burn information's size (59) is not 16 + its texts (58)"},
      {"cut before the folder",         cutTo(kFolderChunk), damaged, cutHead},
      {"the folder's kind",             atText(kFolderChunk + kType, "DATA"), damaged, "the folder chunk is not FOLD FDA"},
      {"the folder's id",               atText(kFolderChunk + kId, "FDA_"), damaged, "the folder chunk is not FOLD FDA"},
      {"the folder's name length",      at32(kFolderChunk + kNameLength, 1), damaged, "the folder chunk's name length (1) is not 0"},
      {"the folder's size 1 less",      at32(kFolderChunk + kSize, 4171), damaged, "the folder's size (4171) is not 72 + the sound count (4172)"},
      {"the folder's size 2^32 - 1", at32(kFolderChunk + kSize, 0xFFFFFFFF), damaged, "the folder's size (4294967295) is not 72 + the sound count (4172)"},
      {"cut in the folder's header",    cutTo(kFolderChunk + kSize), damaged, cutHead},
      {"the stream chunk's kind",       atText(kInfoChunk + kType, "FOLD"), damaged, "the stream-information chunk is not DATA INFO"},
      {"the stream chunk's id",         atText(kInfoChunk + kId, "INFA"), damaged, "the stream-information chunk is not DATA INFO"},
      {"the stream chunk's name length", at32(kInfoChunk + kNameLength, 4), damaged, "the stream-information chunk's name length (4) is not 0"},
      {"the stream chunk's size 27",    at32(kInfoChunk + kSize, 27), damaged, "the stream information's size (27) is not 28"},
      {"the stream chunk's size 0",     at32(kInfoChunk + kSize, 0), damaged, "the stream information's size (0) is not 28"},
      // The folder's size is judged once the sound count is read.
      {"the stream chunk's size and the folder's", [](Bytes& b) { put32(b, kInfoChunk + kSize, 29); put32(b, kFolderChunk + kSize, 1); }, damaged, "the stream information's size (29) is not 28"},
      {"cut in the stream information", cutTo(kInfoBody + 13), damaged, cutHead},
      {"the sound chunk's kind",        atText(kSoundChunk + kType, "DATB"), damaged, "the sound chunk is not DATA DATA"},
      {"the sound chunk's id",          atText(kSoundChunk + kId, "SSND"), damaged, "the sound chunk is not DATA DATA"},
      {"the sound chunk's name length", at32(kSoundChunk + kNameLength, 2), damaged, "the sound chunk's name length (2) is not 0"},
      {"the sound chunk's size 1 less", at32(kSoundChunk + kSize, 4103), damaged, "the sound chunk's size (4103) is not 4 + the sound count (4104)"},
      {"the sound chunk's size 2^32 - 1", at32(kSoundChunk + kSize, 0xFFFFFFFF), damaged, "the sound chunk's size (4294967295) is not 4 + the sound count (4104)"},
      {"cut in the sound count",        cutTo(kSoundCount + 3), damaged, cutHead},
      {"the sound count 1 less",        at32(kSoundCount, 4099), damaged, "the folder's size (4172) is not 72 + the sound count (4171)"},
      {"the sound count and the folder's size 1 less", [](Bytes& b) { put32(b, kSoundCount, 4099); put32(b, kFolderChunk + kSize, 4171); }, damaged, "the sound chunk's size (4104) is not 4 + the sound count (4103)"},
      {"cut after the head",            cutTo(kHead), damaged, "the sound data is 4100 bytes shorter than its chunk says"},
      {"cut in the sound by 1",         cutTo(kHead + kBaseSound - 1), damaged, "the sound data is 1 byte shorter than its chunk says"},
      {"cut in the sound by 4096",      cutTo(kHead + kBaseSound - 4096), damaged, "the sound data is 4096 bytes shorter than its chunk says"},
      {"one more sound byte said",      [](Bytes& b) { putSoundCount(b, kBaseSound + 1); }, damaged, "the sound data is 1 byte shorter than its chunk says"},
      {"one byte after the last chunk", [](Bytes& b) { b.push_back(0); }, damaged, "1 byte after the last chunk"},
      {"5000 bytes after the last chunk", [](Bytes& b) { b.resize(b.size() + 5000, 0xEE); }, damaged, "5000 bytes after the last chunk"},
      {"one less sound byte said",      [](Bytes& b) { putSoundCount(b, kBaseSound - 1); }, damaged, "1 byte after the last chunk"},
      {"no sound byte said",            [](Bytes& b) { putSoundCount(b, 0); }, damaged, "4100 bytes after the last chunk"},
      // Sizes that wrap as the writer's do agree with the count, and the
      // file's length is then compared in 64 bits.
      {"2^32 - 1 sound bytes said",     [](Bytes& b) { putSoundCount(b, 0xFFFFFFFF); }, damaged, "the sound data is 4294963195 bytes shorter than its chunk says"},
      {"a folder size of 0 for 2^32 - 72", [](Bytes& b) { putSoundCount(b, 0xFFFFFFFF - 71); }, damaged, "the sound data is 4294963124 bytes shorter than its chunk says"},
      {"the folder's size not wrapped",  [](Bytes& b) { putSoundCount(b, 0xFFFFFFFF); put32(b, kFolderChunk + kSize, 0xFFFFFFFF); }, damaged, "the folder's size (4294967295) is not 72 + the sound count (71)"},
      {"the sound chunk's size not wrapped", [](Bytes& b) { putSoundCount(b, 0xFFFFFFFF); put32(b, kSoundChunk + kSize, 0xFFFFFFFF); }, damaged, "the sound chunk's size (4294967295) is not 4 + the sound count (3)"},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Every row starts from the whole base file and applies its own change, so rows do not affect
    // one another.
    Bytes file = baseFile();
    row.change(file);
    memory::MemoryByteSource source(file);
    // The row tables encode the order in which the reader checks things. Each row assumes the
    // reader reports its first fault and stops, so a change of order changes which message a row
    // expects. For example, the stream size is judged before the folder size, and the folder size
    // before the sound chunk's size.
    FdaReading got = readFdaHead(source);
    EXPECT_EQ(got.verdict, row.verdict) << row.what << ": " << got.damage;
    EXPECT_EQ(got.damage, row.damage) << row.what;
    // A damaged or foreign file leaves the head empty, with a sound offset of 0, rather than half
    // filled in.
    EXPECT_EQ(got.head.soundOffset, 0u) << row.what << ": nothing is shown of a file that is not whole";
  }
}

TEST(ReadFdaHead, ShowsWhatItDoesNotRefuse) {
  // Each changed field is one the reader reports but does not judge. The new label has the same 10
  // bytes as the old one, so the burn size of 59 still agrees with its texts.
  Bytes file = baseFile();
  put32(file, 16, 0);
  put32(file, 20, 0xDEADBEEF);
  put32(file, kBurnChunk + kValue, 2);
  put32(file, kFolderChunk + kValue, 3);
  put32(file, kInfoChunk + kValue, 4);
  put32(file, kSoundChunk + kValue, 0xFFFFFFFF);
  putText(file, kLabelLength + 4, "WAV to FDA");
  put32(file, kBurnValue, 9);
  // The three info values sit at bytes 16, 20 and 24 of the 28-byte stream body, after channels,
  // sample size, lead word and rate. The rate is checked to show its neighbours' writes left it
  // alone.
  put32(file, kInfoBody + 16, 5);
  put32(file, kInfoBody + 20, 6);
  put32(file, kInfoBody + 24, 7);
  memory::MemoryByteSource source(file);
  FdaReading got = readFdaHead(source);
  ASSERT_EQ(got.verdict, FdaVerdict::whole) << got.damage;
  EXPECT_EQ(got.head.header.headerValue1, 0u);
  EXPECT_EQ(got.head.header.headerValue2, 0xDEADBEEFu);
  EXPECT_EQ(got.head.burnInfoChunk.chunkValue, 2u);
  EXPECT_EQ(got.head.burnInfo.toolLabel, "WAV to FDA");
  EXPECT_EQ(got.head.burnInfo.burnValue, 9u);
  EXPECT_EQ(got.head.info.infoValue1, 5u);
  EXPECT_EQ(got.head.info.infoValue2, 6u);
  EXPECT_EQ(got.head.info.infoValue3, 7u);
  EXPECT_EQ(got.head.info.sampleRate, 44100u);
  EXPECT_EQ(got.head.soundOffset, kHead);
}

TEST(ReadFdaHead, AReadErrorInTheHeadFailsTheReadingAndOneInTheSoundIsNeverMet) {
  // Texts of 199 and 300 bytes, so the head's parts lie far beyond the reader's first read.
  const FileBurnInfo longTexts = fdaBurnInfo(std::string(kMaxLoginNameBytes, 'u'), std::string(300, 's'));
  Bytes longHead = fdaHeadBytes(longTexts, streamInfo(2, 16, 372, 44100), 10);
  Bytes longFile = longHead;
  longFile.resize(longFile.size() + 10, 1);
  // This is the head's length, which is also the offset of the first sound byte. That is where
  // reads start to fail in the last long-text row.
  const std::uint64_t longSound = longHead.size();
  struct Row {
    const char* what;
    const Bytes& file;
    std::uint64_t failsFrom;
    FdaVerdict verdict;
  };
  const Bytes base = baseFile();
  // clang-format off
  const Row rows[] = {
      {"the first byte",                    base, 0,               FdaVerdict::readFailed},
      {"in the magic",                      base, 10,              FdaVerdict::readFailed},
      {"the header values",                 base, 16,              FdaVerdict::readFailed},
      {"the user name",                     base, kUserLength + 5, FdaVerdict::readFailed},
      {"the folder",                        base, kFolderChunk,    FdaVerdict::readFailed},
      {"the head's last byte",              base, kHead - 1,       FdaVerdict::readFailed},
      {"the first sound byte",              base, kHead,           FdaVerdict::whole},
      {"the last sound byte",               base, kHead + kBaseSound - 1, FdaVerdict::whole},
      {"long texts: the user name",         longFile, 100,         FdaVerdict::readFailed},
      {"long texts: the date stamp",        longFile, 79 + kMaxLoginNameBytes + 4 + 250, FdaVerdict::readFailed},
      {"long texts: the sound count",       longFile, longSound - 2, FdaVerdict::readFailed},
      {"long texts: the first sound byte",  longFile, longSound,   FdaVerdict::whole},
  };
  // clang-format on
  for (const Row& row : rows) {
    // Reads that reach `failsFrom` fail. A failure anywhere in the head gives readFailed with no
    // damage text. Rows that fail from the first sound byte onward stay whole, which shows the
    // reader never reads the sound.
    memory::MemoryByteSource source(row.file, row.failsFrom);
    FdaReading got = readFdaHead(source);
    EXPECT_EQ(got.verdict, row.verdict) << row.what << ": " << got.damage;
    EXPECT_EQ(got.damage, "") << row.what;
  }
}

}  // namespace
}  // namespace quennix
