// The login name of the user who runs the conversion.
#pragma once

#include <optional>
#include <string>

namespace quennix {

class LoginNameSource {
 public:
  virtual ~LoginNameSource() = default;

  // The current user's login name, its bytes as the system stores them;
  // none when the system has none for this user.
  virtual std::optional<std::string> loginName() = 0;
};

}  // namespace quennix
