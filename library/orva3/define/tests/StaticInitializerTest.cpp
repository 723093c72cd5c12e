/*
 * Checks that the two guard templates call initialize on construction and shutdown on destruction,
 * and that the constant tables can be read while static objects are still being built. Small types
 * with static counters take the place of real modules; tests compare with a count taken
 * beforehand, because the counters keep their values from test to test. The start-up values are
 * captured in a static object and compared later, inside a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "orva3/define/DefineDateTime.h"
#include "orva3/define/DefineFile.h"
#include "orva3/define/DefineFtp.h"
#include "orva3/define/DefineLog.h"
#include "orva3/define/DefineString.h"
#include "orva3/define/DefineXml.h"
#include "orva3/define/StaticFinalizer.h"
#include "orva3/define/StaticInitializer.h"

using orva3::define::StaticFinalizer;
using orva3::define::StaticInitializer;

namespace {

// The two overloads let the tests tell a call without arguments from one with a version pair.
// lastMajor and lastMinor start at -1, so a 2 found there must have come through the second
// overload.
struct Counted {
    static inline int initializeCalls = 0;
    static inline int lastMajor = -1;
    static inline int lastMinor = -1;
    static void initialize() { ++initializeCalls; }
    static void initialize(int major, int minor)
    {
        ++initializeCalls;
        lastMajor = major;
        lastMinor = minor;
    }
};

struct ShutsDown {
    static inline int shutdownCalls = 0;
    static void shutdown() { ++shutdownCalls; }
};

struct ShutdownThrows {
    static inline int shutdownCalls = 0;
    static void shutdown()
    {
        // Counts before it throws, so the test can see that shutdown was reached even though it
        // never returns normally.
        ++shutdownCalls;
        throw std::runtime_error("shutdown failed");
    }
};

// Built during static initialisation of this unit, which has no control
// over the order of the library's units: the tables must already be there.
struct ReadsTablesAtStartUp {
    std::string reply = orva3::define::DefineFtp::getResponseMessage(220);
    std::size_t replyRows = orva3::define::DefineFtp::responseMessages.size();
    // back() on an empty vector is undefined, so a table without entries is recorded as an empty
    // text, which the test then reports as a mismatch with "F".
    std::string hex = orva3::define::DefineString::HEX_DIGITS.empty()
                          ? std::string() : orva3::define::DefineString::HEX_DIGITS.back();
    std::string month = orva3::define::DefineDateTime::MONTH_NAMES_SHORT.empty()
                            ? std::string() : orva3::define::DefineDateTime::MONTH_NAMES_SHORT.front();
    std::string lineFeed = orva3::define::DefineXml::DEFAULT_LINE_FEED;
    std::string crlf = orva3::define::DefineFile::NEWLINE_CRLF;
    std::string level = orva3::define::DefineLog::NAME_INFO;
};
// Has no init priority, so it is built as an ordinary static object, after those that have one.
const ReadsTablesAtStartUp seenAtStartUp;

}  // namespace

TEST(StaticInitializer, RunsInitializeOncePerObject)
{
    const int before = Counted::initializeCalls;
    {
        StaticInitializer<Counted> initializer;
        EXPECT_EQ(Counted::initializeCalls, before + 1);
    }
    // Destroying it undoes nothing and calls nothing.
    EXPECT_EQ(Counted::initializeCalls, before + 1);
}

TEST(StaticInitializer, HandsItsArgumentsOn)
{
    // The sockets module starts version 2.2 this way.
    StaticInitializer<Counted> initializer(2, 2);
    EXPECT_EQ(Counted::lastMajor, 2);
    EXPECT_EQ(Counted::lastMinor, 2);
}

TEST(StaticInitializer, IsAnObjectWithTheRootTextForm)
{
    std::unique_ptr<orva3::Object> object = std::make_unique<StaticInitializer<Counted>>();
    EXPECT_NE(object->toString("", "", "", "").find("::toString()"), std::string::npos);
}

TEST(StaticFinalizer, RunsShutdownWhenDestroyed)
{
    const int before = ShutsDown::shutdownCalls;
    {
        StaticFinalizer<ShutsDown> finalizer;
        // Construction must not call shutdown; the end of the scope does.
        EXPECT_EQ(ShutsDown::shutdownCalls, before);
    }
    EXPECT_EQ(ShutsDown::shutdownCalls, before + 1);
}

TEST(StaticFinalizer, ThrowingShutdownDoesNotEscapeTheDestructor)
{
    static_assert(std::is_nothrow_destructible_v<StaticFinalizer<ShutdownThrows>>);
    const int before = ShutdownThrows::shutdownCalls;
    // Destroyed through the root, as a heap object: the whole object goes
    // (the sanitizer build would report a leak otherwise).
    orva3::Object* object = new StaticFinalizer<ShutdownThrows>();
    // The destructor is noexcept, so an escaping exception would terminate the process rather than
    // fail this check. The count below shows that shutdown did run.
    EXPECT_NO_THROW(delete object);
    EXPECT_EQ(ShutdownThrows::shutdownCalls, before + 1);
}

TEST(StaticInitializer, TablesAreBuiltBeforeOtherUnitsStart)
{
    EXPECT_EQ(seenAtStartUp.reply, "Service ready for new user.");
    EXPECT_EQ(seenAtStartUp.replyRows, 40u);
    EXPECT_EQ(seenAtStartUp.hex, "F");
    EXPECT_EQ(seenAtStartUp.month, "Jan");
    EXPECT_EQ(seenAtStartUp.lineFeed, "\n");
    EXPECT_EQ(seenAtStartUp.crlf, "\r\n");
    EXPECT_EQ(seenAtStartUp.level, "INFO ");
}
