#include "listing/file_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "listing/mask.h"

namespace quennix {
namespace {

constexpr std::size_t kMaxEntries = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

struct Search {
  std::string folder;  // "" or ending in a separator
  std::string pattern;
  bool walk = false;
  std::optional<FoundEntry> exact;  // what the argument names, when it names a file
};

// A file one argument found.
struct Candidate {
  ListedFile file;
  std::optional<FileIdentity> identity;
  bool link = false;
};

Search searchFor(FileSystem& files, const std::string& argument, const SearchRules& rules) {
  std::string_view separators = files.separators();
  std::optional<FoundEntry> found;
  if (!hasWildcards(argument)) {
    found = files.lookUp(argument);
    if (found && found->kind == FoundKind::folder) {
      return Search{withFinalSeparator(argument, separators), "*", rules.walkFolders, std::nullopt};
    }
  }
  MaskParts parts = splitMask(argument, separators);
  return Search{std::string(parts.directory), std::string(parts.pattern), rules.walkMasks, found};
}

// A folder as its line names it: its path below the argument's folder, or
// that folder itself ("." for the current one).
std::string folderLine(const Search& search, const std::string& subfolder, std::string_view separators) {
  std::string_view shown = withoutFinalSeparator(subfolder.empty() ? search.folder : subfolder, separators);
  return shown.empty() ? "." : std::string(shown);
}

// The candidate for a found entry, unless it is a folder or leads to one.
std::optional<Candidate> candidateFor(FileSystem& files, ListedFile file, const FoundEntry& found) {
  Candidate candidate{std::move(file), found.identity, found.kind == FoundKind::link};
  if (candidate.link) {
    std::optional<FoundEntry> target = files.lookUp(candidate.file.path());
    if (target && target->kind == FoundKind::folder) return std::nullopt;
    candidate.identity = target ? target->identity : std::nullopt;
  } else if (!candidate.identity) {
    candidate.identity = files.identityOf(candidate.file.path());
  }
  return candidate;
}

// The files of one argument, added to the list in the order found, each
// file once. A link counts only where the file it leads to is listed
// neither as itself by this argument nor by an earlier one; as the file
// may come later, each link holds its place in the list until the
// argument's files are all found, and then stays or goes.
class ArgumentFiles {
 public:
  explicit ArgumentFiles(Collected& collected) : collected_(collected) {}

  // Once the list is full (links not yet settled count), nothing more.
  void add(Candidate candidate) {
    if (collected_.files.size() == kMaxEntries) {
      full_ = true;
      return;
    }
    if (candidate.identity && candidate.link) {
      links_.push_back({collected_.files.size(), *candidate.identity});
    } else if (candidate.identity && !collected_.identities.insert(*candidate.identity).second) {
      return;
    }
    collected_.files.push_back(std::move(candidate.file));
  }

  // Keeps each link whose file is not listed otherwise, the first of
  // several to one file; false where the list became full.
  bool settle() {
    std::size_t kept = links_.empty() ? collected_.files.size() : links_.front().place;
    std::size_t next = 0;
    for (std::size_t place = kept; place < collected_.files.size(); ++place) {
      if (next < links_.size() && links_[next].place == place) {
        if (!collected_.identities.insert(links_[next++].leadsTo).second) continue;
      }
      if (kept != place) collected_.files[kept] = std::move(collected_.files[place]);
      ++kept;
    }
    collected_.files.resize(kept);
    return !full_;
  }

 private:
  struct Link {
    std::size_t place;  // in the list
    FileIdentity leadsTo;
  };
  Collected& collected_;
  std::vector<Link> links_;  // in the order found
  bool full_ = false;
};

// One folder of the search in the list's order, named among the unreadable
// ones unless it was read whole (or is the mask's own folder, missing).
FolderListing readListed(FileSystem& files, const Search& search, const std::string& subfolder,
                         std::string_view pattern, Collected& collected) {
  FolderListing listing = files.readFolder(search.folder + subfolder, pattern);
  bool topMissing = listing.state == ListingState::missing && subfolder.empty();
  if (listing.state != ListingState::read && !topMissing) {
    collected.unreadableFolders.push_back(folderLine(search, subfolder, files.separators()));
  }
  if (!listing.ordered) {
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  }
  return listing;
}

// Reads one folder of the search: its matching files to `found`, and with
// `below` the folders in it, in order.
void readOne(FileSystem& files, const Search& search, const std::string& subfolder, ArgumentFiles& found,
             std::vector<std::string>* below, Collected& collected) {
  FolderListing listing = readListed(files, search, subfolder, search.pattern, collected);
  for (const FoundEntry& entry : listing.entries) {
    if (entry.kind == FoundKind::folder) {
      if (below != nullptr && !listing.matched) below->push_back(entry.name);
      continue;
    }
    if (entry.kind == FoundKind::folderLink) continue;
    if (!listing.matched && !matchesPattern(search.pattern, entry.name)) continue;
    if (auto candidate = candidateFor(files, ListedFile{search.folder, subfolder, entry.name}, entry)) {
      found.add(std::move(*candidate));
    }
  }
  if (below != nullptr && listing.matched && listing.state == ListingState::read) {
    // The system matched the pattern: the folders need a look of their own.
    FolderListing folders = readListed(files, search, subfolder, "*", collected);
    for (const FoundEntry& entry : folders.entries) {
      if (entry.kind == FoundKind::folder) below->push_back(entry.name);
    }
  }
}

// Depth first: a folder's files, then each folder below it in turn.
void walk(FileSystem& files, const Search& search, ArgumentFiles& found, Collected& collected) {
  FileIdentitySet walked;  // a folder that two paths reach (a bind mount) is walked once
  if (std::optional<FileIdentity> root = files.identityOf(search.folder)) walked.insert(*root);
  std::vector<std::string> pending = {""};  // the next to walk last
  while (!pending.empty()) {
    std::string subfolder = std::move(pending.back());
    pending.pop_back();
    std::vector<std::string> below;
    readOne(files, search, subfolder, found, &below, collected);
    for (auto name = below.rbegin(); name != below.rend(); ++name) {
      std::string next = subfolder + *name + files.separators().front();
      std::optional<FileIdentity> identity = files.identityOf(search.folder + next);
      if (identity && !walked.insert(*identity).second) continue;
      pending.push_back(std::move(next));
    }
  }
}

// Adds the files of one argument to the list as they are found.
bool addArgument(FileSystem& files, const Search& search, Collected& collected) {
  ArgumentFiles found(collected);
  if (search.walk) {
    walk(files, search, found, collected);
  } else if (search.exact) {
    if (auto candidate = candidateFor(files, ListedFile{search.folder, "", search.exact->name}, *search.exact)) {
      found.add(std::move(*candidate));
    }
  } else if (hasWildcards(search.pattern)) {
    readOne(files, search, "", found, nullptr, collected);
  }
  return found.settle();
}

}  // namespace

Collected collectFiles(FileSystem& files, const std::vector<std::string>& arguments, const SearchRules& rules) {
  Collected collected;
  for (const std::string& argument : arguments) {
    if (!addArgument(files, searchFor(files, argument, rules), collected)) break;
  }
  return collected;
}

}  // namespace quennix
