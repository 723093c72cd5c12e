/*
 * Checks failure rules and the list that keeps them. add hands out an id above both maxId and the
 * highest one present, while append takes a rule with the id it brings, duplicates included, and
 * leaves maxId alone. Update, removal and lookup go by id and act on the first match, so order
 * matters when ids repeat. The tests use append and setMaxId to bring about states that add alone
 * would not produce.
 */
#include "../DataFailureList.h"

#include <gtest/gtest.h>

#include <limits>

#include "RecordsTestSupport.h"

namespace {

DataFailure rule(int id, const std::string& name = "")
{
    DataFailure value;
    value.setId(id);
    value.setName(name);
    return value;
}

// Reduces the list to its ids in order, so one comparison shows position and content after a
// change.
std::vector<int> idsOf(const DataFailureList& list)
{
    std::vector<int> ids;
    for (const DataFailure& each : list.getList()) {
        ids.push_back(each.getId());
    }
    return ids;
}

}  // namespace

// The text form lists the class name and the stamps but none of the rule's own fields, so the line
// break in this message never reaches it.
TEST(DataFailure, NewRuleIsClearedAndTextFormShowsStampsOnly)
{
    DataFailure failure;
    failure.setEnable(true);
    failure.setName("規則");
    failure.setMessage("a\r\nb");
    failure.setCode(550);
    failure.setCreateUid(3);
    EXPECT_EQ("className=[DataFailure], createUid=[3], createDate=[0000/00/00 00:00:00.000], "
              "updateUid=[0], updateDate=[0000/00/00 00:00:00.000]",
              failure.toString());
    failure.clear();
    EXPECT_FALSE(failure.isEnable());
    EXPECT_EQ("", failure.getName());
    EXPECT_EQ("", failure.getMessage());
    EXPECT_EQ(0, failure.getCode());
    EXPECT_EQ(0, failure.getCreateUid());
}

TEST(DataFailure, CopyCarriesEveryField)
{
    DataFailure original;
    original.setEnable(true);
    original.setId(4);
    original.setName("n");
    original.setCondUserName("u");
    original.setCondTime(9);
    original.setCondIpAddress("127.0.0.1");
    original.setRequestType(DataFailure::REQUEST_OTHER);
    original.setMethod("SITE");
    original.setOption("o");
    original.setResponseType(DataFailure::RESPONSE_NONE);
    original.setCode(421);
    original.setMessage("m");
    original.setUpdateUid(2);
    DataFailure copy;
    copy = original;
    EXPECT_TRUE(copy.isEnable());
    EXPECT_EQ(4, copy.getId());
    EXPECT_EQ("n", copy.getName());
    EXPECT_EQ("u", copy.getCondUserName());
    EXPECT_EQ(9, copy.getCondTime());
    EXPECT_EQ("127.0.0.1", copy.getCondIpAddress());
    // Compared with the plain number, not the constant, so a changed value of REQUEST_OTHER fails
    // here. RESPONSE_NONE is pinned to 1 in the same way.
    EXPECT_EQ(7, copy.getRequestType());
    EXPECT_EQ("SITE", copy.getMethod());
    EXPECT_EQ("o", copy.getOption());
    EXPECT_EQ(1, copy.getResponseType());
    EXPECT_EQ(421, copy.getCode());
    EXPECT_EQ("m", copy.getMessage());
    EXPECT_EQ(2, copy.getUpdateUid());
}

TEST(DataFailureList, AddIdsFollowMaxIdAndTheHighestIdPresent)
{
    struct Case {
        std::vector<int> appended;
        int maxId;
        int expected;
    };
    const Case cases[] = {
        {{}, 0, 1},
        {{10}, 3, 11},        // an appended id above maxId
        {{-5, -2}, 0, 1},     // negative ids count as 0
        {{2, 5}, 7, 8},       // maxId from a file above every id
    };
    for (const Case& each : cases) {
        DataFailureList list;
        for (int id : each.appended) {
            list.append(rule(id));
        }
        // append has not moved maxId, so each case sets the two inputs independently. In the
        // second, the larger of 3 and 10 gives 11.
        list.setMaxId(each.maxId);
        DataFailure added;
        EXPECT_EQ(1, list.add(added));
        // The id is written back into the caller's record, becomes the new maxId and is carried by
        // the stored rule.
        EXPECT_EQ(each.expected, added.getId());
        EXPECT_EQ(each.expected, list.getMaxId());
        EXPECT_EQ(each.expected, list.getList().back().getId());
    }
}

