/*
 * Obtains and releases sound blocks and reports memory figures. Blocks below 1 MiB come from
 * malloc with their unfilled tail zeroed. Larger ones are anonymous mappings whose first filled
 * bytes are faulted in at once. Release picks free or munmap by the same size threshold, so it
 * must get the size given to obtain. The memory left is the least cgroup limit found through
 * /proc/self/cgroup, minus resident bytes read from /proc/self/statm.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/posix/posix_platform.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 and later
#endif

namespace quennix::posix {
namespace {

// Below this a block costs less from the heap than as mapped pages.
constexpr std::size_t kMappedBlockSize = std::size_t{1} << 20;

// The first line of `path`, if it can be read.
std::optional<std::string> firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  // A missing or empty file gives none.
  if (!file || !std::getline(file, line)) return std::nullopt;
  return line;
}

// A whole decimal number, nothing else.
std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that is not all digits gives none: "max" yields no digits, and "100k" stops before its
  // end.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The least limit along `path` ("/a/b") and its parents, each read from
// `root` + path + "/" + `file`; a value of 2^62 or more is none (version 1
// writes its "no limit" so).
std::optional<std::uint64_t> leastLimitAlong(std::string path, const std::string& root, const std::string& file) {
  constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;
  std::optional<std::uint64_t> least;
  for (;;) {
    // The root group "/" reads root + "/" + file rather than a doubled slash.
    std::optional<std::string> limit = firstLine(root + (path == "/" ? "" : path) + "/" + file);
    std::optional<std::uint64_t> value = limit ? decimal(*limit) : std::nullopt;
    if (value && *value < kNoLimit) least = least ? std::min(*least, *value) : *value;
    if (path == "/" || path.empty()) return least;
    std::size_t slash = path.rfind('/');
    // The walk goes from "/a/b" to "/a" to "/", reading each level once; a slash at index 0 or
    // none at all gives "/".
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

}  // namespace

std::optional<std::uint64_t> cgroupMemoryLimit(const std::string& cgroupLines, const std::string& cgroupRoot) {
  std::optional<std::uint64_t> least;
  std::size_t start = 0;
  while (start < cgroupLines.size()) {
    std::size_t end = cgroupLines.find('\n', start);
    if (end == std::string::npos) end = cgroupLines.size();
    std::string_view line(cgroupLines.data() + start, end - start);
    // A last line without a newline is taken whole, and start then passes the size, which ends the
    // loop.
    start = end + 1;
    std::optional<std::uint64_t> limit;
    if (line.starts_with("0::/")) {
      // For "0::/a/b" the substring from index 3 is "/a/b".
      limit = leastLimitAlong(std::string(line.substr(3)), cgroupRoot, "memory.max");
    } else if (std::size_t memory = line.find(":memory:/"); memory != std::string_view::npos) {
      // Only a version 1 line whose controller field is exactly memory matches; for "4:memory:/x",
      // skipping the 8 characters of ":memory:" leaves "/x".
      limit = leastLimitAlong(std::string(line.substr(memory + 8)), cgroupRoot + "/memory", "memory.limit_in_bytes");
    }
    // Across hierarchies the smallest limit wins.
    if (limit) least = least ? std::min(*least, *limit) : *limit;
  }
  return least;
}

namespace {

// The process's resident memory, from /proc/self/statm.
std::optional<std::uint64_t> residentBytes() {
  std::optional<std::string> statm = firstLine("/proc/self/statm");
  if (!statm) return std::nullopt;
  std::size_t first = statm->find(' ');
  std::size_t second = first == std::string::npos ? std::string::npos : statm->find(' ', first + 1);
  if (second == std::string::npos) return std::nullopt;
  // The second field counts resident pages; "1000 250 ..." with 4096-byte pages gives 1024000.
  std::optional<std::uint64_t> pages = decimal(std::string_view(*statm).substr(first + 1, second - first - 1));
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (!pages || pageSize <= 0) return std::nullopt;
  return *pages * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

std::optional<std::uint64_t> PosixSoundMemory::memoryLeftUnderLimit() {
  std::ifstream groups("/proc/self/cgroup");
  std::string lines((std::istreambuf_iterator<char>(groups)), std::istreambuf_iterator<char>());
  std::optional<std::uint64_t> limit = cgroupMemoryLimit(lines, "/sys/fs/cgroup");
  if (!limit) return std::nullopt;
  // Without a resident figure the whole limit counts as left.
  std::uint64_t held = residentBytes().value_or(0);
  // A process already above its limit gets 0 rather than a wrapped value.
  return held < *limit ? *limit - held : 0;
}

std::uint8_t* PosixSoundMemory::obtain(std::size_t size, std::size_t filled) {
  if (size < kMappedBlockSize) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(size));
    // Only the bytes past filled are zeroed, because the caller writes the first filled ones
    // itself.
    filled = std::min(filled, size);
    if (block != nullptr) std::fill(block + filled, block + size, std::uint8_t{0});
    return block;
  }
  // Untouched pages of the mapping read as zero and take no memory until written.
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  ::madvise(memory, size, MADV_HUGEPAGE);
  filled = std::min(filled, size);
  // An older kernel without MADV_POPULATE_WRITE (EINVAL) just faults the
  // pages in as they are filled; ENOMEM means the memory is not there.
  if (filled != 0 && ::madvise(memory, filled, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
    ::munmap(memory, size);
    return nullptr;
  }
  return static_cast<std::uint8_t*>(memory);
}

std::uint64_t PosixSoundMemory::physicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void PosixSoundMemory::release(std::uint8_t* block, std::size_t size) {
  // The size picks the path, so it must match the one given to obtain.
  if (size < kMappedBlockSize) {
    std::free(block);
  } else {
    ::munmap(block, size);
  }
}

}  // namespace quennix::posix
