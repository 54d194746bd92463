// Directory listings kept between loads, each given again only while the directory's stat says it is unchanged.
#include "import/directory_listings.h"

#include <dirent.h>

#include <cstring>

DIRECTORY_LISTINGS g_DirectoryListings;

namespace
{
bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the names were read late enough after the directory's last change that a later change cannot have left
// its times as they were.
bool ListedWellAfterChange(const DIRECTORY_LISTING& listing)
{
    const timespec& last = listing.changed.tv_sec > listing.modified.tv_sec ? listing.changed : listing.modified;
    return listing.listedAt.tv_sec - last.tv_sec >= kTrustedListingAge;
}

// Read with the C library's directory stream, which takes fewer system calls than a directory iterator.
std::shared_ptr<const std::vector<std::string>> ReadNames(const std::string& directory)
{
    auto names = std::make_shared<std::vector<std::string>>();
    if (DIR* stream = opendir(directory.c_str()))
    {
        while (const dirent* entry = readdir(stream))
        {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            {
                names->push_back(name);
            }
        }
        closedir(stream);
    }
    return names;
}
} // namespace

bool ListingStillHolds(const DIRECTORY_LISTING& listing, const struct stat& now)
{
    return listing.device == static_cast<unsigned long>(now.st_dev) &&
           listing.inode == static_cast<unsigned long>(now.st_ino) && SameTime(listing.modified, now.st_mtim) &&
           SameTime(listing.changed, now.st_ctim) && ListedWellAfterChange(listing);
}

std::shared_ptr<const std::vector<std::string>> ListDirectory(const std::string& directory)
{
    struct stat now;
    if (stat(directory.c_str(), &now) != 0 || !S_ISDIR(now.st_mode))
    {
        return std::make_shared<std::vector<std::string>>();
    }
    std::unordered_map<std::string, DIRECTORY_LISTING>& kept = g_DirectoryListings.byPath;
    auto found = kept.find(directory);
    if (found != kept.end() && ListingStillHolds(found->second, now))
    {
        return found->second.names;
    }
    if (found == kept.end())
    {
        if (kept.size() >= kMaxListedDirectories)
        {
            kept.clear();
        }
        found = kept.emplace(directory, DIRECTORY_LISTING()).first;
    }
    DIRECTORY_LISTING& listing = found->second;
    // The clock is read before the names, so that a change made while they are read counts as made after them.
    clock_gettime(CLOCK_REALTIME, &listing.listedAt);
    listing.names = ReadNames(directory);
    listing.device = static_cast<unsigned long>(now.st_dev);
    listing.inode = static_cast<unsigned long>(now.st_ino);
    listing.modified = now.st_mtim;
    listing.changed = now.st_ctim;
    return listing.names;
}