TEST(DataFailureList, RemovedIdsAreNotReusedUntilClear)
{
    DataFailureList list;
    for (int i = 0; i < 3; ++i) {
        DataFailure each;
        list.add(each);
    }
    EXPECT_EQ(1, list.remove(3));
    DataFailure next;
    list.add(next);
    EXPECT_EQ(4, next.getId());
    list.clear();
    EXPECT_EQ(0, list.getMaxId());
    EXPECT_TRUE(list.getList().empty());
    // The record still carries id 4 from the add before, and add overwrites it. With maxId back at
    // 0, numbering starts again at 1.
    list.add(next);
    EXPECT_EQ(1, next.getId());
}

// Two rules share id 2, which append allows.
TEST(DataFailureList, UpdateRemoveAndFindActOnTheFirstRuleWithTheId)
{
    DataFailureList list;
    list.append(rule(1, "a"));
    list.append(rule(2, "b"));
    list.append(rule(2, "c"));
    list.append(rule(3, "d"));

    EXPECT_EQ("b", list.findById(2).getName());
    // The first match, "b", is replaced where it stands and takes id 20 from the new rule. Only
    // "c" has id 2 afterwards, so the same lookup now finds it.
    EXPECT_EQ(1, list.update(2, rule(20, "B")));
    EXPECT_EQ(0, list.update(99, rule(5)));
    EXPECT_EQ((std::vector<int>{1, 20, 2, 3}), idsOf(list));
    EXPECT_EQ("c", list.findById(2).getName());

    EXPECT_EQ(1, list.remove(1));
    EXPECT_EQ(0, list.remove(1));
    EXPECT_EQ((std::vector<int>{20, 2, 3}), idsOf(list));
    EXPECT_EQ("B", list.getList()[0].getName());
    // Neither append nor update nor remove moves maxId, even though an id of 20 is present.
    EXPECT_EQ(0, list.getMaxId());

    const DataFailure none = list.findById(42);
    EXPECT_EQ(-1, none.getId());
    EXPECT_FALSE(none.isEnable());
    EXPECT_EQ("", none.getName());
    EXPECT_EQ(0, none.getCode());
}

TEST(DataFailureList, CopiesAreIndependentAndTextFormListsClassNameOnly)
{
    DataFailureList list;
    DataFailure one = rule(0, "x");
    list.add(one);
    DataFailureList copy(list);
    DataFailure two;
    // The copy took over maxId 1 together with the rule, so its next id is 2, while the original
    // keeps one rule and a maxId of 1.
    copy.add(two);
    EXPECT_EQ(1u, list.getList().size());
    EXPECT_EQ(1, list.getMaxId());
    DataFailureList assigned;
    assigned = copy;
    EXPECT_EQ(2, assigned.getMaxId());
    EXPECT_EQ(2u, assigned.getList().size());
    EXPECT_EQ("className=[DataFailureList]", assigned.toString());
}

// A file edited by hand can bring the largest int as an id or as maxId: the
// next add is refused, never wrapped into a negative or duplicate id.
TEST(DataFailureList, IdsStopAtTheLargestInt)
{
    constexpr int LARGEST = std::numeric_limits<int>::max();
    // The limit is reached once through a rule's id and once through maxId alone, as either can
    // decide the next id.
    for (const bool fromFile : {false, true}) {
        DataFailureList list;
        if (fromFile) {
            list.append(rule(LARGEST, "edited"));
        } else {
            list.setMaxId(LARGEST);
        }
        DataFailure refused = rule(7, "new");
        EXPECT_EQ(-1, list.add(refused)) << fromFile;
        // A refused add leaves the caller's record with the id it came with.
        EXPECT_EQ(7, refused.getId());
        EXPECT_EQ(fromFile ? 1u : 0u, list.getList().size());
        EXPECT_EQ(fromFile ? 0 : LARGEST, list.getMaxId());
    }
    DataFailureList list;
    // One id is left below the limit, and it is still handed out.
    list.setMaxId(LARGEST - 1);
    DataFailure last;
    EXPECT_EQ(1, list.add(last));
    EXPECT_EQ(LARGEST, last.getId());
}
