/*
 * Gives the effective user's name from the password database, or none where the lookup fails.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/posix_platform.h"

namespace quennix::posix {

std::optional<std::string> PosixLoginName::loginName() {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // Found stays null where no entry matches the user, which also gives none.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

}  // namespace quennix::posix
