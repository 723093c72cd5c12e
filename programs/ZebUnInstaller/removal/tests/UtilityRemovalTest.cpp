// Which folders the removal may delete in: never a protected folder, never
// through a link, only the installation the wizard runs from and a data
// folder that holds the installation's settings.
#include "../UtilityRemoval.h"

#include "../../../OrvaFtpServer/records/AccessConfig.h"
#include "RemovalFolder.h"

class UtilityRemovalTest : public RemovalFolder {};

TEST_F(UtilityRemovalTest, OnlyTheLinkItselfIsALink)
{
    makeDir("dir");
    makeFile("file", "x");
    makeLink(lx("dir"), "dirlink");
    makeLink(lx("nowhere"), "dangling");
    EXPECT_TRUE(UtilityRemoval::isLink(win("dirlink")));
    // With a trailing separator Linux would resolve the link and look at the folder behind it, so
    // the separator has to be dropped before the check.
    EXPECT_TRUE(UtilityRemoval::isLink(win("dirlink") + "\\"));
    // The target does not exist, so the answer must come from the link itself.
    EXPECT_TRUE(UtilityRemoval::isLink(win("dangling")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("dir")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("file")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("missing")));
    // Only the last part of the path counts; a link further up does not make the path a link.
    EXPECT_FALSE(UtilityRemoval::isLink(win("dirlink/inside")));
}

TEST_F(UtilityRemovalTest, TheProgramFolderMustBeTheRealParentOfTheWizardsBinFolder)
{
    makeFile("apps/prog/bin/ZebUnInstaller", "wizard");
    makeDir("apps/other/bin");
    makeLink(lx("apps/prog"), "proglink");
    const std::string wizard = win("apps/prog/bin/ZebUnInstaller");
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("apps/prog"), wizard));
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("apps/prog") + "\\", wizard));
    // Both sides are compared by where they really lie, so a link to the folder or a detour
    // through ".." is still the same folder.
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("proglink"), wizard));
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("apps/other/../prog"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/other"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/prog/bin"), wizard));
    // The file name alone is not enough: the wizard's path must have a bin folder between the
    // program folder and the file.
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/prog"), win("apps/prog/ZebUnInstaller")));
    // The path has the right form, with bin directly below, but the root of the drive is refused.
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder("C:\\", "C:\\bin\\ZebUnInstaller"));
}

TEST_F(UtilityRemovalTest, CanRemoveOnlyARealInstallationNamedByAbsolutePaths)
{
    makeFile("home/apps/prog/bin/ZebUnInstaller", "wizard");
    makeInstalledData("home/apps/prog");
    makeInstalledData("home/apps/data");
    makeDir("elsewhere");
    makeLink(lx("elsewhere"), "home/apps/datalink");
    makeFile("home/apps/file", "x");
    const std::string wizard = win("home/apps/prog/bin/ZebUnInstaller");
    const std::string program = win("home/apps/prog");
    EXPECT_TRUE(UtilityRemoval::canRemove(program, win("home/apps/data"), wizard));
    // Program and data may share one folder.
    EXPECT_TRUE(UtilityRemoval::canRemove(program, program, wizard));
    // Half an installation: its data folder is gone, the rest is removed.
    EXPECT_TRUE(UtilityRemoval::canRemove(program, win("home/apps/missing"), wizard));
    // A missing data folder is accepted, a missing program folder is not.
    EXPECT_FALSE(UtilityRemoval::canRemove(win("home/apps/missing"), win("home/apps/data"), wizard));

    const std::string refused[] = {
        "",                           // nothing recorded
        "home\\apps\\data",           // relative
        win("home/apps/file"),        // not a folder
        win("home/apps/datalink"),    // a link
        win("home"),                  // the user's home
        "C:\\tmp",                    // a top folder
        "C:\\usr\\local",             // the system's
    };
    // Each path is tried in both roles, as the data folder beside a good program folder and as the
    // program folder beside good data.
    for (const std::string& data : refused) {
        EXPECT_FALSE(UtilityRemoval::canRemove(program, data, wizard)) << data;
        EXPECT_FALSE(UtilityRemoval::canRemove(data, win("home/apps/data"), wizard)) << data;
    }
    // Real data, but not the folder above the wizard's bin, so it cannot be the program folder.
    EXPECT_FALSE(UtilityRemoval::canRemove(win("home/apps/data"), win("home/apps/data"), wizard));
}

