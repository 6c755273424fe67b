// An input whose first bytes are read in one call and kept, so that the
// header reader and the sound copy of a small file need one read between
// them instead of two.
//
// The first read takes the first min(size, keep) bytes, and keeps those it
// delivered, also when an error stopped it. Of any read, the part that lies
// within the kept bytes comes from them and the rest from the input itself,
// so that what lies past them (bytes a growing file gained, a read error)
// is as the input gives it.
//   keep 64 KiB, a 4 KiB file:  one read of 4 KiB; the header and the
//                               sound bytes from it
//   keep 64 KiB, a 1 MiB file:  one read of 64 KiB; the header from it, and
//                               of the sound bytes the first 65,462 from it
//                               and the rest from the file
//   keep 1 KiB, a 4 KiB file:   one read of 1 KiB; the header from it, and
//                               the sound bytes past it, if they are wanted,
//                               from the file
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_source.h"

namespace quennix {

// What is kept of an input, at most.
inline constexpr std::size_t kReadAhead = std::size_t{64} << 10;

// What is read first of a file whose head alone may be wanted (-u, -n, -l,
// an output's head): the header of an AIFF-C file or the head of an FDA
// file of a usual length. A longer one takes further reads.
inline constexpr std::size_t kHeadReadAhead = std::size_t{1} << 10;

class ReadAhead : public ByteSource {
 public:
  // Precondition: keep > 0. The kept bytes go into `room` where one is
  // given (a buffer kept from one input to the next, so that each costs no
  // allocation of its own), else into a buffer of the object's own.
  ReadAhead(ByteSource& input, std::size_t keep, std::vector<std::uint8_t>* room = nullptr);

  std::uint64_t size() const override { return input_.size(); }
  ReadResult readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override;

 private:
  ByteSource& input_;
  std::size_t keep_;
  std::vector<std::uint8_t>* room_;  // the kept bytes, at its start
  std::vector<std::uint8_t> own_;
  bool kept_ = false;  // none until the first read
  std::size_t keptCount_ = 0;
};

}  // namespace quennix
