// The defender's addresses, scores, bans, limits and accounts, and the ban
// list's file, on their own (the server's use of them is tested whole in
// tests/server/server_defender.py).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <win32/path.h>

#include "../AddressPrefix.h"
#include "../BanFile.h"
#include "../Defender.h"

namespace {

// Whole seconds, the unit of a ban's since and until.
long long now()
{
    return static_cast<long long>(std::time(nullptr));
}

// A store in memory, as another store than the file would be.
class ListStore : public BanStore {
public:
    std::vector<Ban> bans;
    bool load(std::vector<Ban>& out) override
    {
        out = bans;
        return true;
    }
    bool save(const std::vector<Ban>& in) override
    {
        bans = in;
        return true;
    }
    bool add(const Ban& ban) override
    {
        // Dropping the old ban first keeps one ban per address, which the tests that look at the
        // store's first entry rely on.
        std::erase_if(bans, [&](const Ban& b) { return b.address == ban.address; });
        bans.push_back(ban);
        return true;
    }
    bool remove(const std::string& address) override
    {
        return std::erase_if(bans, [&](const Ban& b) { return b.address == address; }) > 0;
    }
    std::vector<Ban> list() override { return bans; }
};

DefenderPolicy smallPolicy()
{
    DefenderPolicy policy;
    policy.threshold = 5;
    policy.allow.clear();
    AddressPrefix office;
    AddressPrefix::parse("198.51.100.0/24", office);
    policy.allow.push_back(office);
    policy.perAddressLimit = 2;
    return policy;
}

// A data folder of the test's own with its dat folder, removed at the end;
// dataDir holds it in the records' form.
struct DataFolder {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    explicit DataFolder(const std::string& name)
        : base(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(base / "dat");
        EXPECT_TRUE(win32::fromLinuxPath(base.string(), dataDir));
    }
    ~DataFolder() { std::filesystem::remove_all(base); }
    std::filesystem::path base;
    std::string dataDir;
};

// The store is shared with the defender: a test can read what the defender put there, or change
// the list behind its back, which the defender learns of at the next reloadBans.
struct DefenderTest : ::testing::Test {
    Defender defender;
    std::shared_ptr<ListStore> store = std::make_shared<ListStore>();

    void SetUp() override
    {
        defender.configure(smallPolicy());
        defender.useStore(store);
    }
    void offend(const std::string& address, Offence offence, int times)
    {
        for (int i = 0; i < times; ++i) defender.offend(address, offence);
    }
};

}  // namespace

// keyOf gives the text an address is counted under. An IPv4 address stays whole, an IPv4 address
// mapped into IPv6 takes its IPv4 form, and an IPv6 address is cut to the given length. At 128
// nothing is cut and no length is appended; text that is no address gives an empty key.
TEST(AddressPrefix, KeysAndNetworks)
{
    const struct {
        const char* address;
        int ipv6Length;
        const char* key;
    } keys[] = {
        {"192.0.2.7", 64, "192.0.2.7"},
        {"::ffff:192.0.2.7", 64, "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", 64, "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:ffff::1", 64, "2001:db8:1:2::/64"},
        {"2001:db8:1:2:3:4:5:6", 48, "2001:db8:1::/48"},
        {"2001:db8:1:2:3:4:5:6", 128, "2001:db8:1:2:3:4:5:6"},
        {"::1", 64, "::/64"},
        {"no address", 64, ""},
    };
    for (const auto& c : keys) EXPECT_EQ(c.key, AddressPrefix::keyOf(c.address, c.ipv6Length)) << c.address;

    const struct {
        const char* prefix;
        const char* address;
        bool inside;
    } networks[] = {
        {"192.0.2.0/24", "192.0.2.200", true},
        {"192.0.2.0/24", "192.0.3.1", false},
        {"192.0.2.0/24", "::ffff:192.0.2.9", true},
        {"10.0.0.0/8", "10.255.1.1", true},
        {"0.0.0.0/0", "203.0.113.1", true},
        {"0.0.0.0/0", "2001:db8::1", false},
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"192.0.2.5", "192.0.2.5", true},
        {"192.0.2.5", "192.0.2.6", false},
        {"::1", "::1", true},
        {"::1", "127.0.0.1", false},
    };
    for (const auto& c : networks) {
        AddressPrefix prefix;
        ASSERT_TRUE(AddressPrefix::parse(c.prefix, prefix)) << c.prefix;
        EXPECT_EQ(c.inside, prefix.contains(c.address)) << c.prefix << " " << c.address;
    }
    // 33 and 129 are one past the longest lengths, 32 bits for IPv4 and 128 for IPv6.
    for (const char* bad : {"", "192.0.2.0/33", "2001:db8::/129", "192.0.2.0/", "192.0.2.0/x", "host.example"}) {
        AddressPrefix prefix;
        EXPECT_FALSE(AddressPrefix::parse(bad, prefix)) << bad;
    }
    AddressPrefix loose;
    ASSERT_TRUE(AddressPrefix::parse("192.0.2.77/24", loose));
    EXPECT_EQ("192.0.2.0/24", loose.text()) << "the host bits are dropped";
}

