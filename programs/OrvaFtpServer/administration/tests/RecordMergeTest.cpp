// Two editors of one list (RecordMerge.h): an editor's copy taken from a
// base, the list as another left it since. Each case says what each did and
// what the merge keeps for either winner, with the conflicts it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../RecordMerge.h"

namespace {

// An id of 0 stands for an account still to be added, as in carolAdded and daveAdded. The folder
// defaults to "/" so that a case's edit shows up as another folder.
DataAccount account(int id, const std::string& name, const std::string& dir = "/")
{
    DataAccount made;
    made.setId(id);
    made.setName(name);
    made.setUserDir(dir);
    made.setStatus(1);
    return made;
}

DataAccountList accounts(const std::vector<DataAccount>& all)
{
    DataAccountList list;
    for (const DataAccount& each : all) list.addLoaded(each);
    // The ids given are 1 to n, so the count is also the highest id. With alice and bob it is 2,
    // which leaves 3 as the next free id on either side.
    list.setMaxId(static_cast<int>(all.size()));
    return list;
}

// "name:dir" of each account, in order.
std::vector<std::string> shown(const DataAccountList& list)
{
    std::vector<std::string> all;
    for (const DataAccount& each : list.getList()) all.push_back(each.getName() + ":" + each.getUserDir());
    return all;
}

using Edit = void (*)(DataAccountList&);

// One row of the table. Both edits start from the same base on separate copies, so neither sees
// the other's change, and the merge is then run once for each winner.
struct AccountCase {
    const char* what;
    Edit mine;
    Edit theirs;
    std::vector<std::string> mineWins;
    std::vector<std::string> theirsWin;
    // Whether the merge for MINE names a conflict; the ids it reports are not compared.
    bool conflict;
};

void nothing(DataAccountList&) {}
// The id and name stay as in the base, so the folder is the one difference the merge can find. The
// same edit also serves as "theirs" in some rows, where the folder is still "/mine".
void bobMoved(DataAccountList& list) { list.update("bob", account(2, "bob", "/mine")); }
void bobMovedElsewhere(DataAccountList& list) { list.update("bob", account(2, "bob", "/theirs")); }
void bobRemoved(DataAccountList& list) { list.remove("bob"); }
void carolAdded(DataAccountList& list)
{
    // carolAddedToo adds the same name with another folder, so that the two sides clash by name on
    // a record the base does not have.
    DataAccount carol = account(0, "carol", "/mine");
    int id = 0;
    list.add(carol, id);
}
void carolAddedToo(DataAccountList& list)
{
    DataAccount carol = account(0, "carol", "/theirs");
    int id = 0;
    list.add(carol, id);
}
void daveAdded(DataAccountList& list)
{
    DataAccount dave = account(0, "dave", "/theirs");
    int id = 0;
    list.add(dave, id);
}
void aliceMoved(DataAccountList& list) { list.update("alice", account(1, "alice", "/theirs")); }

class RecordMergeAccounts : public ::testing::TestWithParam<AccountCase> {};

TEST_P(RecordMergeAccounts, KeepsWhatEitherChangedAloneAndSettlesWhatBothChangedForTheWinner)
{
    const AccountCase& each = GetParam();
    const DataAccountList base = accounts({account(1, "alice"), account(2, "bob")});
    // Each side must be a copy of the base, since the merge tells a change from an untouched
    // record by comparing with it. In "theirs alone" bob is "/" in base and mine but "/mine" in
    // theirs, so theirs is kept even when mine wins.
    DataAccountList mine = base;
    DataAccountList theirs = base;
    each.mine(mine);
    each.theirs(theirs);
    std::vector<int> conflicts;
    // The comparison is of whole lists in order, so it also fixes where added accounts go: theirs
    // first (dave), then mine (carol), whichever side wins.
    EXPECT_EQ(each.mineWins, shown(RecordMerge::accounts(base, mine, theirs, RecordMerge::Winner::MINE, &conflicts)));
    EXPECT_EQ(each.conflict, !conflicts.empty());
    EXPECT_EQ(each.theirsWin, shown(RecordMerge::accounts(base, mine, theirs, RecordMerge::Winner::THEIRS)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordMergeAccounts,
    ::testing::Values(
        AccountCase{"neither", nothing, nothing, {"alice:/", "bob:/"}, {"alice:/", "bob:/"}, false},
        AccountCase{"mine alone", bobMoved, nothing, {"alice:/", "bob:/mine"}, {"alice:/", "bob:/mine"}, false},
        AccountCase{"theirs alone", nothing, bobMoved, {"alice:/", "bob:/mine"}, {"alice:/", "bob:/mine"}, false},
        AccountCase{"one each", bobMoved, aliceMoved, {"alice:/theirs", "bob:/mine"}, {"alice:/theirs", "bob:/mine"},
                    false},
        AccountCase{"both the same", bobMoved, bobMoved, {"alice:/", "bob:/mine"}, {"alice:/", "bob:/mine"}, false},
        AccountCase{"both differently", bobMoved, bobMovedElsewhere, {"alice:/", "bob:/mine"},
                    {"alice:/", "bob:/theirs"}, true},
        AccountCase{"mine changed what they removed", bobMoved, bobRemoved, {"alice:/", "bob:/mine"}, {"alice:/"},
                    true},
        AccountCase{"mine removed what they changed", bobRemoved, bobMovedElsewhere, {"alice:/"},
                    {"alice:/", "bob:/theirs"}, true},
        AccountCase{"both removed", bobRemoved, bobRemoved, {"alice:/"}, {"alice:/"}, false},
        AccountCase{"each added another", carolAdded, daveAdded, {"alice:/", "bob:/", "dave:/theirs", "carol:/mine"},
                    {"alice:/", "bob:/", "dave:/theirs", "carol:/mine"}, false},
        AccountCase{"both added one name", carolAdded, carolAddedToo, {"alice:/", "bob:/", "carol:/mine"},
                    {"alice:/", "bob:/", "carol:/theirs"}, true}),
    [](const ::testing::TestParamInfo<AccountCase>& info) {
        std::string name;
        // GoogleTest takes only letters, digits and underscores in a parameter's name, and each
        // must be unique. "mine alone" becomes "mine_alone", so a new row's text must keep to
        // letters, digits and spaces.
        for (const char* c = info.param.what; *c != '\0'; ++c) name += *c == ' ' ? '_' : *c;
        return name;
    });

TEST(RecordMergeAccounts, AnAddedAccountTakesAnIdNoneOfTheListHoldsAndFailCountsAreNoChange)
{
    const DataAccountList base = accounts({account(1, "alice"), account(2, "bob")});
    DataAccountList mine = base;
    DataAccountList theirs = base;
    carolAdded(mine);
    daveAdded(theirs);
    // A login raises this count while the editor holds its copy. The merge must carry the 1 over
    // from theirs although mine, still at 0, is the winner.
    theirs.incrementFailCount("alice");
    const DataAccountList merged = RecordMerge::accounts(base, mine, theirs, RecordMerge::Winner::MINE);
    // Both lists had 2 as their highest id when their account was added. Dave keeps 3 as the id in
    // their list, and carol has to move on to 4 so that no two accounts share one.
    EXPECT_EQ(3, merged.findByName("dave").getId());
    EXPECT_EQ(4, merged.findByName("carol").getId());
    EXPECT_EQ(1, merged.findByName("alice").getFailCount());
}

DataFailure rule(int id, const std::string& name)
{
    DataFailure made;
    made.setId(id);
    made.setName(name);
    return made;
}

// The names are kept in list order because the order of the rules is itself part of what the merge
// settles.
std::vector<std::string> names(const DataFailureList& rules)
{
    std::vector<std::string> all;
    for (const DataFailure& each : rules.getList()) all.push_back(each.getName());
    return all;
}

TEST(RecordMergeRules, TheOrderIsTheirsUnlessTheCopyMovedRulesThenMineWithTheirNewRulesAfter)
{
    DataFailureList base;
    for (const DataFailure& each : {rule(1, "one"), rule(2, "two"), rule(3, "three")}) base.append(each);
    // The maximum must cover the ids appended by hand, so that a rule added afterwards gets a
    // fresh one.
    base.setMaxId(3);
    DataFailureList theirs = base;
    DataFailure four = rule(0, "four");
    theirs.add(four);
    // Takes out the rule "one", which leaves their list as two, three, four.
    theirs.remove(1);

    DataFailureList edited = base;
    // A change to a rule's content is not a move. The result follows their order, with the new
    // name in the place of "two" and "one" still gone.
    edited.update(2, rule(2, "two, renamed"));
    EXPECT_EQ((std::vector<std::string>{"two, renamed", "three", "four"}),
              names(RecordMerge::failures(base, edited, theirs, RecordMerge::Winner::MINE)));

    // The same three rules, unchanged but in another order: three, one, two. Mine sets the order
    // here, "one" drops out because they removed it and this copy did not alter it, and their
    // "four" goes to the end.
    DataFailureList moved;
    for (const DataFailure& each : {rule(3, "three"), rule(1, "one"), rule(2, "two")}) moved.append(each);
    moved.setMaxId(3);
    EXPECT_EQ((std::vector<std::string>{"three", "two", "four"}),
              names(RecordMerge::failures(base, moved, theirs, RecordMerge::Winner::MINE)));

    DataFailureList added = base;
    DataFailure five = rule(0, "five");
    added.add(five);
    const DataFailureList merged = RecordMerge::failures(base, added, theirs, RecordMerge::Winner::MINE);
    EXPECT_EQ((std::vector<std::string>{"two", "three", "four", "five"}), names(merged));
    // "four" and "five" were each added to a list whose highest id was 3. Theirs comes first, so
    // "five" ends up last with the next id, 5.
    EXPECT_EQ(5, merged.getList().back().getId());
}

}  // namespace
