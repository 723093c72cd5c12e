// The rule list on its own: rows find their rules through the id in their
// first column, also after two rows swapped their rules; kinds without a
// label show their number.
#include "../ListViewFailure.h"
#include "PageDriver.h"

using namespace pagetest;

namespace {

struct ListViewFailureTest : HostedListTest<ListViewFailure> {
    DataFailureList rules;

    DataFailure added(const std::string& name, int requestType, int responseType)
    {
        DataFailure rule;
        rule.setName(name);
        rule.setRequestType(requestType);
        rule.setResponseType(responseType);
        rules.add(rule);
        list.addFailure(rule);
        return rule;
    }
};

TEST_F(ListViewFailureTest, SwappedRowsFollowTheirNewIdsAndUnknownIdsGiveMinusOne)
{
    EXPECT_EQ(0, list.getFailure(0).getId());  // nothing bound: a cleared rule
    list.setFailureList(&rules);
    const DataFailure first = added("first", 0, 0);
    const DataFailure second = added("second", 6, 1);
    list.updateFailure(0, second);
    list.updateFailure(1, first);
    EXPECT_EQ("second", list.getFailure(0).getName());
    EXPECT_EQ((std::vector<std::string>{"1", "無効", "first", "", "", "接続", "", "", "応答する", "0"}),
              rowCells(list.getHwnd(), 1, 10));
    EXPECT_EQ("ログアウト", cell(list.getHwnd(), 0, 5));

    rules.remove(1);
    EXPECT_EQ(-1, list.getFailure(1).getId());
}

TEST_F(ListViewFailureTest, KindsWithoutALabelShowTheirNumber)
{
    added("odd", 9, -1);
    EXPECT_EQ("9", cell(list.getHwnd(), 0, 5));
    EXPECT_EQ("-1", cell(list.getHwnd(), 0, 8));
}

}  // namespace
