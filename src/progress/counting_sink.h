// An output's bytes on their way, counted for the progress line as each
// piece is written, so that the line moves while a large file is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_sink.h"
#include "progress/progress_line.h"

namespace quennix {

// A write larger than this goes out in pieces of this size, each counted
// once written.
inline constexpr std::size_t kCountedPiece = std::size_t{8} << 20;

class CountingSink : public ByteSink {
 public:
  CountingSink(ByteSink& sink, ProgressLine& line, EntryCount& entry) : sink_(sink), line_(line), entry_(entry) {}
  bool write(const std::uint8_t* bytes, std::size_t count) override;
  // The head goes with the body's first piece, in one call where the sink
  // makes one of two.
  bool writeBoth(const std::uint8_t* head, std::size_t headCount, const std::uint8_t* body,
                 std::size_t bodyCount) override;

 private:
  ByteSink& sink_;
  ProgressLine& line_;
  EntryCount& entry_;
};

}  // namespace quennix
