// The entry names of directories, kept from one load to the next. A document whose image is missing, or named in
// another letter case, has its directory listed at every load, and a listing costs about ten times the stat that
// tells whether the one kept is still the directory's.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One directory as it was listed: the names of its entries ("." and ".." aside) in the order the system gave
// them, and what its stat said then.
struct DIRECTORY_LISTING
{
    std::shared_ptr<const std::vector<std::string>> names;
    unsigned long device = 0; // st_dev
    unsigned long inode = 0;  // st_ino
    timespec modified = {};   // st_mtim: an entry added, removed or renamed moves it
    timespec changed = {};    // st_ctim
    timespec listedAt = {};   // the system's real-time clock when the names were read
};

struct DIRECTORY_LISTINGS
{
    std::unordered_map<std::string, DIRECTORY_LISTING> byPath; // keyed by the path as asked for
};

// Written and read by ListDirectory alone; valid for the whole process, emptied when it holds
// kMaxListedDirectories directories and another one is listed.
extern DIRECTORY_LISTINGS g_DirectoryListings;

constexpr size_t kMaxListedDirectories = 64;
constexpr time_t kTrustedListingAge = 2; // seconds

// The entry names of directory (none when it cannot be listed). The names kept from an earlier call are given
// again while the directory's stat is the same as when they were read, and they were read at least
// kTrustedListingAge seconds after its last change: a file system keeps times only as finely as its clock ticks,
// so an entry added within the same tick as the change before it would leave the times as they were.
std::shared_ptr<const std::vector<std::string>> ListDirectory(const std::string& directory);

// Whether listing's names are still the entries of the directory whose stat is now, by the rule above.
bool ListingStillHolds(const DIRECTORY_LISTING& listing, const struct stat& now);
