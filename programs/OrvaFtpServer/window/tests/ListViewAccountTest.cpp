// The account list on its own: rows find their accounts through the id in
// their first cell, whatever their place.
#include "../ListViewAccount.h"
#include "PageDriver.h"

using namespace pagetest;

namespace {

struct ListViewAccountTest : HostedListTest<ListViewAccount> {
    DataAccountList accounts;
};

TEST_F(ListViewAccountTest, RowsFollowTheirIdsAfterADeletionAndUnknownIdsGiveMinusOne)
{
    EXPECT_EQ(0, list.getAccount(0).getId());  // nothing attached: a cleared account
    list.setAccountList(&accounts);
    int id = 0;
    for (const char* name : {"alice", "bob", "carol"}) {
        DataAccount account;
        account.setName(name);
        accounts.add(account, id);
        list.addAccount(account);
    }
    list.deleteAccount(0);
    ASSERT_EQ(2, list.getItemCount());
    EXPECT_EQ("bob", list.getAccount(0).getName());
    EXPECT_EQ("carol", list.getAccount(1).getName());

    accounts.remove("carol");
    EXPECT_EQ(-1, list.getAccount(1).getId());

    DataAccount renamed = accounts.findByName("bob");
    renamed.setName("robert");
    renamed.setStatus(7);
    list.updateAccount(0, renamed);
    EXPECT_EQ((std::vector<std::string>{"2", "robert", ""}), rowCells(list.getHwnd(), 0, 3));
}

}  // namespace
