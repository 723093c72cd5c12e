/*
 * Checks what the root class promises to everything derived from it. The class name comes from the
 * object's dynamic type, the default toString() appends "::toString()" to that name, and
 * describe() goes through the virtual toString(), so an override changes both. Deletion through a
 * base pointer must run the derived destructor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orva3/Object.h"
#include "orva3/type/DateTime.h"
#include "orva3/type/Type.h"

// Stand-ins for the program's own classes: a record at global scope, a list
// template, and a class that writes its own text form.
class ObjectTestRecord : public virtual orva3::Object {};

namespace objecttest {

template <class T>
class Holder : public virtual orva3::Object {};

template <class K, class V>
class Map : public virtual orva3::Object {};

class Spoken : public orva3::Object {
public:
    // Joins the four texts in order, so a swapped or dropped argument shows in the result.
    std::string toString(std::string a, std::string b, std::string c, std::string d) override {
        return "spoken:" + a + b + c + d;
    }
};

class CountsDestruction : public orva3::type::Type {
public:
    // The counter is borrowed, not owned, and must outlive the object.
    explicit CountsDestruction(int* counter) : counter_(counter) {}
    ~CountsDestruction() override { ++*counter_; }

private:
    int* counter_;
};

}  // namespace objecttest

TEST(ObjectTest, RootTextFormIsClassNameWhateverTheTexts) {
    orva3::type::Type bare;
    const std::string expected = "orva3::type::Type::toString()";
    EXPECT_EQ(expected, bare.toString("", "", "", ""));
    EXPECT_EQ(expected, bare.toString(", ", "=", "[", "]"));
    EXPECT_EQ(expected, bare.describe("", "", "", ""));
    EXPECT_EQ(expected, bare.describe("x", "y", "z", "w"));

    orva3::Object root;
    EXPECT_EQ("orva3::Object::toString()", root.toString("a", "b", "c", "d"));
}

TEST(ObjectTest, ClassNameIsTheDynamicTypeThroughAnyBase) {
    struct Case {
        // Destroyed through the root pointer, so this too needs the virtual destructor.
        std::unique_ptr<orva3::Object> object;
        std::string name;
    };
    // Template names are expected without a space after the comma or between closing brackets, as
    // in "Map<int,ObjectTestRecord>".
    Case cases[] = {
        {std::make_unique<ObjectTestRecord>(), "ObjectTestRecord"},
        {std::make_unique<objecttest::Holder<ObjectTestRecord>>(),
         "objecttest::Holder<ObjectTestRecord>"},
        {std::make_unique<objecttest::Holder<objecttest::Holder<ObjectTestRecord>>>(),
         "objecttest::Holder<objecttest::Holder<ObjectTestRecord>>"},
        {std::make_unique<objecttest::Map<int, ObjectTestRecord>>(),
         "objecttest::Map<int,ObjectTestRecord>"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.name, c.object->getClassName());
        EXPECT_EQ(c.name + "::toString()", c.object->toString("", "", "", ""));
    }

    // A value type reached through either of its bases.
    orva3::type::DateTime value;
    // Both pointers lead to one DateTime, so the static type of the pointer must not affect the
    // name.
    orva3::type::Type* asType = &value;
    orva3::Object* asObject = &value;
    EXPECT_EQ("orva3::type::DateTime", asType->getClassName());
    EXPECT_EQ("orva3::type::DateTime", asObject->getClassName());
}

TEST(ObjectTest, DescribeDispatchesToTheOverridingTextForm) {
    objecttest::Spoken spoken;
    orva3::Object* object = &spoken;
    EXPECT_EQ("spoken:abcd", object->describe("a", "b", "c", "d"));
    EXPECT_EQ(object->toString("1", "2", "3", "4"), object->describe("1", "2", "3", "4"));
}

TEST(ObjectTest, DeletingThroughARootPointerDestroysTheWholeObject) {
    int destroyed = 0;
    orva3::Object* object = new objecttest::CountsDestruction(&destroyed);
    // Without a virtual destructor in the root class this delete would be undefined behaviour.
    delete object;
    EXPECT_EQ(1, destroyed);

    orva3::type::Type* type = new objecttest::CountsDestruction(&destroyed);
    delete type;
    // The count carries on from 1, so 2 means the second object was destroyed exactly once.
    EXPECT_EQ(2, destroyed);
}
