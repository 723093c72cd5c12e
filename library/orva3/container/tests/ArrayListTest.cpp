/*
 * Exercises the list through its public operations: appending, erasing, copying, assigning,
 * destruction and use as an orva3::Object. Each test builds its own lists. The live-element
 * counter is the one piece of shared state, so the test that reads it resets it first.
 */
#include "orva3/container/ArrayList.h"

#include <gtest/gtest.h>

#include <string>

#include "orva3/Object.h"

using orva3::container::ArrayList;

namespace {

// An element that counts its live copies, to show that the list owns what it
// holds and frees it.
struct Counted {
    static int alive;
    int value;
    explicit Counted(int v = 0) : value(v) { ++alive; }
    // A copy is a new live object and counts; assignment creates none and leaves the count alone.
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted& operator=(const Counted& other) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

}  // namespace

TEST(ArrayList, AddAppendsCopiesInOrder)
{
    ArrayList<std::string> list;
    std::string text = "first";
    list.add(text);
    text = "changed";
    list.add("second");
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("first", list[0]);
    EXPECT_EQ("second", list[1]);
}

TEST(ArrayList, EraseMovesLaterElementsUpInOrder)
{
    ArrayList<int> list;
    for (int i = 1; i <= 4; ++i) {
        list.add(i);
    }
    // begin() + 1 is the second element, so 2 goes and 3 and 4 close the gap.
    list.erase(list.begin() + 1);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), static_cast<std::vector<int>&>(list));
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(ArrayList, CopiesAreIndependentValues)
{
    ArrayList<std::string> list;
    list.add("a");
    list.add("b");
    ArrayList<std::string> copy(list);
    copy[0] = "z";
    copy.add("c");
    EXPECT_EQ("a", list[0]);
    EXPECT_EQ(2u, list.size());

    ArrayList<std::string> assigned;
    // An element already present shows that assignment replaces the contents instead of appending.
    assigned.add("old");
    assigned = list;
    EXPECT_EQ(list, assigned);
}

TEST(ArrayList, DestructorFreesEveryElement)
{
    Counted::alive = 0;
    {
        ArrayList<Counted> list;
        list.add(Counted(1));
        list.add(Counted(2));
        ArrayList<Counted> copy = list;
        // The temporaries passed to add are gone by now: two elements in each of two lists make 4.
        EXPECT_EQ(4, Counted::alive);
    }
    EXPECT_EQ(0, Counted::alive);
}

TEST(ArrayList, IsAnObjectWithItsTemplateName)
{
    ArrayList<int> list;
    orva3::Object& object = list;
    EXPECT_EQ("orva3::container::ArrayList<int>", object.getClassName());
    // The text form is the root class's own.
    EXPECT_EQ(object.toString("", "", "", ""), object.describe("", "", "", ""));
}
