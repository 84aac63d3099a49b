/*
 * Checks what the component registry tells about registered types: their fields and kinds in
 * order, lookup by name or C++ type, and the methods that files may call. It also checks that a
 * name cannot be registered twice.
 */
#include <gtest/gtest.h>

#include "tests/support/TestComponents.hpp"

namespace crumb::test {
namespace {

TEST(RegistryTest, DescribesFieldsInReflectOrder) {
    ComponentRegistry registry = TestRegistry();
    // Compared as a whole vector, so the order counts and a field added to Everything needs a row
    // here at its place.
    const std::vector<FieldInfo> expected = {
        {"count", "int"},
        {"level", "int"},
        {"speed", "float"},
        {"flag", "bool"},
        {"label", "string"},
        {"v2", "Vector2"},
        {"v3", "Vector3"},
        {"v4", "Vector4"},
        {"turn", "Quaternion"},
        {"tint", "Color"},
        {"size", "enum Size"},
        {"ints", "list of int"},
        {"flags", "list of bool"},
        {"points", "list of Vector3"},
        {"prices", "list of struct {item: string, amount: int}"},
        {"object", "reference to GameObject"},
        {"transform", "reference to Transform"},
        {"marker", "reference to Marker"},
        {"transforms", "list of reference to Transform"},
        {"prefab", "template"},
        {"keep", "int"},
    };
    EXPECT_EQ(registry.Fields("Everything"), expected);
    EXPECT_TRUE(registry.Fields("Recorder").empty());
    EXPECT_EQ(registry.Find(typeid(Marker))->Name, "Marker");
    EXPECT_EQ(registry.Find("Nothing"), nullptr);
}

TEST(RegistryTest, RefusesTheSameNameTwice) {
    ComponentRegistry registry;
    registry.Register<Marker>("Marker");
    // The name alone decides, even though the second type is a different one.
    EXPECT_THROW(registry.Register<Recorder>("Marker"), std::logic_error);
    auto caller = registry.Register<Caller>("Caller").Method("Poke", &Caller::Poke);
    // The same rule holds for methods within one type: Buy cannot take over the name Poke.
    EXPECT_THROW(caller.Method("Poke", &Caller::Buy), std::logic_error);
}

TEST(RegistryTest, KnowsTheMethodsFilesMayCall) {
    ComponentRegistry registry = TestRegistry();
    EXPECT_EQ(registry.Fields("Caller"), (std::vector<FieldInfo>{{"onPoke", "calls"}}));
    const ComponentType* caller = registry.Find("Caller");
    // Fatal, since the next check follows the pointer.
    ASSERT_NE(caller->FindMethod("Buy"), nullptr);
    EXPECT_EQ(caller->FindMethod("Buy")->DescribeArgument(registry),
              "struct {item: string, amount: int, to: reference to Transform}");
    // A null reader marks a method that takes no argument.
    EXPECT_EQ(caller->FindMethod("Poke")->ReadArgument, nullptr);
    EXPECT_EQ(caller->FindMethod("Shake"), nullptr);
}

}  // namespace
}  // namespace crumb::test
