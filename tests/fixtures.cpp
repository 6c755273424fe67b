/*
 * Builds the byte images that the tests feed in and compare against: AIFF-C inputs made of
 * big-endian fields inside IFF chunks, and FDA outputs made of fixed hex runs with little-endian
 * counts between them. Every helper appends to a growing Bytes vector, so a builder's result is
 * exactly its calls in order. aifcFile writes the FORM size only once the whole body has been
 * appended. The file also holds shared tables: sample-rate rows with their expected summaries and
 * stored values, and a folder tree in creation order whose sound files contentOf turns into sample
 * inputs.
 */
#include "fixtures.h"

namespace quennix::test {

const std::string kBannerLine = "Quennix v1.0 by Velmor [velmor@example.org]\r\n";
const std::string kUsageLine = "Usage: quennix.exe [filename.aifc or filemask]\r\n";

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void appendBigEndian16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendBigEndian32(Bytes& bytes, std::uint32_t value) {
  // Writes the most significant byte first, so 0x0000AC44 becomes 00 00 AC 44.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendLittleEndian32(Bytes& bytes, std::uint32_t value) {
  // Writes the least significant byte first, so 44100 (0xAC44) becomes 44 AC 00 00.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
void append(Bytes& bytes, const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Gives ten bytes: the sign-and-exponent word, then the significand's high 32 bits, then its low
// 32 bits.
Bytes extendedBytes(std::uint16_t signAndExponent, std::uint64_t significand) {
  Bytes bytes;
  appendBigEndian16(bytes, signAndExponent);
  appendBigEndian32(bytes, static_cast<std::uint32_t>(significand >> 32));
  appendBigEndian32(bytes, static_cast<std::uint32_t>(significand));
  return bytes;
}

Bytes extendedBytes(std::uint64_t rate) {
  // Zero has no set bit for the search below to stop on, so it becomes ten zero bytes directly.
  if (rate == 0) return Bytes(10, 0);
  int top = 63;
  while ((rate >> top) == 0) --top;
  // Moves the highest set bit to bit 63 and biases its position by 16383. For 44100 (0xAC44) the
  // top bit is 15, which gives exponent 0x400E and significand 0xAC44000000000000, the first row
  // of kSampleRateRows.
  return extendedBytes(static_cast<std::uint16_t>(16383 + top), rate << (63 - top));
}

Bytes chunk(const std::string& id, const Bytes& body) {
  Bytes bytes = bytesOf(id);
  appendBigEndian32(bytes, static_cast<std::uint32_t>(body.size()));
  append(bytes, body);
  // The pad byte is not counted in the size field; it keeps the next chunk at an even offset.
  if (body.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

// Rate, type and name bytes go in as given, unchecked, so a test can supply any ten-byte pattern
// or a pstring of any length. The default body is 2+4+2+10+4+1 = 23 bytes, which is odd and so
// padded.
Bytes commonBody(const AifcFields& fields) {
  Bytes body;
  appendBigEndian16(body, fields.channels);
  appendBigEndian32(body, fields.sampleFrames);
  appendBigEndian16(body, fields.sampleSize);
  append(body, fields.sampleRate);
  append(body, fields.compressionType);
  append(body, fields.compressionName);
  return body;
}

// Offset, block size and lead word make ten bytes ahead of the sound bytes, which is why
// declaringSoundBytes adds 10.
Bytes soundDataBody(const AifcFields& fields) {
  Bytes body;
  appendBigEndian32(body, fields.offset);
  appendBigEndian32(body, fields.blockSize);
  appendBigEndian16(body, fields.leadWord);
  append(body, fields.sound);
  return body;
}

// The FORM size counts everything after its own field, starting with the form type.
Bytes aifcFile(const AifcFields& fields) {
  Bytes body = bytesOf(fields.formType);
  // This chunk's body is fixed and never taken from the fields.
  append(body, chunk("FVER", {0xA2, 0x80, 0x51, 0x40}));
  append(body, fields.beforeCommon);
  Bytes common = chunk("COMM", commonBody(fields));
  Bytes sound = chunk("SSND", soundDataBody(fields));
  // soundFirst swaps the two chunks around afterCommon; beforeCommon and trailing stay where they
  // are.
  append(body, fields.soundFirst ? sound : common);
  append(body, fields.afterCommon);
  append(body, fields.soundFirst ? common : sound);
  append(body, fields.trailing);
  Bytes file = bytesOf("FORM");
  appendBigEndian32(file, static_cast<std::uint32_t>(body.size()));
  append(file, body);
  return file;
}

Bytes hexBytes(const char* hex) {
  Bytes bytes;
  for (const char* p = hex; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // Each pair of digits is read in base 16; spaces are skipped only between pairs.
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

// The bytes of an FDA file before its sound bytes, laid out from the
// format's whole-file table.
Bytes expectedHead(const std::string& user, const std::string& stamp, std::uint32_t n, const Bytes& info28) {
  auto u = static_cast<std::uint32_t>(user.size());
  auto d = static_cast<std::uint32_t>(stamp.size());
  Bytes bytes = hexBytes("52 65 72 61 7A 20 43 68 75 6E 6B 79 0D 0A 1A 00 01 00 00 00 01 00 00 00");
  append(bytes, hexBytes("44 41 54 41 46 42 49 46 01 00 00 00"));
  // This count grows with both strings; with user "tester" and a 27-character stamp it is 26+6+27
  // = 59.
  appendLittleEndian32(bytes, 26 + u + d);
  append(bytes, hexBytes("0D 00 00 00 46 69 6C 65 42 75 72 6E 49 6E 66 6F 00"));
  append(bytes, hexBytes("0A 00 00 00 52 41 57 20 74 6F 20 46 44 41 01 00 00 00"));
  appendLittleEndian32(bytes, u);
  append(bytes, user);
  appendLittleEndian32(bytes, d);
  append(bytes, stamp);
  append(bytes, hexBytes("46 4F 4C 44 46 44 41 20 01 00 00 00"));
  // Both this size and the one below grow with the sound length n; for n = 176400 they are 176472
  // and 176404.
  appendLittleEndian32(bytes, 72 + n);
  append(bytes, hexBytes("00 00 00 00 44 41 54 41 49 4E 46 4F 01 00 00 00 1C 00 00 00 00 00 00 00"));
  append(bytes, info28);
  append(bytes, hexBytes("44 41 54 41 44 41 54 41 01 00 00 00"));
  appendLittleEndian32(bytes, 4 + n);
  append(bytes, hexBytes("00 00 00 00"));
  appendLittleEndian32(bytes, n);
  return bytes;
}

Bytes expectedFda(const std::string& user, const std::string& stamp, const Bytes& info28, const Bytes& sound,
                  std::uint32_t missing) {
  // n includes the missing bytes, so the declared sizes describe the full length and not the bytes
  // actually present.
  Bytes bytes = expectedHead(user, stamp, static_cast<std::uint32_t>(sound.size()) + missing, info28);
  append(bytes, sound);
  // resize fills the tail with zero bytes, which stand for the sound the input lacked.
  bytes.resize(bytes.size() + missing);
  return bytes;
}

const std::string kSampleSummary = "(64.1kbps, 44.1kHz, 2ch)...";

Bytes sampleInput(const Bytes& sound) {
  AifcFields fields;
  // Lead word 372, with the default 2 channels, 16 bits and 44100 Hz, is what infoBytes(2, 16,
  // 372, 44100) expects elsewhere.
  fields.leadWord = 372;
  fields.sound = sound;
  return aifcFile(fields);
}

Bytes declaringSoundBytes(std::uint32_t soundBytes, const Bytes& present) {
  Bytes bytes = sampleInput(present);
  // FORM header 12 + FVER 12 + COMM 8+24 (23 padded) = 56, then the 4-byte "SSND" id puts its size
  // at 60. This holds only with empty beforeCommon and soundFirst false.
  constexpr std::size_t kSoundDataSizeField = 60;  // in the classic layout
  std::uint32_t size = soundBytes + 10;
  // Overwrites the size big-endian, most significant byte first. The FORM size is left as built,
  // so the chunk may declare more than the file holds.
  for (std::size_t i = 0; i < 4; ++i) bytes[kSoundDataSizeField + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  return bytes;
}

std::string failureReportPattern(const std::string& module) {
  std::string escaped;
  for (char c : module) {
    // Escapes each dot so that the module name matches literally inside the pattern.
    if (c == '.') escaped += '\\';
    escaped += c;
  }
  // The address can be any eight uppercase hex digits; the report ends with an empty CR LF line.
  return "Exception EOutOfMemory in module " + escaped + " at [0-9A-F]{8}\\.\r\nOut of memory\\.\r\n\r\n";
}

BurnFields burnFieldsOf(const Bytes& fda) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(fda.at(at) | fda.at(at + 1) << 8 | fda.at(at + 2) << 16 | fda.at(at + 3) << 24);
  };
  // The user count sits at offset 75 and the user text at 79. The stamp's count follows the user
  // text, at 79+u, and its text at 83+u. at() throws on a file too short to hold a count.
  std::uint32_t u = u32(75);
  std::uint32_t d = u32(79 + u);
  return {std::string(fda.begin() + 79, fda.begin() + 79 + u),
          std::string(fda.begin() + 83 + u, fda.begin() + 83 + u + d)};
}

Bytes infoBytes(std::uint32_t channels, std::uint32_t sampleSize, std::uint32_t leadWord, std::uint32_t rate) {
  Bytes bytes;
  // Seven little-endian words give the 28-byte body that expectedHead takes as info28; the last
  // three words are always 0, 0xFFFFFFFF and 0.
  for (std::uint32_t field : {channels, sampleSize, leadWord, rate, 0u, 0xFFFFFFFFu, 0u})
    appendLittleEndian32(bytes, field);
  return bytes;
}

std::string entryPrefix(std::size_t position, std::size_t count, const std::string& name) {
  std::string prefix = "[";
  // entryPrefix(2, 33, "a.aifr") gives "[2/33] a.aifr ".
  prefix.append(std::to_string(position)).append("/").append(std::to_string(count)).append("] ");
  return prefix.append(name).append(" ");
}

std::string lines(const std::vector<std::string>& texts) {
  std::string all;
  // Every text, the last one too, ends with CR LF; an empty list gives an empty string.
  for (const std::string& text : texts) all += text + "\r\n";
  return all;
}

// clang-format off
const std::vector<SampleRateRow> kSampleRateRows = {
    {"44100",                  0x400E, 0xAC44000000000000u, "44.1",               44100},
    {"48000",                  0x400E, 0xBB80000000000000u, "48.0",               48000},
    {"22050",                  0x400D, 0xAC44000000000000u, "22.1",               22050},
    {"11025",                  0x400C, 0xAC44000000000000u, "11.0",               11025},
    {"250",                    0x4006, 0xFA00000000000000u, "0.3",                250},
    {"22050.5, a tie",         0x400D, 0xAC45000000000000u, "22.1",               22050},
    {"22051.5, a tie",         0x400D, 0xAC47000000000000u, "22.1",               22052},
    {"22050.5 + 2^-49",        0x400D, 0xAC45000000000001u, "22.1",               22051},
    {"zero",                   0x0000, 0x0000000000000000u, "0.0",                0},
    {"-0.5, a tie to 0",       0xBFFE, 0x8000000000000000u, "0.0",                0},
    {"just below -0.5",        0xBFFE, 0x8000000000000001u, "0.0",                std::nullopt},
    {"-44100",                 0xC00E, 0xAC44000000000000u, "-44.1",              std::nullopt},
    {"2^32 - 1",               0x401E, 0xFFFFFFFF00000000u, "4294967.3",          0xFFFFFFFFu},
    {"2^32 - 0.75",            0x401E, 0xFFFFFFFF40000000u, "4294967.3",          0xFFFFFFFFu},
    {"2^32 - 0.5, a tie",      0x401E, 0xFFFFFFFF80000000u, "4294967.3",          std::nullopt},
    {"2^32 + 44100",           0x401F, 0x8000562200000000u, "4295011.4",          std::nullopt},
    {"2^63",                   0x403E, 0x8000000000000000u, "9223372036854775.8", std::nullopt},
    {"2^81",                   0x4050, 0x8000000000000000u, "2.41785163922925835E21", std::nullopt},
    {"infinity",               0x7FFF, 0x8000000000000000u, "INF",                std::nullopt},
    {"negative infinity",      0xFFFF, 0x8000000000000000u, "-INF",               std::nullopt},
    {"quiet NaN",              0x7FFF, 0xC000000000000000u, "NAN",                std::nullopt},
    {"signalling NaN",         0x7FFF, 0x8000000000000001u, "NAN",                std::nullopt},
    {"refused pattern",        0x400E, 0x2C44000000000000u, "NAN",                std::nullopt},
};
// clang-format on

Bytes contentOf(const TreeEntry& entry) {
  // The braces make a one-byte sound from the entry's byte. Every kind other than sound, links and
  // folders included, gets the text bytes; callers decide which entries become files.
  return entry.kind == TreeEntryKind::sound ? sampleInput({entry.sound}) : bytesOf("no sound");
}

// clang-format off
const std::vector<TreeEntry> kSoundsTree = {
    {"sounds",                 TreeEntryKind::folder},
    {"sounds/speech",          TreeEntryKind::folder},
    {"sounds/sfx",             TreeEntryKind::folder},
    {"sounds/sfx/deep",        TreeEntryKind::folder},
    {"elsewhere",              TreeEntryKind::folder},
    {"sounds/b.aifc",          TreeEntryKind::sound, 5},
    {"sounds/speech/z.aifc",   TreeEntryKind::sound, 4},
    {"sounds/a.aifc",          TreeEntryKind::sound, 1},
    {"sounds/sfx/deep/c.aifc", TreeEntryKind::sound, 3},
    {"sounds/sfx/boom.aifc",   TreeEntryKind::sound, 2},
    {"sounds/notes.txt",       TreeEntryKind::text},
    {"elsewhere/far.aifc",     TreeEntryKind::sound, 6},
    {"elsewhere/hidden.aifc",  TreeEntryKind::sound, 7},
    {"sounds/far.aifc",        TreeEntryKind::fileLink,   0, "elsewhere/far.aifc"},
    {"sounds/more",            TreeEntryKind::folderLink, 0, "elsewhere"},
};
// clang-format on

}  // namespace quennix::test
