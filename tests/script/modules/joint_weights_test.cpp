/*
 * Exercises the joint weight table from C++ and from Lua, then the name cutting and the payload
 * holder that go with it. The table tests build a five-joint pose first, because an entry takes
 * its size from the pose and a weight is set by joint name. Entry names are matched without regard
 * to case, through the hash of their lower-case form, which the script test also uses as a key.
 */
#include "script/modules/joint_weights.h"

#include <gtest/gtest.h>

#include <string>

#include "render/pose.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;

namespace {

// The order of the names fixes the joint indices: "head" has index 3, which is why its weight is
// read back from values[3].
struct Skeleton {
    Pose* pose;
    Skeleton() {
        const char* names[] = {"root", "spine", "neck", "head", "hand"};
        pose = Pose::create(NameArg("s"), 5, names, nullptr, nullptr, false);
    }
    ~Skeleton() { Pose::free(pose); }
};

TEST(JointWeightTable, AddKeepsTheFirstEntryAndFoldsCase) {
    Skeleton s;
    JointWeightTable t;
    t.add(s.pose, "Upper");
    const JointWeightEntry* e = t.find("upper");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->joint_count, 5);
    // Weights come in groups of four, so five joints round up to two groups, and the three spare
    // floats are zeroed too.
    EXPECT_EQ(e->groups, 2);  // 8 floats, all 0
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e->values[i], 0.0f);
    t.set(s.pose, "UPPER", "Head", 0.75f);
    t.set(s.pose, "upper", "tail", 1.0f);  // no such joint: nothing
    t.set(s.pose, "lower", "head", 1.0f);  // no such entry: nothing
    // Adding the name again must neither reset the 0.75 nor replace the spelling "Upper".
    t.add(s.pose, "UPPER");
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.find("upper")->values[3], 0.75f);
    EXPECT_STREQ(t.name_of(static_cast<int32_t>(hash_name_lower32("upper")))->c_str(), "Upper");
    EXPECT_EQ(t.name_of(12345), g_empty_name);
    for (int i = 0; i < 30; ++i) t.add(s.pose, ("mask_" + std::to_string(i)).c_str());  // grows past the first 10
    EXPECT_EQ(t.count(), 31);
    EXPECT_EQ(t.find("upper")->values[3], 0.75f);
    t.clear();
    EXPECT_EQ(t.count(), 0);
    t.add(s.pose, "again");  // regrows from nothing
    EXPECT_NE(t.find("again"), nullptr);
}

TEST(JointWeightTable, LongNamesAreCutOnWholeCharacters) {
    char out[256];
    const std::string ascii(300, 'x');
    joint_weight_name_cut(ascii.c_str(), out);
    EXPECT_EQ(std::string(out), std::string(254, 'x'));
    std::string mixed(253, 'a');
    mixed += "\xC3\xA9";  // a 2-byte character at bytes 253-254
    mixed += "zz";
    joint_weight_name_cut(mixed.c_str(), out);
    // The two-byte character would end at 255 bytes, one past the 254 that fit, so it is dropped
    // whole.
    EXPECT_EQ(std::string(out), std::string(253, 'a'));
    joint_weight_name_cut("short", out);
    EXPECT_STREQ(out, "short");
}

class JointWeightScript : public ScriptFixture {};

TEST_F(JointWeightScript, ScriptMethods) {
    Skeleton s;
    LuaBinding::push_object(L, &g_pose_class.descriptor, s.pose);
    lua_setglobal(L, "skeleton");
    run(R"(
        local t = JointWeightTable()
        assert(t:ready())
        t:add_weights(skeleton, "arms")
        t:set_weight(skeleton, "arms", "hand", 0.5)
        _G.t = t
    )");
    EXPECT_EQ(text("t:name_of(1)"), "");
    // The arms entry by its key, through the script.
    lua_pushinteger(L, static_cast<lua_Integer>(hash_name_lower32("arms")));
    lua_setglobal(L, "arms_key");
    EXPECT_EQ(text("t:name_of(arms_key)"), "arms");
}

// The holder keeps its payload as given and gives its name's reference back when it goes.
TEST(NamedBlobHolderTest, PayloadAndNameLifetime) {
    NameHandle* name = StringPool::instance().intern("holder resource");
    const int32_t before = name->count.load();
    int payload = 0;
    {
        NamedBlobHolder holder;
        EXPECT_FALSE(holder.has_payload());
        // The holder takes over this added reference and releases it when destroyed. The test's
        // own reference from intern keeps the handle valid for the last count.
        holder.name = name_add_ref(name);
        EXPECT_EQ(name->count.load(), before + 1);
        holder.set_payload(&payload);
        EXPECT_TRUE(holder.has_payload());
        EXPECT_EQ(holder.payload, &payload);
    }
    EXPECT_EQ(name->count.load(), before);
    name_release(name);
}

}  // namespace
