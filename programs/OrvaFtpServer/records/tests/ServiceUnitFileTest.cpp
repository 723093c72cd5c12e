// The setup wizard's systemd unit: filled in from the installed template,
// installed with its user, folders and systemctl steps, taken back whole
// when a step fails, and removed by the removal exactly as noted.
// systemctl, useradd, chown and userdel are stand-ins on PATH that note
// their arguments, so the machine's own systemd and users are never
// touched; the stand-in systemctl enables as the real one does, with a link
// in a .wants folder beside the unit.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../ServiceUnitFile.h"
#include "RecordsTestSupport.h"

namespace {

class ServiceUnitFileTest : public records_test::TempFolderTest {
protected:
    void SetUp() override
    {
        records_test::TempFolderTest::SetUp();
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        ASSERT_EQ(0, std::system(("mkdir -p " + linuxPath("tools") + " " + linuxPath("prog/cnf") + " " +
                                  linuxPath("prog/bin") + " " + linuxPath("data/cnf") + " " + linuxPath("root"))
                                     .c_str()));
        writeRaw("data/cnf/config.xml", "settings");
        writeSystemctl("");
        for (const char* tool : {"useradd", "userdel", "chown"}) tool_(tool, 0);
        setenv("PATH", (linuxPath("tools") + ":" + savedPath).c_str(), 1);
        writeRaw("prog/cnf/orva-ftpd.service",
                 "User=@ORVA_USER@\nExecStart=@ORVA_BIN_DIR@/OrvaFtpServer --service\n"
                 "ProtectHome=@ORVA_PROTECT_HOME@\nReadWritePaths=@ORVA_DATA_DIR@ @ORVA_ROOT_DIR@\n");
        writeRaw("prog/cnf/orva-ftpd-user.service", "ExecStart=@ORVA_BIN_DIR@/OrvaFtpServer --service\n");
        // Not there yet: the install makes it, and a take-back removes it.
        ServiceUnitFile::setUnitFolder(linuxPath("config/units"));
    }

    void TearDown() override
    {
        ServiceUnitFile::setUnitFolder("");
        setenv("PATH", savedPath.c_str(), 1);
        records_test::TempFolderTest::TearDown();
    }

    void tool(const std::string& name, const std::string& body)
    {
        writeRaw("tools/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> " + linuxPath("commands") + "\n" + body);
        chmod(linuxPath("tools/" + name).c_str(), 0755);
    }

    // A stand-in that notes "name arguments" and ends with status.
    void tool_(const std::string& name, int status) { tool(name, "exit " + std::to_string(status) + "\n"); }

    // systemctl: "enable" links the unit into a .wants folder, "disable"
    // unlinks it; the subcommand named fails (after its work), saying so.
    void writeSystemctl(const std::string& failing)
    {
        const std::string units = linuxPath("config/units");
        tool("systemctl", "case \"$2\" in\n"
                          "  enable) mkdir -p " + units + "/default.target.wants && ln -sf " + units +
                              "/orva-ftpd.service " + units + "/default.target.wants/orva-ftpd.service ;;\n"
                          "  disable) rm -f " + units + "/default.target.wants/orva-ftpd.service ;;\n"
                          "esac\n"
                          "if [ \"$2\" = \"" + failing + "\" ]; then\n"
                          "  echo \"Job for orva-ftpd.service failed because the control process exited.\" >&2\n"
                          "  exit 1\n"
                          "fi\n");
    }

    bool exists(const std::string& name) const
    {
        struct stat info;
        return lstat(linuxPath(name).c_str(), &info) == 0;
    }

    std::string commands() const { return readRaw("commands"); }

    // The install as root makes the user unless the machine has one.
    static bool makesUser() { return geteuid() == 0 && getpwnam("orva-ftpd") == nullptr; }