// Four failed logins make 4 points and leave the address in; the fifth makes 5, which meets the
// threshold. The ban then carries that score, repeat 1 and the first entry of banSeconds, 900.
TEST_F(DefenderTest, AnAddressIsBannedAtItsThresholdByWeightAndOnlyIt)
{
    offend("203.0.113.9", Offence::FAILED_LOGIN, 4);
    EXPECT_TRUE(defender.admit("203.0.113.9")) << "4 points of 5";
    defender.offend("203.0.113.9", Offence::FAILED_LOGIN);
    EXPECT_FALSE(defender.admit("203.0.113.9"));
    EXPECT_TRUE(defender.admit("203.0.113.10")) << "another address";
    ASSERT_EQ(1u, store->bans.size()) << "the ban is in the store at once";
    const Ban ban = store->bans.front();
    EXPECT_EQ("203.0.113.9", ban.address);
    EXPECT_EQ(5, ban.score);
    EXPECT_EQ(1, ban.repeat);
    EXPECT_EQ(900, ban.until - ban.since) << "the first ban time";

    // One bound before a login weighs 5 at the defaults.
    defender.offend("203.0.113.20", Offence::LINE_BOUND);
    EXPECT_FALSE(defender.admit("203.0.113.20"));
}

// The offences come from five addresses, ::1 to ::5 of one /64, with one point each. No single
// address reaches 5, so the ban can only come from points added up under the prefix, and it is the
// prefix that is banned.
TEST_F(DefenderTest, AnIpv6PrefixCountsAsOneAddress)
{
    for (int i = 0; i < 5; ++i) defender.offend("2001:db8:1:2::" + std::to_string(i + 1), Offence::NO_LOGIN);
    EXPECT_FALSE(defender.admit("2001:db8:1:2:ffff::99")) << "any address of the /64";
    EXPECT_TRUE(defender.admit("2001:db8:1:3::1")) << "another /64";
    EXPECT_EQ("2001:db8:1:2::/64", defender.activeBans().at(0).address);
}

// Fifty points are ten times the threshold, and five sessions at once are over the limit of 2, so
// both checks would refuse an address that is not on the list.
TEST_F(DefenderTest, TheAllowListIsNeverScoredBannedOrLimited)
{
    offend("198.51.100.7", Offence::FAILED_LOGIN, 50);
    EXPECT_TRUE(defender.admit("198.51.100.7"));
    EXPECT_TRUE(defender.activeBans().empty());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(defender.enter("198.51.100.7"));
}

