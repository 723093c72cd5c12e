// Which folders the removal may delete in: never the machine's top folders
// or the user's home, never through a link, and only the installation the
// wizard runs from.
#include "../UtilityRemoval.h"

#include "RemovalFolder.h"

class UtilityRemovalTest : public RemovalFolder {};

TEST_F(UtilityRemovalTest, TopFoldersTheHomeAndWhatLeadsToThemAreProtected)
{
    makeDir("home/prog");
    makeDir("data");
    makeLink("/usr", "home/tools");
    makeLink(lx("home"), "homelink");
    struct Case {
        std::string path;
        bool isProtected;
    };
    const Case cases[] = {
        {"C:\\", true},
        {"/", true},
        {"C:\\usr", true},
        {"C:\\tmp\\", true},
        {"C:\\usr\\..\\etc", true},
        {win("home"), true},
        {win("home") + "\\", true},
        {win(""), true},  // above the home folder
        {win("homelink"), true},
        {win("home/tools"), true},  // leads to /usr
        {win("home/prog"), false},
        {win("data"), false},
        {win("data/not-yet"), false},
        {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(UtilityRemoval::isProtected(c.path), c.isProtected) << c.path;
}

TEST_F(UtilityRemovalTest, OnlyTheLinkItselfIsALink)
{
    makeDir("dir");
    makeFile("file", "x");
    makeLink(lx("dir"), "dirlink");
    makeLink(lx("nowhere"), "dangling");
    EXPECT_TRUE(UtilityRemoval::isLink(win("dirlink")));
    EXPECT_TRUE(UtilityRemoval::isLink(win("dirlink") + "\\"));
    EXPECT_TRUE(UtilityRemoval::isLink(win("dangling")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("dir")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("file")));
    EXPECT_FALSE(UtilityRemoval::isLink(win("missing")));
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
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("proglink"), wizard));
    EXPECT_TRUE(UtilityRemoval::isOwnProgramFolder(win("apps/other/../prog"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/other"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/prog/bin"), wizard));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder(win("apps/prog"), win("apps/prog/ZebUnInstaller")));
    EXPECT_FALSE(UtilityRemoval::isOwnProgramFolder("C:\\", "C:\\bin\\ZebUnInstaller"));
}

TEST_F(UtilityRemovalTest, CanRemoveOnlyARealInstallationNamedByAbsolutePaths)
{
    makeFile("home/apps/prog/bin/ZebUnInstaller", "wizard");
    makeDir("home/apps/data");
    makeDir("elsewhere");
    makeLink(lx("elsewhere"), "home/apps/datalink");
    makeFile("home/apps/file", "x");
    const std::string wizard = win("home/apps/prog/bin/ZebUnInstaller");
    const std::string program = win("home/apps/prog");
    EXPECT_TRUE(UtilityRemoval::canRemove(program, win("home/apps/data"), wizard));
    EXPECT_TRUE(UtilityRemoval::canRemove(program, program, wizard));

    const std::string refused[] = {
        "",                           // nothing recorded
        "home\\apps\\data",           // relative
        win("home/apps/missing"),     // not there
        win("home/apps/file"),        // not a folder
        win("home/apps/datalink"),    // a link
        win("home"),                  // the user's home
        "C:\\tmp",                    // a top folder
    };
    for (const std::string& data : refused) {
        EXPECT_FALSE(UtilityRemoval::canRemove(program, data, wizard)) << data;
        EXPECT_FALSE(UtilityRemoval::canRemove(data, win("home/apps/data"), wizard)) << data;
    }
    EXPECT_FALSE(UtilityRemoval::canRemove(win("home/apps/data"), win("home/apps/data"), wizard));
}

TEST_F(UtilityRemovalTest, TheWizardsOwnPathIsTheProgramFile)
{
    char target[4096];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    ASSERT_GT(length, 0);
    std::string expected;
    ASSERT_TRUE(win32::fromLinuxPath(std::string(target, static_cast<std::size_t>(length)), expected));
    EXPECT_EQ(UtilityRemoval::getProgramPath(), expected);
    EXPECT_EQ(UtilityRemoval::getProgramFolder() + "\\" + expected.substr(expected.rfind('\\') + 1), expected);
}
