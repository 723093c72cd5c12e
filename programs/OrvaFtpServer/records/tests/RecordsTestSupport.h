#pragma once
// Shared helpers of the records tests: a temporary folder per test, raw file
// access for fixtures, and the start of the XML library and password keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "orva3/lib/Xerces/Xerces.h"
#include "orva3/type/DateTime.h"
#include "orva3/type/Password.h"

namespace records_test {

inline orva3::type::DateTime makeDateTime(int year, int month, int day, int hour, int minute,
                                          int second, int millisecond)
{
    orva3::type::DateTime value;
    value.setYear(year);
    value.setMonth(month);
    value.setDay(day);
    value.setHour(hour);
    value.setMinute(minute);
    value.setSecond(second);
    value.setMillisecond(millisecond);
    return value;
}

inline void expectSameDateTime(const orva3::type::DateTime& expected,
                               const orva3::type::DateTime& actual)
{
    EXPECT_EQ(expected.getYear(), actual.getYear());
    EXPECT_EQ(expected.getMonth(), actual.getMonth());
    EXPECT_EQ(expected.getDay(), actual.getDay());
    EXPECT_EQ(expected.getHour(), actual.getHour());
    EXPECT_EQ(expected.getMinute(), actual.getMinute());
    EXPECT_EQ(expected.getSecond(), actual.getSecond());
    EXPECT_EQ(expected.getMillisecond(), actual.getMillisecond());
}

// The password keys of the distribution, when the test runs outside ctest.
inline void useDistributionKeys()
{
    if (std::getenv("ORVA_KEY_FILE") == nullptr) {
        orva3::type::Password::setKeyFile(std::string(ORVA_SOURCE_DIR) +
                                          "/dist/appData/cnf/OrvaPasswordKey.txt");
    }
}

// A fresh folder below the system's temporary folder, removed afterwards.
// Paths handed to the classes are in the system's "C:" form.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        orva3::lib::Xerces::initialize();
        useDistributionKeys();
        char pattern[] = "/tmp/orva_records_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        linuxDir_ = pattern;
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + linuxDir_ + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }

    std::string linuxPath(const std::string& name) const { return linuxDir_ + "/" + name; }
    std::string path(const std::string& name) const { return "C:" + linuxPath(name); }

    void writeRaw(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(linuxPath(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    void appendRaw(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(linuxPath(name), std::ios::binary | std::ios::app);
        out << bytes;
    }

    std::string readRaw(const std::string& name) const
    {
        std::ifstream in(linuxPath(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string linuxDir_;
};

}  // namespace records_test
