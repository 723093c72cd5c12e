// The removal wizard's build of Timer, Property and PropertyPage hands the
// trace messages 1000001 (destructor begins) and 1000002 (destructor ends)
// to the logger, each only when the logger has the message enabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orva3/data/DataLogMessage.h"
#include "orva3/data/DataLogMessageList.h"
#include "orva3/data/DataLogProperty.h"
#include "orva3/lib/Xerces/tests/TempFolder.h"
#include "orva3/log/Logger.h"
#include "orva3/windows/Property/Property.h"
#include "orva3/windows/Property/PropertyPage.h"
#include "orva3/windows/Timer/Timer.h"

using orva3::data::DataLogMessage;
using orva3::data::DataLogMessageList;
using orva3::log::Logger;

namespace {

// Only the level matters to what a test expects; the text is fixed so that it can be matched at
// the end of each line.
DataLogMessage message(int code, int level)
{
    DataLogMessage m;
    m.setCode(code);
    m.setLogging(level);
    m.setContents("trace");
    return m;
}

// The part of each line after the date and time.
std::vector<std::string> traced(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find("\r\n", start);
        // A last line without a line break runs to the end of the text; start then lands past the
        // end and the loop stops.
        if (end == std::string::npos) end = text.size();
        // The 24 characters skipped are the prefix set in start(): 10 for the date, a space, 8 for
        // the time, a dot, 3 for the milliseconds and a space. Each line must be at least that
        // long.
        lines.push_back(text.substr(start + 24, end - start - 24));
        start = end + 2;
    }
    return lines;
}

class DestructorTrace : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The logger's state is static and outlives a test. The test without an output depends on
        // the catalogue and the output being gone again.
        Logger::shutdown();
        Logger::setMessageList(DataLogMessageList());
        Logger::setLevel(0);
    }
    void start(int level)
    {
        orva3::data::DataLogProperty property;
        property.setLevel(level);
        property.setFileName(path);
        property.setPattern("%d{%Y/%m/%d %H:%M:%S.%l} %m%n");
        property.setMaxFileSize(1048576);
        property.setMaxBackupIndex(1);
        Logger::initialize(property);
    }
    // A block for each object makes its destructor run before the next object exists, which fixes
    // the order of the traced lines.
    static void destroyAll()
    {
        { orva3::windows::Timer timer; }
        { orva3::windows::Property sheet; }
        { orva3::windows::PropertyPage page; }
    }

    // Must stay above path, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    TempFolder folder;
    std::string path = folder.file("trace.log");
};

}  // namespace

TEST_F(DestructorTrace, EachDestructorLogsItsBeginAndEnd)
{
    DataLogMessageList list;
    list.add(message(1000001, 0));
    list.add(message(1000002, 0));
    Logger::setMessageList(list);
    start(0);
    destroyAll();
    EXPECT_EQ(traced(TempFolder::read(path)),
              (std::vector<std::string>{
                  "TRACE C1000001 Windows/Timer/Timer(Timer::~Timer|30) :trace",
                  "TRACE C1000002 Windows/Timer/Timer(Timer::~Timer|34) :trace",
                  "TRACE C1000001 Windows/Property/Property(Property::~Property|31) :trace",
                  "TRACE C1000002 Windows/Property/Property(Property::~Property|35) :trace",
                  "TRACE C1000001 Windows/Property/PropertyPage(PropertyPage::~PropertyPage|35) :trace",
                  "TRACE C1000002 Windows/Property/PropertyPage(PropertyPage::~PropertyPage|37) :trace",
              }));
}

TEST_F(DestructorTrace, MessagesBelowTheLoggersLevelAreNotHandedOn)
{
    DataLogMessageList list;
    list.add(message(1000001, 0));
    // With the logger at 2, level 0 is dropped and level 4 passes, so three destructors leave
    // three lines.
    list.add(message(1000002, 4));
    Logger::setMessageList(list);
    start(2);
    destroyAll();
    const std::vector<std::string> lines = traced(TempFolder::read(path));
    // Stops on a wrong count, because the loop below would pass on an empty list.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 14), "ERROR C1000002") << line;
}

TEST_F(DestructorTrace, WithoutAnOutputTheWizardStaysSilent)
{
    // As the wizard runs: no catalogue (so both numbers count as fatal and
    // are handed on) and no output attached.
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    destroyAll();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}
