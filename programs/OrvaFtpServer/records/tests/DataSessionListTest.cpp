/*
 * Checks a session snapshot and the list that numbers such snapshots. The list hands out ids from
 * its own counter, stores each snapshot as it was at that moment and finds it again by id.
 * Clearing the list restarts the counter, and a copied list carries on from the counter it took
 * over.
 */
#include "../DataSessionList.h"

#include <gtest/gtest.h>

#include "RecordsTestSupport.h"

TEST(DataSession, NewSnapshotIsClearedAndTextFormShowsStampsOnly)
{
    DataSession session;
    EXPECT_EQ(0, session.getId());
    EXPECT_EQ("", session.getUserName());
    EXPECT_EQ("", session.getIpAddress());
    EXPECT_EQ(0, session.getPort());
    EXPECT_EQ(0, session.getThreadId());
    EXPECT_EQ(0, session.getConnectTime().getYear());

    session.setUserName("user");
    session.setIpAddress("10.0.0.1");
    session.setPort(50000);
    session.setThreadId(1234);
    session.setConnectTime(records_test::makeDateTime(2024, 1, 1, 1, 1, 1, 1));
    // User, address, port and thread are set by now, yet none of them shows in the text.
    EXPECT_EQ("className=[DataSession], createUid=[0], createDate=[0000/00/00 00:00:00.000], "
              "updateUid=[0], updateDate=[0000/00/00 00:00:00.000]",
              session.toString());
    session.clear();
    EXPECT_EQ("", session.getUserName());
    EXPECT_EQ(0, session.getPort());
    EXPECT_EQ(0, session.getConnectTime().getYear());
}

TEST(DataSessionList, NumbersSnapshotsFromOneAndAgainAfterClear)
{
    DataSessionList list;
    DataSession snapshot;
    snapshot.setThreadId(77);
    int id = 0;
    for (int expected = 1; expected <= 3; ++expected) {
        EXPECT_EQ(1, list.add(snapshot, id));
        EXPECT_EQ(expected, id);
        // add writes the number into the caller's snapshot as well as into id, so the same object
        // can be added again and gets the next number.
        EXPECT_EQ(expected, snapshot.getId());
    }
    // Each entry keeps the number it had when it was added.
    for (int number = 1; number <= 3; ++number) {
        EXPECT_EQ(number, list.findById(number).getId());
        EXPECT_EQ(77, list.findById(number).getThreadId());
    }
    // An id not in the list gives a snapshot with id -1, which differs from the 0 of a new one.
    for (int absent : {0, -1, 4}) {
        const DataSession none = list.findById(absent);
        EXPECT_EQ(-1, none.getId());
        EXPECT_EQ(0, none.getThreadId());
    }
    EXPECT_EQ("className=[DataSessionList]", list.toString());

    list.clear();
    EXPECT_EQ(-1, list.findById(1).getId());
    list.add(snapshot, id);
    EXPECT_EQ(1, id);
}

TEST(DataSessionList, CopyCarriesSnapshotsAndCounter)
{
    DataSessionList list;
    DataSession snapshot;
    snapshot.setUserName("a");
    int id = 0;
    list.add(snapshot, id);
    DataSessionList copy(list);
    // The copy goes on with 2, while the original still holds only its first entry.
    copy.add(snapshot, id);
    EXPECT_EQ(2, id);
    EXPECT_EQ(-1, list.findById(2).getId());
    EXPECT_EQ("a", copy.findById(1).getUserName());
}
