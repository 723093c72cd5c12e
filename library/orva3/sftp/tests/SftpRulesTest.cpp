// SftpRules: the modes a client's asking makes, and the place REALPATH
// answers for a path's text.
#include "orva3/sftp/SftpRules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orva3::sftp {
namespace {

TEST(SftpRules, AModeKeepsItsPermissionBitsAndTheOwnersOwn)
{
    struct Case {
        unsigned int asked;
        bool folder;
        unsigned int mask;
        unsigned int allowed;   // what a new entry is made with (the kernel masks it)
        unsigned int settable;  // what SETSTAT sets
    };
    const Case cases[] = {
        {0755, false, 022, 0755, 0755},  // execute bits are a file's too
        {0600, false, 022, 0600, 0600},
        {0640, false, 027, 0640, 0640},
        {0666, false, 027, 0666, 0640},  // never more open than the service's mask
        {04755, false, 022, 0755, 0755},  // no set-user, set-group or sticky bit
        {01777, true, 022, 0777, 0755},
        {0000, false, 022, 0600, 0600},  // the owner's reading and writing stay
        {0000, true, 022, 0700, 0700},   // and a folder's searching
        {0644, false, 0777, 0644, 0600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.allowed, SftpRules::allowedMode(c.asked, c.folder)) << std::oct << c.asked;
        EXPECT_EQ(c.settable, SftpRules::settableMode(c.asked, c.folder, c.mask)) << std::oct << c.asked;
    }
}

TEST(SftpRules, TheProcessUmaskIsTheKernels)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned int>(mask), SftpRules::processUmask());
}

TEST(SftpRules, APlaceIsThePathsTextNeverAboveTheHome)
{
    struct Case {
        const char* current;
        const char* path;
        const char* place;
    };
    const Case cases[] = {
        {"/", ".", "/"},
        {"/", "..", "/"},
        {"/", "/..", "/"},
        {"/", "../../etc/passwd", "/etc/passwd"},
        {"/pub", ".", "/pub"},
        {"/pub", "..", "/"},
        {"/pub", "a/./b/../c", "/pub/a/c"},
        {"/pub", "/x//y/", "/x/y"},
        {"/pub", "\\x\\y", "/x/y"},
        {"/pub/sub", "../../..", "/"},
        {"/", "", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.place, SftpRules::placeFrom(c.current, c.path)) << c.current << " " << c.path;
}

}  // namespace
}  // namespace orva3::sftp
