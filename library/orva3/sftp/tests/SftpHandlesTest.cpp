// SftpHandles: the session's open handles under their limit, and wire forms
// that name a handle only while it is open.
#include "orva3/sftp/SftpHandles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orva3::sftp {
namespace {

std::unique_ptr<SftpHandle> handleOf(const std::string& path)
{
    auto handle = std::make_unique<SftpHandle>();
    handle->path = path;
    return handle;
}

SftpHandle* found(const SftpHandles& handles, const std::string& wire)
{
    return handles.find(wire.data(), wire.size());
}

// full() says no more before add would refuse, and a handle taken out gives
// its room back: a request that asks full() first never does its work for a
// handle that is then not kept.
TEST(SftpHandles, FullAgreesWithAddAtTheLimitAndATakenHandleGivesRoomBack)
{
    SftpHandles handles;
    std::vector<std::string> wires;
    for (std::size_t at = 0; at < SftpHandles::MOST_OPEN; ++at) {
        ASSERT_FALSE(handles.full()) << at;
        wires.push_back(handles.add(handleOf("/f" + std::to_string(at))));
        ASSERT_EQ(wires.back().size(), 8u);
    }
    EXPECT_TRUE(handles.full());
    EXPECT_EQ(handles.openCount(), SftpHandles::MOST_OPEN);
    EXPECT_TRUE(handles.add(handleOf("/over")).empty());
    EXPECT_TRUE(handles.full());

    const std::string middle = wires[SftpHandles::MOST_OPEN / 2];
    ASSERT_NE(handles.take(middle.data(), middle.size()), nullptr);
    EXPECT_FALSE(handles.full());
    const std::string again = handles.add(handleOf("/again"));
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(handles.full());
    ASSERT_NE(found(handles, again), nullptr);
    EXPECT_EQ(found(handles, again)->path, "/again");

    EXPECT_EQ(handles.takeAll().size(), SftpHandles::MOST_OPEN);
    EXPECT_FALSE(handles.full());
    EXPECT_EQ(handles.openCount(), 0u);
}

// A closed handle's wire form finds nothing, even once its slot holds
// another file; neither does a wire form the session never gave.
TEST(SftpHandles, AClosedOrMadeUpWireFormFindsNothing)
{
    SftpHandles handles;
    const std::string first = handles.add(handleOf("/first"));
    ASSERT_NE(handles.take(first.data(), first.size()), nullptr);
    const std::string second = handles.add(handleOf("/second"));
    ASSERT_EQ(second.substr(0, 4), first.substr(0, 4)) << "the slot is used again";

    EXPECT_EQ(found(handles, first), nullptr);
    EXPECT_EQ(handles.take(first.data(), first.size()), nullptr);
    ASSERT_NE(found(handles, second), nullptr);
    EXPECT_EQ(found(handles, second)->path, "/second");
    for (const std::string& madeUp : {std::string(), second.substr(0, 7), second + "x",
                                      std::string("\0\0\0\x07", 4) + second.substr(4)})
        EXPECT_EQ(found(handles, madeUp), nullptr) << madeUp.size();
    EXPECT_EQ(handles.find(nullptr, 8), nullptr);
}

}  // namespace
}  // namespace orva3::sftp