TEST_F(DefenderTest, ThePerAddressLimitCountsSessionsAtOnce)
{
    EXPECT_TRUE(defender.enter("203.0.113.5"));
    EXPECT_TRUE(defender.enter("203.0.113.5"));
    EXPECT_FALSE(defender.enter("203.0.113.5")) << "the third at once";
    EXPECT_TRUE(defender.enter("203.0.113.6")) << "another address";
    defender.leave("203.0.113.5");
    defender.leave("203.0.113.5");
    EXPECT_TRUE(defender.enter("203.0.113.5")) << "one left: room again";
}

TEST_F(DefenderTest, ARepeatWithinTheMemoryTakesTheNextBanTime)
{
    // The address's first ban ended a minute ago, as the store says.
    store->bans.push_back({"203.0.113.9", now() - 1000, now() - 60, 1, 5, "x"});
    // The ended ban no longer refuses the address, but it lies within the memory of 7 days, so its
    // repeat of 1 still counts. The next ban is repeat 2 and lasts the second ban time, 3600
    // seconds.
    defender.reloadBans();
    EXPECT_TRUE(defender.admit("203.0.113.9"));
    offend("203.0.113.9", Offence::FAILED_LOGIN, 5);
    std::vector<Ban> bans = defender.activeBans();
    ASSERT_EQ(1u, bans.size());
    EXPECT_EQ(2, bans[0].repeat);
    EXPECT_EQ(3600, bans[0].until - bans[0].since);

    // Past the memory it is a first ban again.
    store->bans = {{"203.0.113.30", now() - 9000000, now() - 8000000, 3, 5, "x"}};
    // This ban ended 8000000 seconds ago, more than the memory of 7 * 86400 = 604800 seconds, so
    // its repeat of 3 no longer counts.
    defender.reloadBans();
    offend("203.0.113.30", Offence::FAILED_LOGIN, 5);
    for (const Ban& ban : defender.activeBans()) {
        if (ban.address == "203.0.113.30") {
            EXPECT_EQ(1, ban.repeat);
        }
    }
}

// A reload replaces the defender's list instead of adding to it: a ban put in the store takes
// hold, and one taken out is forgotten. An administrator's ban and its lift act at once and reach
// the store without a reload.
TEST_F(DefenderTest, TheStoresListIsTakenAtAReload)
{
    store->bans = {{"192.0.2.0/24", now(), now() + 600, 1, 0, "管理者"}};
    defender.reloadBans();
    EXPECT_FALSE(defender.admit("192.0.2.44")) << "a prefix put in the store";
    EXPECT_TRUE(defender.admit("192.0.3.1"));
    store->bans.clear();
    defender.reloadBans();
    EXPECT_TRUE(defender.admit("192.0.2.44")) << "taken out of the store";
    EXPECT_TRUE(defender.banByAdministrator("2001:db8::/32", 60));
    EXPECT_FALSE(defender.admit("2001:db8:5::1"));
    EXPECT_TRUE(defender.lift("2001:db8::/32"));
    EXPECT_TRUE(defender.admit("2001:db8:5::1"));
    EXPECT_TRUE(store->bans.empty());
}

// A lift that names the version its lifter read takes that ban only: the
// address banned again since (a new version) is refused and stays banned.
TEST_F(DefenderTest, ALiftOverTheVersionReadTakesThatBanAlone)
{
    // The second ban takes the first one's place under a newer version. Lifting by the old version
    // then answers STALE and changes nothing, the current version answers LIFTED, and the same
    // lift once more finds no ban and answers NONE.
    Ban first;
    ASSERT_TRUE(defender.banByAdministrator("192.0.2.60", 600, &first));
    Ban second;
    ASSERT_TRUE(defender.banByAdministrator("192.0.2.60", 600, &second));
    EXPECT_GT(second.version, first.version) << "every ban a newer version";
    EXPECT_EQ(Defender::Lift::STALE, defender.lift("192.0.2.60", first.version));
    EXPECT_FALSE(defender.admit("192.0.2.60")) << "a stale lift lifted nothing";
    EXPECT_EQ(second, store->bans.at(0));
    EXPECT_EQ(Defender::Lift::LIFTED, defender.lift("192.0.2.60", second.version));
    EXPECT_TRUE(defender.admit("192.0.2.60"));
    EXPECT_EQ(Defender::Lift::NONE, defender.lift("192.0.2.60", second.version));
    // If versions started over after a lift, someone still holding the second version could lift
    // this third ban without having read it.
    Ban third;
    ASSERT_TRUE(defender.banByAdministrator("192.0.2.60", 600, &third));
    EXPECT_NE(third.version, second.version) << "lifted and made again, never the old version";
}