TEST_F(UtilityRemovalTest, ADataFolderHoldsTheInstallationOnlyWithItsOwnSettingsFile)
{
    makeInstalledData("installed");
    // A user's folder with the installed subfolders' names but no settings.
    for (const char* name : {"bin/tool", "txt/notes.txt", "log/today.log", "ftproot/upload.bin"})
        makeFile(std::string("documents/") + name, name);
    // XML that breaks off in the middle, followed by well-formed XML with another root element:
    // the file has to be parsed, not just found.
    makeFile("damaged/cnf/config.xml", "<application><config>");
    makeFile("foreign/cnf/config.xml", "<?xml version=\"1.0\"?><settings/>");
    makeFile("empty/cnf/config.xml", "");
    // A folder bearing the settings file's name.
    makeDir("folder/cnf/config.xml");
    // A complete installation, so the two cases that link into it can only be refused because of
    // the link, once at the file and once at cnf.
    makeInstalledData("elsewhere");
    makeLink(lx("elsewhere/cnf/config.xml"), "linked-file/cnf/config.xml");
    makeLink(lx("elsewhere/cnf"), "linked-folder/cnf");
    struct Case {
        const char* folder;
        bool holds;
    } cases[] = {
        {"installed", true},   {"documents", false},   {"damaged", false},     {"foreign", false}, {"empty", false},
        {"folder", false},     {"linked-file", false}, {"linked-folder", false}, {"missing", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UtilityRemoval::holdsInstallation(win(c.folder)), c.holds) << c.folder;
    EXPECT_TRUE(UtilityRemoval::holdsInstallation(win("installed") + "\\"));
}

TEST_F(UtilityRemovalTest, AnEmptyFolderIsRemovedButNeverALinkOrAFolderThatHoldsSomething)
{
    makeDir("empty");
    makeDir("target");
    // The link leads to an empty folder, which would be deletable if the link were followed.
    makeLink(lx("target"), "link");
    makeLink(lx("nowhere"), "dangling");
    makeFile("full/file", "x");
    EXPECT_FALSE(UtilityRemoval::removeEmptyFolder(win("link")));
    EXPECT_FALSE(UtilityRemoval::removeEmptyFolder(win("link") + "\\"));
    EXPECT_FALSE(UtilityRemoval::removeEmptyFolder(win("dangling")));
    EXPECT_FALSE(UtilityRemoval::removeEmptyFolder(win("full")));
    // An empty path is answered with false.
    EXPECT_FALSE(UtilityRemoval::removeEmptyFolder(""));
    EXPECT_TRUE(exists("link"));
    EXPECT_TRUE(exists("dangling"));
    EXPECT_TRUE(exists("target"));
    EXPECT_TRUE(exists("full/file"));
    // The separator at the end does no harm when the folder is real.
    EXPECT_TRUE(UtilityRemoval::removeEmptyFolder(win("empty") + "\\"));
    EXPECT_FALSE(exists("empty"));
}

TEST_F(UtilityRemovalTest, TheWizardsOwnPathIsTheProgramFile)
{
    char target[4096];
    // readlink() does not end its result with a zero byte, so the string below is built from the
    // returned length.
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    ASSERT_GT(length, 0);
    std::string expected;
    ASSERT_TRUE(win32::fromLinuxPath(std::string(target, static_cast<std::size_t>(length)), expected));
    EXPECT_EQ(UtilityRemoval::getProgramPath(), expected);
    // The folder comes without a trailing separator: folder, separator and the part after the last
    // separator together give the full path again.
    EXPECT_EQ(UtilityRemoval::getProgramFolder() + "\\" + expected.substr(expected.rfind('\\') + 1), expected);
}
