// The entity world's table block and directory, and the service registry it is used beside.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/services/service_registry.h"
#include "script/hosting/entity_world.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(EntityWorld, TablesAreFoundByTheStringHashOfTheirNames) {
    EntityWorld world;
    ASSERT_NE(world.add_table("positions", 8, 8, 128), nullptr);
    ComponentTable* flags = world.add_table("flags", 1, 1, 4);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(world.add_table("flags", 4, 4, 4), nullptr);   // the name is taken
    EXPECT_EQ(world.add_table("bad", 3, 4, 4), nullptr);     // alignment not a power of two
    EXPECT_EQ(world.add_table("big", 8, 8, 129), nullptr);   // more slots than entities

    // Found again after the block moved, by text, by handle, and through the directory's hash.
    ComponentTable* positions = world.find_table("positions");
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->stride, 8);
    EXPECT_EQ(positions->byte_size(), 1296u);
    for (int e = 0; e < 128; ++e) EXPECT_EQ(positions->slot_of_entity[e], kNoEntity);
    EXPECT_EQ(positions->entity_of_slot()[127], kNoEntity);
    Name handle("flags");
    EXPECT_EQ(world.find_table(handle.get()), world.find_table("flags"));
    EXPECT_EQ(world.find_table_by_hash(StringPool::string_hash("flags", 5)), world.find_table("flags"));
    EXPECT_EQ(world.find_table("missing"), nullptr);
    EXPECT_EQ(world.find_table(NameArg()), nullptr);  // the empty text is not a table here
    EXPECT_EQ(world.table_count(), 2);

    // A long name hashes over its first 128 characters only.
    std::string long_a(130, 'x'), long_b(130, 'x');
    long_b[129] = 'y';
    ASSERT_NE(world.add_table(long_a.c_str(), 4, 4, 1), nullptr);
    EXPECT_NE(world.find_table(long_b.c_str()), nullptr);
}

class EntityWorldScript : public ScriptFixture {};

TEST_F(EntityWorldScript, ScriptsBuildAndQueryWorlds) {
    run("w = EntityWorld()\n"
        "a = w:add_table('queues', 8, 72, 128)\n"
        "b = w:add_table('queues', 8, 72, 128)\n"
        "c = w:add_table('odd', 3, 4, 4)");
    EXPECT_TRUE(truth("a and not b and not c"));
    EXPECT_TRUE(truth("w:has_table('queues') and not w:has_table('odd')"));
    EXPECT_EQ(number("w.table_count"), 1);
}

// A table handed out keeps its world: the world is collected only after the last table value.
TEST_F(EntityWorldScript, HandedOutTablesKeepTheirWorld) {
    run("local w = EntityWorld()\n"
        "w:add_table('ids', 8, 8, 8)\n"
        "t = w:table('ids', Int64Value)\n"
        "weak = setmetatable({w}, {__mode = 'v'})\n"
        "w = nil\n"
        "collectgarbage() collectgarbage()\n"
        "kept = weak[1] ~= nil\n"
        "t = nil\n"
        // (a table value is finalised first, so its world goes a collection later)
        "collectgarbage() collectgarbage() collectgarbage()\n"
        "gone = weak[1] == nil");
    EXPECT_TRUE(truth("kept"));
    EXPECT_TRUE(truth("gone"));
}

TEST(ServiceRegistry, ServicesAreSetReplacedAndRemovedByName) {
    ServiceRegistry registry;
    int a = 0, b = 0;
    EXPECT_EQ(registry.find("a"), nullptr);
    registry.set("a", &a);
    registry.set("b", &b);
    EXPECT_EQ(registry.find("a"), &a);
    Name key("b");
    EXPECT_EQ(registry.find(key.get()), &b);
    registry.set("a", &b);
    EXPECT_EQ(registry.get<int>("a"), &b);
    EXPECT_EQ(registry.count(), 2);
    registry.set("a", nullptr);
    EXPECT_EQ(registry.find("a"), nullptr);
    EXPECT_EQ(registry.find("b"), &b);
    EXPECT_EQ(registry.count(), 1);
}

}  // namespace