// Failures add up per account, whatever address they come from: two leave alice open, the third
// locks her, and bob keeps a count of his own. The defaults hold accountFailures at 0, which is
// why nothing is locked before the policy is changed. Turning the defender off hides the lock as
// well.
TEST_F(DefenderTest, AnAccountIsLockedAfterItsFailuresFromAnyAddresses)
{
    DefenderPolicy policy = smallPolicy();
    EXPECT_FALSE(defender.isAccountLocked("alice")) << "off by default";
    policy.accountFailures = 3;
    defender.configure(policy);
    defender.accountFailed("alice", "203.0.113.1", 1000);
    defender.accountFailed("alice", "203.0.113.2", 1000);
    EXPECT_FALSE(defender.isAccountLocked("alice"));
    defender.accountFailed("alice", "2001:db8::3", 1000);
    EXPECT_TRUE(defender.isAccountLocked("alice"));
    EXPECT_FALSE(defender.isAccountLocked("bob"));
    policy.enabled = false;
    defender.configure(policy);
    EXPECT_FALSE(defender.isAccountLocked("alice")) << "the defender off";
}

// One file goes through load, save, add and remove, then its mode, its line format and its broken
// lines are looked at. The last comparison expects the list the earlier steps left, so their order
// matters.
TEST(BanFile, KeepsTheListAcrossOperationsAndWritesItSafely)
{
    const DataFolder folder("banfile");
    const std::filesystem::path& base = folder.base;
    // The memory is one hour here, which decides which ended bans the list still holds.
    BanFile file(folder.dataDir, 3600);
    std::vector<Ban> bans;
    ASSERT_TRUE(file.load(bans)) << "no file: an empty list";
    EXPECT_TRUE(bans.empty());

    const Ban first{"203.0.113.9", now(), now() + 900, 1, 21, "ログイン失敗×21"};
    const Ban second{"2001:db8:1:2::/64", now(), now() + 900, 2, 20, "未ログイン切断×20"};
    // Ended 7200 seconds ago, twice the memory of 3600.
    const Ban forgotten{"192.0.2.1", now() - 90000, now() - 7200, 1, 20, "x"};
    ASSERT_TRUE(file.save({first, forgotten}));
    ASSERT_TRUE(file.add(second));
    Ban changed = first;
    changed.repeat = 3;
    ASSERT_TRUE(file.add(changed)) << "in place of the one of the same address";
    // The order is compared too: the changed ban was added last but stands first, so add replaces
    // an entry where it is and does not move it to the end.
    EXPECT_EQ((std::vector<Ban>{changed, second}), file.list()) << "past its memory a ban is dropped";
    EXPECT_TRUE(file.remove("2001:db8:1:2::/64"));
    EXPECT_FALSE(file.remove("2001:db8:1:2::/64"));
    EXPECT_EQ((std::vector<Ban>{changed}), file.list());

    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    struct stat status {};
    ASSERT_EQ(0, ::stat(file.path().c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777u);
    for (const auto& entry : std::filesystem::directory_iterator(base / "dat"))
        EXPECT_TRUE(entry.path().filename() == "ban.txt" || entry.path().filename() == "OrvaFtpServer.lock")
            << "no temporary file left: " << entry.path();

    // Each version is the line's last field, after the causes; a line
    // without it (an older program's) reads at version 0, one whose last
    // field is no version does not read.
    const struct {
        std::string line;
        bool reads;
        long long version;
    } lines[] = {
        {"192.0.2.7\t100\t200\t1\t20\tguesses", true, 0},
        {"192.0.2.7\t100\t200\t1\t20\tguesses\t1765000000123456", true, 1765000000123456},
        {"192.0.2.7\t100\t200\t1\t20\t\t5", true, 5},
        {"192.0.2.7\t100\t200\t1\t20\tguesses\tv5", false, 0},
        {"192.0.2.7\t100\t200\t1\t20", false, 0},
    };
    // In the third line the two tabs in a row hold an empty causes field, so 5 is still read as
    // the seventh field, the version. The last line ends after the score with no causes field and
    // is refused.
    for (const auto& c : lines) {
        Ban read;
        EXPECT_EQ(c.reads, BanFile::parse(c.line, read)) << c.line;
        if (c.reads) {
            EXPECT_EQ(c.version, read.version) << c.line;
        }
    }
    Ban versioned = second;
    versioned.version = 42;
    Ban back;
    ASSERT_TRUE(BanFile::parse(BanFile::format(versioned), back));
    EXPECT_EQ(versioned, back);
    const std::string line = BanFile::format(versioned);
    // Six tabs part seven fields, from the address to the version.
    EXPECT_EQ(6, std::count(line.begin(), line.end(), '\t'));
    EXPECT_EQ("\t42", line.substr(line.rfind('\t'))) << "the version comes last";

    // A line that does not read is left out; the others are kept.
    {
        // Written past the BanFile object: one line without a tab, and one whose second field is
        // no number.
        std::ofstream text(file.path(), std::ios::app);
        text << "broken line\n192.0.2.9\tx\t1\t1\t1\tc\n";
    }
    EXPECT_EQ((std::vector<Ban>{changed}), file.list());
}

// A reload reads the list from the file while the administrator bans and
// lifts: a ban or lift made meanwhile holds, in memory and in the file,
// never undone by a list the reload read before it.
TEST(DefenderBanFile, BansAndLiftsMadeWhileReloadsRunHold)
{
    const DataFolder folder("banreload");
    auto file = std::make_shared<BanFile>(folder.dataDir, 3600);
    {
        // The inner scope destroys the defender before the file is looked at for the last time.
        Defender defender;
        defender.configure(smallPolicy());
        defender.useStore(file);
        std::atomic<bool> stop{false};
        std::atomic<int> reloads{0};
        // Reloads without a pause make it likely that some of them read the file just before a ban
        // or a lift changes it, the moment at which an old list could be put back.
        std::thread reloading([&] {
            while (!stop) {
                defender.reloadBans();
                ++reloads;
            }
        });
        int banned = 0;
        int lifted = 0;
        for (int round = 0; round < 200; ++round) {
            // A round counts only when the call succeeds and admit agrees straight after it. A
            // reload that dropped the fresh ban would let the address in or leave lift nothing to
            // find, and one that brought a lifted ban back would refuse the address; either way a
            // count would stay below 200.
            if (defender.banByAdministrator("192.0.2.77", 600) && !defender.admit("192.0.2.77")) ++banned;
            if (defender.lift("192.0.2.77") && defender.admit("192.0.2.77")) ++lifted;
        }
        stop = true;
        // Joined before the checks, so the reload below runs alone and the thread does not outlive
        // the variables it holds by reference.
        reloading.join();
        EXPECT_EQ(200, banned) << "each ban held at once";
        EXPECT_EQ(200, lifted) << "each lift found its ban and held";
        EXPECT_GT(reloads.load(), 0);
        defender.reloadBans();
        EXPECT_TRUE(defender.admit("192.0.2.77")) << "no reload brought a lifted ban back";
        EXPECT_TRUE(defender.activeBans().empty());
    }
    // The file may keep an entry whose ban has ended, so an inactive first entry passes as well as
    // an empty list.
    EXPECT_TRUE(file->list().empty() || !file->list().front().isActive(now()));
}
