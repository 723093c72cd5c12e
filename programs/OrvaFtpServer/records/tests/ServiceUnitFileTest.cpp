// The setup wizard's systemd unit: filled in from the installed template,
// installed with its user, folders and systemctl steps, and taken back by
// the removal exactly as noted. systemctl, useradd, chown and userdel are
// stand-ins on PATH that note their arguments, so the machine's own
// systemd and users are never touched.
#include <gtest/gtest.h>
#include <pwd.h>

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
                                  linuxPath("prog/bin") + " " + linuxPath("data") + " " + linuxPath("root") + " " +
                                  linuxPath("units"))
                                     .c_str()));
        for (const char* tool : {"systemctl", "useradd", "userdel", "chown"}) tool_(tool, 0);
        setenv("PATH", (linuxPath("tools") + ":" + savedPath).c_str(), 1);
        writeRaw("prog/cnf/orva-ftpd.service",
                 "User=@ORVA_USER@\nExecStart=@ORVA_BIN_DIR@/OrvaFtpServer --service\n"
                 "ProtectHome=@ORVA_PROTECT_HOME@\nReadWritePaths=@ORVA_DATA_DIR@ @ORVA_ROOT_DIR@\n");
        writeRaw("prog/cnf/orva-ftpd-user.service", "ExecStart=@ORVA_BIN_DIR@/OrvaFtpServer --service\n");
        ServiceUnitFile::setUnitFolder(linuxPath("units"));
    }

    void TearDown() override
    {
        ServiceUnitFile::setUnitFolder("");
        setenv("PATH", savedPath.c_str(), 1);
        records_test::TempFolderTest::TearDown();
    }

    // A stand-in that notes "name arguments" and ends with status.
    void tool_(const std::string& name, int status)
    {
        writeRaw("tools/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> " + linuxPath("commands") + "\nexit " +
                                      std::to_string(status) + "\n");
        chmod(linuxPath("tools/" + name).c_str(), 0755);
    }

    std::string commands() const { return readRaw("commands"); }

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
    std::vector<std::string> failures;
    ASSERT_TRUE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures));
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(ServiceUnitFile::isInstalled(path("prog")));
    const std::string unit = readRaw("units/orva-ftpd.service");
    const std::string log = commands();
    if (geteuid() == 0) {
        EXPECT_NE(std::string::npos, unit.find("User=orva-ftpd\n"));
        EXPECT_NE(std::string::npos, unit.find("ExecStart=" + linuxPath("prog/bin") + "/OrvaFtpServer --service"));
        EXPECT_NE(std::string::npos, unit.find("ReadWritePaths=" + linuxPath("data") + " " + linuxPath("root")));
        EXPECT_NE(std::string::npos, unit.find("ProtectHome=yes"));
        EXPECT_NE(std::string::npos, log.find("chown -R orva-ftpd:orva-ftpd " + linuxPath("data")));
        EXPECT_NE(std::string::npos, log.find("chown -R orva-ftpd:orva-ftpd " + linuxPath("root")));
        if (getpwnam("orva-ftpd") == nullptr) {
            EXPECT_NE(std::string::npos, log.find("useradd --system"));
        }
        EXPECT_NE(std::string::npos, log.find("systemctl --system enable --now orva-ftpd.service"));
    } else {
        EXPECT_EQ("ExecStart=" + linuxPath("prog/bin") + "/OrvaFtpServer --service\n", unit);
        EXPECT_NE(std::string::npos, log.find("systemctl --user enable --now orva-ftpd.service"));
    }

    ServiceUnitFile::stop(path("prog"));
    EXPECT_NE(std::string::npos, commands().find("stop orva-ftpd.service"));
    ServiceUnitFile::remove(path("prog"), failures);
    EXPECT_TRUE(failures.empty());
    EXPECT_NE(std::string::npos, commands().find("disable --now orva-ftpd.service"));
    EXPECT_FALSE(ServiceUnitFile::isInstalled(path("prog")));
    EXPECT_NE(0, access(linuxPath("units/orva-ftpd.service").c_str(), F_OK));
}

TEST_F(ServiceUnitFileTest, install_namesTheStepThatFailed)
{
    tool_("systemctl", 1);
    std::vector<std::string> failures;
    EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("data"), path("root"), failures));
    ASSERT_EQ(1u, failures.size());
    EXPECT_NE(std::string::npos, failures[0].find("orva-ftpd.service"));
    // The unit is noted all the same, so that the removal takes it back.
    EXPECT_TRUE(ServiceUnitFile::isInstalled(path("prog")));
}

TEST_F(ServiceUnitFileTest, install_refusesAFolderWithABlankAndWritesNothing)
{
    std::vector<std::string> failures;
    EXPECT_FALSE(ServiceUnitFile::install(path("prog"), path("da ta"), path("root"), failures));
    EXPECT_EQ(1u, failures.size());
    EXPECT_NE(0, access(linuxPath("units/orva-ftpd.service").c_str(), F_OK));
    EXPECT_FALSE(ServiceUnitFile::isInstalled(path("prog")));
    EXPECT_EQ("", commands());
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
