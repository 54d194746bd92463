// Directory listings kept between loads: a kept listing holds only while the directory's stat is the same and the
// names were read well after its last change, and every change to a listed directory shows in the next listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "import/directory_listings.h"

TEST(DirectoryListings, AKeptListingHoldsOnlyForTheSameDirectoryUnchangedSinceWellBeforeItWasRead)
{
    struct stat now = {};
    now.st_dev = 3;
    now.st_ino = 40;
    now.st_mtim = {1000, 500};
    now.st_ctim = {1001, 0};
    DIRECTORY_LISTING kept;
    kept.device = 3;
    kept.inode = 40;
    kept.modified = now.st_mtim;
    kept.changed = now.st_ctim;
    const struct
    {
        const char* what;
        void (*change)(DIRECTORY_LISTING*, struct stat*);
        bool holds;
    } cases[] = {
        {"read two seconds after the change", [](DIRECTORY_LISTING*, struct stat*) {}, true},
        {"read within a second of the change", [](DIRECTORY_LISTING* l, struct stat*) { l->listedAt.tv_sec = 1002; },
         false},
        {"read before the status change", [](DIRECTORY_LISTING* l, struct stat*) { l->changed.tv_sec = 1003; }, false},
        {"modified since, in the same second", [](DIRECTORY_LISTING*, struct stat* s) { s->st_mtim.tv_nsec = 501; },
         false},
        {"status changed since", [](DIRECTORY_LISTING*, struct stat* s) { s->st_ctim.tv_sec = 1010; }, false},
        {"another directory at the path", [](DIRECTORY_LISTING*, struct stat* s) { s->st_ino = 41; }, false},
        {"another device", [](DIRECTORY_LISTING*, struct stat* s) { s->st_dev = 4; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DIRECTORY_LISTING listing = kept;
        listing.listedAt = {1003, 0};
        struct stat status = now;
        c.change(&listing, &status);
        EXPECT_EQ(ListingStillHolds(listing, status), c.holds);
    }
}

namespace
{
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

void Touch(const std::string& path)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fclose(file);
    }
}
} // namespace

// Each change is made once right after a listing (within the tick of the last change) and once to a directory
// whose listing is trusted.
TEST(DirectoryListings, EveryChangeToAListedDirectoryShowsInTheNextListing)
{
    char pattern[] = "/tmp/tarn-listing-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = std::string(pattern) + "/";
    using NAMES = std::vector<std::string>;
    Touch(directory + "a.tga");
    EXPECT_EQ(*ListDirectory(directory), NAMES({"a.tga"}));
    Touch(directory + "B.TGA");
    EXPECT_EQ(Sorted(*ListDirectory(directory)), NAMES({"B.TGA", "a.tga"}));

    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(Sorted(*ListDirectory(directory)), NAMES({"B.TGA", "a.tga"})); // read anew, trusted from now on
    EXPECT_EQ(Sorted(*ListDirectory(directory)), NAMES({"B.TGA", "a.tga"}));
    ASSERT_EQ(std::rename((directory + "B.TGA").c_str(), (directory + "b.tga").c_str()), 0);
    EXPECT_EQ(Sorted(*ListDirectory(directory)), NAMES({"a.tga", "b.tga"}));
    std::remove((directory + "a.tga").c_str());
    EXPECT_EQ(*ListDirectory(directory), NAMES({"b.tga"}));

    std::remove((directory + "b.tga").c_str());
    rmdir(pattern);
    EXPECT_EQ(*ListDirectory(directory), NAMES());
}