    std::string savedPath;
};

TEST_F(ServiceUnitFileTest, fill_namesEveryPlaceAndProtectsHomesUnlessTheRootIsInOne)
{
    const std::string unit = ServiceUnitFile::fill("U=@ORVA_USER@ B=@ORVA_BIN_DIR@ D=@ORVA_DATA_DIR@ "
                                                   "R=@ORVA_ROOT_DIR@ H=@ORVA_PROTECT_HOME@ again @ORVA_BIN_DIR@",
                                                   "/opt/o/bin", "/var/opt/o", "/srv/ftp", true);
    EXPECT_EQ("U=orva-ftpd B=/opt/o/bin D=/var/opt/o R=/srv/ftp H=yes again /opt/o/bin", unit);
    EXPECT_EQ("H=no", ServiceUnitFile::fill("H=@ORVA_PROTECT_HOME@", "", "", "", false));
}

TEST_F(ServiceUnitFileTest, install_thenRemove_takesBackWhatWasNoted)
{
    std::vector<std::string> failures, left;
    ASSERT_TRUE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures, left));
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(ServiceUnitFile::isInstalled(path("prog")));
    EXPECT_EQ(linuxPath("config/units/orva-ftpd.service"), ServiceUnitFile::noted(path("prog")).unit);
    EXPECT_EQ(makesUser(), ServiceUnitFile::noted(path("prog")).userMade);
    EXPECT_TRUE(exists("config/units/default.target.wants/orva-ftpd.service"));
    const std::string unit = readRaw("config/units/orva-ftpd.service");
    const std::string log = commands();
    if (geteuid() == 0) {
        EXPECT_NE(std::string::npos, unit.find("User=orva-ftpd\n"));
        EXPECT_NE(std::string::npos, unit.find("ExecStart=" + linuxPath("prog/bin") + "/OrvaFtpServer --service"));
        EXPECT_NE(std::string::npos, unit.find("ReadWritePaths=" + linuxPath("data") + " " + linuxPath("root")));
        EXPECT_NE(std::string::npos, unit.find("ProtectHome=yes"));
        EXPECT_NE(std::string::npos, log.find("chown -R orva-ftpd:orva-ftpd " + linuxPath("data")));
        EXPECT_NE(std::string::npos, log.find("chown -R orva-ftpd:orva-ftpd " + linuxPath("root")));
        EXPECT_EQ(makesUser(), log.find("useradd --system") != std::string::npos);
        EXPECT_NE(std::string::npos, log.find("systemctl --system enable --now orva-ftpd.service"));
    } else {
        EXPECT_EQ("ExecStart=" + linuxPath("prog/bin") + "/OrvaFtpServer --service\n", unit);
        EXPECT_NE(std::string::npos, log.find("systemctl --user enable --now orva-ftpd.service"));
    }

    ServiceUnitFile::stop(path("prog"));
    EXPECT_NE(std::string::npos, commands().find("stop orva-ftpd.service"));
    ServiceUnitFile::remove(path("prog"), failures);
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_NE(std::string::npos, commands().find("disable --now orva-ftpd.service"));
    EXPECT_FALSE(ServiceUnitFile::isInstalled(path("prog")));
    EXPECT_FALSE(exists("config/units/orva-ftpd.service"));
    EXPECT_FALSE(exists("config/units/default.target.wants/orva-ftpd.service"));
    if (geteuid() == 0) {
        // The folders go back to the owner they had before the install.
        const std::string owner = std::to_string(getuid()) + ":" + std::to_string(getgid());
        EXPECT_NE(std::string::npos, commands().find("chown -R " + owner + " " + linuxPath("root")));
    }
}

// Whichever step fails, nothing of the service is left: no unit, no link
// that enables it, no folder the install made for it, no record, no user
// the install made; the step is named with what the tool said.
TEST_F(ServiceUnitFileTest, install_thatFailsAtAnyStep_takesBackEveryStepBeforeIt)
{
    struct Case {
        const char* failing;  // the systemctl subcommand that fails; "" none
        int useradd;          // its status
        const char* named;    // in the failure's text
    } cases[] = {
        {"daemon-reload", 0, "Job for orva-ftpd.service failed"},
        {"enable", 0, "サービスを有効にできませんでした: orva-ftpd.service（Job for orva-ftpd.service failed"},
        {"", 9, "サービスのユーザを作成できませんでした"},
    };
    for (const Case& c : cases) {
        if (c.useradd != 0 && !makesUser()) continue;
        SCOPED_TRACE(c.failing);
        writeSystemctl(c.failing);
        tool_("useradd", c.useradd);
        std::remove(linuxPath("commands").c_str());
        std::vector<std::string> failures, left;
        EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures, left));
        ASSERT_EQ(1u, failures.size());
        EXPECT_NE(std::string::npos, failures[0].find(c.named)) << failures[0];
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_FALSE(ServiceUnitFile::isInstalled(path("prog")));
        EXPECT_FALSE(exists("prog/cnf/orva-ftpd-unit.txt"));
        EXPECT_FALSE(exists("config")) << "the unit's folders are the install's own";
        const std::string log = commands();
        const bool userMade = c.useradd == 0 && makesUser();
        EXPECT_EQ(userMade, log.find("userdel orva-ftpd") != std::string::npos) << log;
        if (std::string(c.failing) == "enable") {
            EXPECT_NE(std::string::npos, log.find("disable --now orva-ftpd.service")) << log;
        }
    }
}

