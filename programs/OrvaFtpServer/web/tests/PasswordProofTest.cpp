// The password the web client's own page asks again, proven by the login:
// what each kind of account answers, what a proof writes and scores, the
// account's lock (which the right password does not pass, and towards
// which a wrong one counts), and that a proof opens nothing and takes no
// place among the account's sessions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../defender/Defender.h"
#include "../../records/AccountPassword.h"
#include "../../records/TotpKey.h"
#include "../../services/AccountActivity.h"
#include "../../services/ProgramGlobals.h"
#include "../PasswordProof.h"

namespace {

const char* const PASSWORD = "right-one";

// The session's party as far as a proof goes: what it records and scores.
class TestParty : public LoginParty {
public:
    void record(int code, const orva3::type::PairList&, const char*, int) override { records.push_back(code); }
    std::string shownText(const std::string& text) const override { return text; }
    std::string recordUser() const override { return "web"; }
    void offend(Offence) override { ++offences; }
    // Its events reach its records, as a session's own subscriber.
    void emit(orva3::session::Event& event) override
    {
        events.push_back(event.kind);
        eventRecords.take(event);
    }
    bool allows(orva3::session::Event&, std::string&) override { return true; }

    std::vector<int> records;
    std::vector<orva3::session::EventKind> events;
    int offences = 0;
    EventRecords eventRecords{*this, "PasswordProofTest"};
};

const char* wordOf(PasswordProof::Answer answer)
{
    switch (answer) {
    case PasswordProof::Answer::PROVEN: return "proven";
    case PasswordProof::Answer::REFUSED: return "refused";
    case PasswordProof::Answer::UNAVAILABLE: return "unavailable";
    }
    return "?";
}

class PasswordProofTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keptAccounts = dataAccountList;
        keptPolicy = Defender::global().getPolicy();
        dataAccountList.clear();
        add("alice", 1, {});
        add("bob", 0, {});
        AccountLimits single;
        single.maxSessions = 1;
        add("frank", 1, single);
        AccountLimits factor;
        factor.totpSecret = TotpKey::make();
        add("tess", 1, factor);
        DefenderPolicy locking = keptPolicy;
        locking.enabled = true;
        locking.accountFailures = 2;
        // Nothing of this test is banned on the way.
        locking.threshold = 1000;
        Defender::global().forgetAll();
        Defender::global().configure(locking);
    }

    void TearDown() override
    {
        Defender::global().configure(keptPolicy);
        Defender::global().forgetAll();
        dataAccountList = keptAccounts;
    }

    // A home that is not there: a proof opens none.
    void add(const std::string& name, int status, const AccountLimits& limits)
    {
        DataAccount account;
        account.setName(name);
        static const auto stored = AccountPassword::make(PASSWORD);
        account.setPassword(stored);
        account.setStatus(status);
        account.setUserDir("/nowhere");
        account.setLimits(limits);
        int id = 0;
        ASSERT_EQ(1, dataAccountList.add(account, id));
    }

    static std::string prove(TestParty& party, const std::string& user, const std::string& password)
    {
        return wordOf(PasswordProof::prove(user, password, {"192.0.2.10", 40000, "web"}, party).answer);
    }

    DataAccountList keptAccounts;
    DefenderPolicy keptPolicy;
};

}  // namespace

TEST_F(PasswordProofTest, EachKindOfAccountIsAnsweredRecordedAndScoredAsItsLogin)
{
    const struct {
        const char* user;
        const char* password;
        const char* answer;
        std::vector<int> records;
        int offences;
    } cases[] = {
        {"alice", PASSWORD, "proven", {}, 0},
        {"alice", "wrong", "refused", {3000002}, 1},
        {"bob", PASSWORD, "refused", {3000002}, 1},  // disabled
        {"nobody", PASSWORD, "refused", {3000002}, 1},
        // The page asks its own code: the password alone is proven.
        {"tess", PASSWORD, "proven", {}, 0},
    };
    for (const auto& c : cases) {
        Defender::global().forgetAll();
        TestParty party;
        EXPECT_EQ(c.answer, prove(party, c.user, c.password)) << c.user << " " << c.password;
        EXPECT_EQ(c.records, party.records) << c.user << " " << c.password;
        EXPECT_EQ(c.offences, party.offences) << c.user << " " << c.password;
        const bool failed = c.answer != std::string("proven");
        EXPECT_EQ(failed ? std::vector<orva3::session::EventKind>{orva3::session::EventKind::LOGIN_FAILED}
                         : std::vector<orva3::session::EventKind>{},
                  party.events)
            << c.user;
    }
}

TEST_F(PasswordProofTest, WrongProofsLockTheAccountAndALockedOneRefusesTheRightPassword)
{
    TestParty party;
    EXPECT_EQ("refused", prove(party, "alice", "wrong"));
    EXPECT_FALSE(Defender::global().isAccountLocked("alice"));
    EXPECT_EQ("refused", prove(party, "alice", "wrong again"));
    EXPECT_TRUE(Defender::global().isAccountLocked("alice")) << "two failures lock it";
    EXPECT_EQ("refused", prove(party, "alice", PASSWORD));
    EXPECT_EQ("proven", prove(party, "tess", PASSWORD)) << "another account is not locked";
}

TEST_F(PasswordProofTest, AProofTakesNoPlaceAmongTheAccountsSessions)
{
    // frank's one session is the web client's own, logged in already.
    bool first = false;
    ASSERT_TRUE(AccountActivity::global().join("frank", 1, first));
    TestParty party;
    EXPECT_EQ("proven", prove(party, "frank", PASSWORD));
    EXPECT_EQ(1, AccountActivity::global().sessionsOf("frank"));
    EXPECT_EQ(std::vector<int>{}, party.records) << "no session limit, no home missing";
    AccountActivity::global().leave("frank");
}
