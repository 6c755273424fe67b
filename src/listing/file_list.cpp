#include "listing/file_list.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "listing/folder_readers.h"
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

// One folder of the search in the list's order, named among the unreadable
// ones unless it was read whole (or is the mask's own folder, missing).
FolderListing readListed(FileSystem& files, const Search& search, const std::string& subfolder,
                         std::string_view pattern, std::vector<std::string>& unreadable) {
  FolderListing listing = files.readFolder(search.folder + subfolder, pattern);
  bool topMissing = listing.state == ListingState::missing && subfolder.empty();
  if (listing.state != ListingState::read && !topMissing) {
    unreadable.push_back(folderLine(search, subfolder, files.separators()));
  }
  if (!listing.ordered) {
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  }
  return listing;
}

// Reads one folder of the search: its matching files into `found`, and
// with `below` the folders in it, in order.
void readOne(FileSystem& files, const Search& search, const std::string& subfolder, std::vector<Candidate>& found,
             std::vector<std::string>* below, std::vector<std::string>& unreadable) {
  FolderListing listing = readListed(files, search, subfolder, search.pattern, unreadable);
  for (const FoundEntry& entry : listing.entries) {
    if (entry.kind == FoundKind::folder) {
      if (below != nullptr && !listing.matched) below->push_back(entry.name);
      continue;
    }
    if (entry.kind == FoundKind::folderLink) continue;
    if (!listing.matched && !matchesPattern(search.pattern, entry.name)) continue;
    if (auto candidate = candidateFor(files, ListedFile{search.folder, subfolder, entry.name}, entry)) {
      found.push_back(std::move(*candidate));
    }
  }
  if (below != nullptr && listing.matched && listing.state == ListingState::read) {
    // The system matched the pattern: the folders need a look of their own.
    FolderListing folders = readListed(files, search, subfolder, "*", unreadable);
    for (const FoundEntry& entry : folders.entries) {
      if (entry.kind == FoundKind::folder) below->push_back(entry.name);
    }
  }
}

// One folder of a walk as read: its files, the folders in it (each with
// the path below the argument's folder that the walk takes to it, and its
// identity where it can be had), and the lines of what could not be read.
struct WalkedFolder {
  std::vector<Candidate> found;
  std::vector<std::pair<std::string, std::optional<FileIdentity>>> below;
  std::vector<std::string> unreadable;
};

WalkedFolder readWalked(FileSystem& files, const Search& search, const std::string& subfolder) {
  WalkedFolder walked;
  std::vector<std::string> names;
  readOne(files, search, subfolder, walked.found, &names, walked.unreadable);
  for (const std::string& name : names) {
    std::string next = subfolder + name + files.separators().front();
    std::optional<FileIdentity> identity = files.identityOf(search.folder + next);
    walked.below.emplace_back(std::move(next), identity);
  }
  return walked;
}

// Depth first: a folder's files, then each folder below it in turn. With
// several readers the folders are read ahead on their threads; the list
// and its folder lines come in the same order.
void walk(FileSystem& files, const Search& search, std::vector<Candidate>& found, Collected& collected,
          unsigned readers) {
  FileIdentitySet walked;  // a folder that two paths reach (a bind mount) is walked once
  std::optional<FileIdentity> root = files.identityOf(search.folder);
  if (root) walked.insert(*root);
  FolderReaders<WalkedFolder> ahead([&](const std::string& subfolder) { return readWalked(files, search, subfolder); },
                                    readers);
  ahead.ask("", root);
  std::vector<std::string> pending = {""};  // the next to walk last
  while (!pending.empty()) {
    std::string subfolder = std::move(pending.back());
    pending.pop_back();
    WalkedFolder folder = ahead.take(subfolder);
    for (Candidate& candidate : folder.found) found.push_back(std::move(candidate));
    for (std::string& line : folder.unreadable) collected.unreadableFolders.push_back(std::move(line));
    for (auto next = folder.below.rbegin(); next != folder.below.rend(); ++next) {
      if (next->second && !walked.insert(*next->second).second) continue;
      pending.push_back(std::move(next->first));
    }
  }
}

std::vector<Candidate> candidatesOf(FileSystem& files, const Search& search, Collected& collected, unsigned readers) {
  std::vector<Candidate> found;
  if (search.walk) {
    walk(files, search, found, collected, readers);
  } else if (search.exact) {
    if (auto candidate = candidateFor(files, ListedFile{search.folder, "", search.exact->name}, *search.exact)) {
      found.push_back(std::move(*candidate));
    }
  } else if (hasWildcards(search.pattern)) {
    readOne(files, search, "", found, nullptr, collected.unreadableFolders);
  }
  return found;
}

// Adds one argument's files, each file once; false once the list is full.
bool addFiles(std::vector<Candidate>& found, Collected& collected) {
  FileIdentitySet ownPlaces;  // of files that this argument found as themselves, where it found links
  bool links = std::any_of(found.begin(), found.end(), [](const Candidate& candidate) { return candidate.link; });
  for (const Candidate& candidate : found) {
    if (!links) break;
    if (!candidate.link && candidate.identity && !collected.identities.contains(*candidate.identity)) {
      ownPlaces.insert(*candidate.identity);
    }
  }
  // Room for the argument's files in one step, not one for each doubling;
  // the list still grows at least twofold where it grows.
  std::size_t needed = collected.files.size() + found.size();
  if (needed > collected.files.capacity()) collected.files.reserve(std::max(needed, 2 * collected.files.capacity()));
  for (Candidate& candidate : found) {
    if (candidate.identity) {
      if (candidate.link && ownPlaces.contains(*candidate.identity)) continue;
      if (!collected.identities.insert(*candidate.identity).second) continue;
    }
    if (collected.files.size() == kMaxEntries) return false;
    collected.files.push_back(std::move(candidate.file));
  }
  return true;
}

}  // namespace

Collected collectFiles(FileSystem& files, const std::vector<std::string>& arguments, const SearchRules& rules) {
  Collected collected;
  for (const std::string& argument : arguments) {
    Search search = searchFor(files, argument, rules);
    std::vector<Candidate> found = candidatesOf(files, search, collected, rules.readers);
    if (!addFiles(found, collected)) break;
  }
  return collected;
}

}  // namespace quennix