TEST_F(ServiceUnitFileTest, install_thatFails_givesEveryEntryBackToItsOwner)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    writeRaw("root/upload.txt", "someone's");
    ASSERT_EQ(0, chown(linuxPath("root/upload.txt").c_str(), 12345, 12345));
    // The stand-in chown gives everything to one user, as the real one gives
    // it to orva-ftpd.
    tool("chown", "exec /bin/chown -R 4242:4242 \"$3\"\n");
    writeSystemctl("enable");
    std::vector<std::string> failures, left;
    EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures, left));
    EXPECT_TRUE(left.empty());
    struct Entry {
        const char* name;
        uid_t owner;
    } entries[] = {{"data", 0}, {"data/cnf/config.xml", 0}, {"root", 0}, {"root/upload.txt", 12345}};
    for (const Entry& e : entries) {
        struct stat info;
        ASSERT_EQ(0, lstat(linuxPath(e.name).c_str(), &info)) << e.name;
        EXPECT_EQ(e.owner, info.st_uid) << e.name;
    }
}

TEST_F(ServiceUnitFileTest, install_neverReplacesAUnitThatAnotherInstallationNoted)
{
    ASSERT_EQ(0, std::system(("mkdir -p " + linuxPath("config/units")).c_str()));
    writeRaw("config/units/orva-ftpd.service", "another installation's");
    std::vector<std::string> failures, left;
    EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures, left));
    ASSERT_EQ(1u, failures.size());
    EXPECT_EQ("another installation's", readRaw("config/units/orva-ftpd.service"));
    EXPECT_EQ(std::string::npos, commands().find("systemctl"));
}

TEST_F(ServiceUnitFileTest, install_refusesAFolderWithABlankAndWritesNothing)
{
    std::vector<std::string> failures, left;
    EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("da ta"), path("root"), failures, left));
    EXPECT_EQ(1u, failures.size());
    EXPECT_FALSE(exists("config"));
    EXPECT_FALSE(ServiceUnitFile::isInstalled(path("prog")));
    EXPECT_EQ("", commands());
}

// The settings page asks before the install whether a manager answers.
TEST_F(ServiceUnitFileTest, managerAnswers_onlyWhenSystemctlReachesOne)
{
    tool("systemctl", "exit 0\n");
    std::string reason;
    EXPECT_TRUE(ServiceUnitFile::managerAnswers(reason));
    EXPECT_NE(std::string::npos, commands().find("show --property=Version"));

    tool("systemctl", "echo \"System has not been booted with systemd as init system (PID 1). Can't operate.\"\n"
                      "echo \"Failed to connect to bus: Host is down\" >&2\nexit 1\n");
    EXPECT_FALSE(ServiceUnitFile::managerAnswers(reason));
    EXPECT_NE(std::string::npos, reason.find("systemdに接続できない")) << reason;
    EXPECT_NE(std::string::npos, reason.find("System has not been booted with systemd")) << reason;

    std::remove(linuxPath("tools/systemctl").c_str());
    setenv("PATH", linuxPath("tools").c_str(), 1);
    reason.clear();
    EXPECT_FALSE(ServiceUnitFile::managerAnswers(reason));
    EXPECT_NE(std::string::npos, reason.find("systemctlがない")) << reason;
}

TEST_F(ServiceUnitFileTest, removeAndStop_withNothingNoted_runNothing)
{
    std::vector<std::string> failures;
    ServiceUnitFile::stop(path("prog"));
    ServiceUnitFile::remove(path("prog"), failures);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ("", commands());
}

}  // namespace
