// SftpRules: the modes a client's asking makes, the place REALPATH
// answers for a path's text, what an OPEN asks, and the writes a storage
// can serve.
#include "orva3/sftp/SftpRules.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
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

// An OPEN's flags as OpenSSH's server reads them into open(2)'s; an
// exclusive create writes (the policy asks it a new file's upload) even
// with neither READ nor WRITE, as O_RDONLY|O_CREAT|O_EXCL makes a file.
TEST(SftpRules, AnOpensFlagsTellWhatItAsks)
{
    struct Case {
        std::uint32_t flags;
        bool reads;
        bool writes;
        bool makesNew;
    };
    constexpr std::uint32_t READ = SSH_FXF_READ;
    constexpr std::uint32_t WRITE = SSH_FXF_WRITE;
    constexpr std::uint32_t CREAT = SSH_FXF_CREAT;
    constexpr std::uint32_t EXCL = SSH_FXF_EXCL;
    const Case cases[] = {
        {READ, true, false, false},
        {0, true, false, false},
        {WRITE | CREAT | SSH_FXF_TRUNC, false, true, false},
        {READ | WRITE, true, true, false},
        {SSH_FXF_APPEND, false, true, false},
        {WRITE | CREAT | EXCL, false, true, true},
        {CREAT | EXCL, false, true, true},
        {READ | CREAT | EXCL, true, true, true},
        {READ | EXCL, true, false, false},  // EXCL without CREAT: open(2) ignores it
        {WRITE | EXCL, false, true, false},
    };
    for (const Case& c : cases) {
        const SftpRules::OpenAsk ask = SftpRules::openAsk(c.flags);
        EXPECT_EQ(c.reads, ask.reads) << std::hex << c.flags;
        EXPECT_EQ(c.writes, ask.writes) << std::hex << c.flags;
        EXPECT_EQ(c.makesNew, ask.makesNew) << std::hex << c.flags;
    }
}

// What a storage without a capability is refused: an append; an open that
// keeps a file's bytes to write among them; a write away from where the
// bytes so far end. Everything else is a new or emptied file written in
// order, which every storage serves.
TEST(SftpRules, AStorageIsAskedOnlyWhatItsCapabilitiesServe)
{
    using storage::Capabilities;
    Capabilities appends;
    appends.append = true;
    Capabilities anywhere;
    anywhere.writeAtOffset = true;
    struct Case {
        std::uint32_t flags;
        std::int64_t existing;  // the size there; -1: no file
        Capabilities can;
        bool served;
    };
    constexpr std::uint32_t WRITE = SSH_FXF_WRITE;
    const Case opens[] = {
        {WRITE | SSH_FXF_CREAT | SSH_FXF_TRUNC, 10, Capabilities::none(), true},
        {WRITE | SSH_FXF_CREAT, -1, Capabilities::none(), true},
        {WRITE, 0, Capabilities::none(), true},  // an empty file: nothing to keep
        {WRITE, 10, Capabilities::none(), false},
        {WRITE | SSH_FXF_READ, 10, Capabilities::none(), false},
        {WRITE, 10, anywhere, true},
        {WRITE | SSH_FXF_APPEND | SSH_FXF_CREAT, -1, Capabilities::none(), false},
        {WRITE | SSH_FXF_APPEND, 10, anywhere, false},
        {WRITE | SSH_FXF_APPEND, 10, appends, true},
        {WRITE | SSH_FXF_APPEND | SSH_FXF_TRUNC, 10, Capabilities::all(), true},
    };
    for (const Case& c : opens)
        EXPECT_EQ(c.served, SftpRules::storageServesOpen(c.can, c.flags, c.existing))
            << std::hex << c.flags << std::dec << " " << c.existing;

    EXPECT_TRUE(SftpRules::storageServesWrite(Capabilities::none(), 0, 0));
    EXPECT_TRUE(SftpRules::storageServesWrite(Capabilities::none(), 4096, 4096));
    EXPECT_FALSE(SftpRules::storageServesWrite(Capabilities::none(), 4096, 8192)) << "a gap";
    EXPECT_FALSE(SftpRules::storageServesWrite(Capabilities::none(), 4096, 0)) << "back over what was written";
    EXPECT_TRUE(SftpRules::storageServesWrite(anywhere, 4096, 0));
    EXPECT_TRUE(SftpRules::storageServesWrite(anywhere, 0, 8192));
}

}  // namespace
}  // namespace orva3::sftp
