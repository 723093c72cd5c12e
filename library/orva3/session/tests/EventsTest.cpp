// The one emit of what sessions do: who takes an event in what order, the
// gate's answer, and the event as JSON and environment variables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orva3/session/Events.h"

namespace {

using orva3::session::Event;
using orva3::session::EventKind;
namespace Events = orva3::session::Events;

// Writes "name:kind" into a list that several takers share, so the list shows their order too. The
// list is held by reference and must outlive the subscription.
class Taker : public orva3::session::EventSubscriber {
public:
    Taker(std::vector<std::string>& seen, std::string name) : seen(seen), name(std::move(name)) {}
    void take(const Event& event) override { seen.push_back(name + ":" + orva3::session::kindName(event.kind)); }
    std::vector<std::string>& seen;
    std::string name;
};

// Sets the reason on each call, even for an event it allows, so the reason means something only
// after a refusal.
class RefuseUploads : public orva3::session::EventGate {
public:
    bool allows(const Event& event, std::string& reason) override
    {
        reason = "no uploads";
        return event.kind != EventKind::UPLOAD;
    }
    bool gates(EventKind kind) const override { return kind == EventKind::UPLOAD; }
};

}  // namespace

TEST(Events, EverySubscriberTakesEachEventInTheOrderAddedAndAReplacementKeepsItsPlace)
{
    std::vector<std::string> seen;
    Events::subscribe("test-a", std::make_shared<Taker>(seen, "a"));
    Events::subscribe("test-b", std::make_shared<Taker>(seen, "b"));
    // The same key again replaces the taker: "a2" is subscribed last yet comes before "b", and "a"
    // is no longer called.
    Events::subscribe("test-a", std::make_shared<Taker>(seen, "a2"));
    Event event;
    event.kind = EventKind::DELETE;
    Events::setNode("node-1");
    Events::emit(event);
    EXPECT_EQ((std::vector<std::string>{"a2:delete", "b:delete"}), seen);
    // emit fills node and time in the caller's own event, which is why they can be read here
    // afterwards.
    EXPECT_EQ("node-1", event.node);
    EXPECT_NE(0, event.time);
    // A null subscriber removes the key. This must happen before the test ends, because the takers
    // refer to the local list seen.
    Events::subscribe("test-a", nullptr);
    Events::subscribe("test-b", nullptr);
    seen.clear();
    Events::emit(event);
    EXPECT_TRUE(seen.empty());
}

TEST(Events, TheGateAnswersForTheKindsItGatesAndNoGateAllows)
{
    Event upload;
    upload.kind = EventKind::UPLOAD;
    std::string reason;
    // This half needs a state without a gate, so a test that sets one has to remove it again, as
    // the last line here does.
    EXPECT_FALSE(Events::isGated(EventKind::UPLOAD));
    EXPECT_TRUE(Events::allows(upload, reason));
    Events::setGate(std::make_shared<RefuseUploads>());
    EXPECT_TRUE(Events::isGated(EventKind::UPLOAD));
    EXPECT_FALSE(Events::isGated(EventKind::LOGIN));
    EXPECT_FALSE(Events::allows(upload, reason));
    EXPECT_EQ("no uploads", reason);
    Events::setGate(nullptr);
}

TEST(Event, JsonAndEnvironmentCarryTheFieldsButNotTheSessionsOwnTexts)
{
    Event event;
    event.kind = EventKind::RENAME;
    // One day of seconds after the epoch, hence 1970-01-02T00:00:00Z below.
    event.time = 86400;
    event.account = "alice";
    event.path = "/in/\xE6\x97\xA5.txt";  // 日
    event.target = "/done/bad\xFF";       // not UTF-8: U+FFFD in JSON
    event.bytes = 12;
    event.named = "client's own text";
    const nlohmann::json json = nlohmann::json::parse(orva3::session::toJson(event));
    EXPECT_EQ("rename", json["event"]);
    // No result was set above, so "ok" is what a fresh event carries; ORVA_BINARY's "true" below
    // is likewise a default.
    EXPECT_EQ("ok", json["result"]);
    EXPECT_EQ("1970-01-02T00:00:00Z", json["time"]);
    EXPECT_EQ("/in/\xE6\x97\xA5.txt", json["path"]);
    // The single byte FF comes back as three, EF BF BD, the UTF-8 form of U+FFFD. Without that
    // replacement the text would not be valid JSON.
    EXPECT_EQ("/done/bad\xEF\xBF\xBD", json["target"]);
    EXPECT_EQ(12, json["bytes"]);
    EXPECT_EQ(std::string::npos, orva3::session::toJson(event).find("client's own"));
    const auto environment = orva3::session::toEnvironment(event);
    EXPECT_EQ("rename", environment.at("ORVA_EVENT"));
    EXPECT_EQ("12", environment.at("ORVA_BYTES"));
    EXPECT_EQ("/in/\xE6\x97\xA5.txt", environment.at("ORVA_PATH"));
    EXPECT_EQ("true", environment.at("ORVA_BINARY"));
    // Each name goes to its kind and back, so the two directions must agree. A kind added later is
    // checked only if its name joins this list.
    for (const char* name : {"login", "login-failed", "logout", "upload", "download", "delete", "rename", "mkdir",
                             "rmdir", "refused", "ban"}) {
        EventKind kind;
        // ASSERT rather than EXPECT: kind has no initial value and must not be read when the name
        // was not found.
        ASSERT_TRUE(orva3::session::kindOfName(name, kind)) << name;
        EXPECT_STREQ(name, orva3::session::kindName(kind));
    }
    EventKind kind;
    // The whole name has to match; beginning with "upload" is not enough.
    EXPECT_FALSE(orva3::session::kindOfName("uploads", kind));
}
