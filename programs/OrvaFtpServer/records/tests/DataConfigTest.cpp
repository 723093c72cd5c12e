/*
 * Checks that the configuration record starts cleared, keeps what it is given and can be read
 * while another thread writes it. fill() sets the fields and expectCleared() reads them back, so a
 * test can show that clear() really undoes something. The record does no range checks or trimming
 * of its own, so callers get back exactly what was set.
 */
#include "../DataConfig.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// No value equals its cleared one, and some are unusual on purpose: 70000 is above the highest TCP
// port, 65535, one timeout is negative and the root has spaces at both ends.
void fill(DataConfig& config)
{
    config.setPort(70000);
    config.setProgramDir("C:\\プログラム");
    config.setDataDir("C:\\data");
    config.setRootDir(" C:\\data\\ftproot ");
    config.setControlTimeout(-5);
    config.setDataTimeout(300);
    config.setUserNumber(25);
    config.setInitStart(true);
    config.setInitTaskIn(true);
    config.setFailure(true);
    config.setConfirmClose(true);
}

void expectCleared(const DataConfig& config)
{
    EXPECT_EQ(0, config.getPort());
    EXPECT_EQ("", config.getProgramDir());
    EXPECT_EQ("", config.getDataDir());
    EXPECT_EQ("", config.getRootDir());
    EXPECT_EQ(0, config.getControlTimeout());
    EXPECT_EQ(0, config.getDataTimeout());
    EXPECT_EQ(0, config.getUserNumber());
    EXPECT_FALSE(config.isInitStart());
    EXPECT_FALSE(config.isInitTaskIn());
    EXPECT_FALSE(config.isFailure());
    EXPECT_FALSE(config.isConfirmClose());
}

}  // namespace

TEST(DataConfig, NewAndClearedRecordsHoldTheClearedValues)
{
    DataConfig config;
    expectCleared(config);
    fill(config);
    config.clear();
    expectCleared(config);
}

TEST(DataConfig, ValuesAreStoredUncheckedAndCopied)
{
    DataConfig config;
    fill(config);
    EXPECT_EQ(70000, config.getPort());
    EXPECT_EQ(-5, config.getControlTimeout());
    EXPECT_EQ(" C:\\data\\ftproot ", config.getRootDir());
    std::string text = config.getProgramDir();
    text += "x";
    EXPECT_EQ("C:\\プログラム", config.getProgramDir());

    DataConfig copy(config);
    DataConfig assigned;
    assigned = config;
    for (const DataConfig* each : {&copy, &assigned}) {
        EXPECT_EQ(70000, each->getPort());
        EXPECT_EQ("C:\\data", each->getDataDir());
        EXPECT_TRUE(each->isFailure());
        EXPECT_TRUE(each->isConfirmClose());
    }
}

TEST(DataConfig, TextFormListsClassNameOnly)
{
    DataConfig config;
    fill(config);
    EXPECT_EQ("className=[DataConfig]", config.toString());
}

TEST(DataConfig, ReadersNeverSeeATextHalfAssigned)
{
    // A session reads the root while the settings window's Apply sets it.
    DataConfig config;
    // The two texts have 4 and 503 characters, so a read that mixed them would equal neither.
    const std::string shortRoot = "C:\\a";
    const std::string longRoot = "C:\\" + std::string(500, 'r');
    // Set before the thread starts, because the empty root of a new record would match neither
    // text.
    config.setRootDir(shortRoot);
    std::thread session([&] {
        for (int i = 0; i < 5000; ++i) {
            const std::string root = config.getRootDir();
            EXPECT_TRUE(root == shortRoot || root == longRoot);
        }
    });
    for (int i = 0; i < 5000; ++i) {
        config.setRootDir(i % 2 ? shortRoot : longRoot);
    }
    // The thread holds config by reference, so it must finish before config goes out of scope.
    session.join();
}
