/*
 * Maps each Outcome to the fixed text that ends its console line, by indexing a table kept in
 * enumerator order.
 */
#include "outcome/outcome.h"

#include <cstddef>
#include <iterator>

namespace quennix {
namespace {

// In the order of Outcome.
constexpr std::string_view kEndings[] = {
    "Error open file.",
    "Unknown file format.",
    "Unsupported sample rate.",
    "Error create file.",
    "Error read file.",
    "Error write file.",
    "",
    "done",
    "up to date",
    "",
    "",
    "ok",
    "Damaged file.",
    "",
};
// Adding an Outcome without its ending breaks the build here; the order of the entries is not
// checked.
static_assert(std::size(kEndings) == static_cast<std::size_t>(Outcome::cancelled) + 1);

}  // namespace

std::string_view consoleEnding(Outcome outcome) { return kEndings[static_cast<std::size_t>(outcome)]; }

}  // namespace quennix
