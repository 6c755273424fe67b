// The memory limit a cgroup sets, as the POSIX platform reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/posix_platform.h"
#include "posix_program.h"

namespace quennix {
namespace {

// Parent folders are made first, so one call can write a file several levels deep under the
// temporary root. The text is written followed by a newline.
void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text << "\n";
}

// Each row is cgroup membership text, read against the fake tree built above. "0::/a/b/c" walks
// a/b/c, a/b and a, taking the least of 5000, "max" and 1000, which is 1000. A version 1 "memory"
// line reads memory.limit_in_bytes under "memory/". The huge value and an unreadable number each
// give no limit. With both versions present, "/x/y" (2000) and "/a/b/c" (1000) yield 1000. Text
// without a memory line, or an empty string, gives none.
TEST(CgroupMemoryLimit, IsTheLeastOfTheGroupAndItsParentsInEitherVersion) {
  test::TempDir root;
  writeText(root.file("a/memory.max"), "1000");
  writeText(root.file("a/b/memory.max"), "max");
  writeText(root.file("a/b/c/memory.max"), "5000");
  writeText(root.file("memory/x/memory.limit_in_bytes"), "9223372036854771712");  // version 1's "none"
  writeText(root.file("memory/x/y/memory.limit_in_bytes"), "2000");
  writeText(root.file("memory/z/memory.limit_in_bytes"), "not a number");
  const struct {
    const char* lines;
    std::optional<std::uint64_t> limit;
    // clang-format off
  } rows[] = {
      {"0::/a/b/c\n",                    1000},
      {"0::/a/b\n",                      1000},
      {"0::/\n",                         std::nullopt},
      {"0::/missing\n",                  std::nullopt},
      {"4:memory:/x/y\n0::/\n",          2000},
      {"4:memory:/x\n",                  std::nullopt},
      {"4:memory:/z\n",                  std::nullopt},
      {"4:memory:/x/y\n0::/a/b/c",       1000},
      {"9:name=systemd:/\n4:cpu:/a\n",   std::nullopt},
      {"",                               std::nullopt},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(posix::cgroupMemoryLimit(row.lines, root.path), row.limit) << row.lines;
  }
}

}  // namespace
}  // namespace quennix
