// Script name sets.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/name_sets.h"
#include "tests/support/script_fixture.h"

namespace {

class NameSets : public ScriptFixture {
protected:
    // The members as one sorted text.
    std::string members(const char* set) {
        return text(std::string("(function() local t = ") + set + ".names; table.sort(t); return table.concat(t, ',') end)()");
    }
};

}  // namespace

TEST_F(NameSets, AddContainsRemoveAndList) {
    run("s = NameSet(4); s:add('mid-on'); s:add('mid-off'); s:add('cover'); s:add('point'); s:add('cover')");
    EXPECT_EQ(members("s"), "cover,mid-off,mid-on,point");
    EXPECT_TRUE(truth("s:contains('point')"));
    EXPECT_FALSE(truth("s:contains('gully')"));
    EXPECT_GE(g_name_set_high_water, 4);
    run("s:remove('gully'); s:remove('mid-on')");
    EXPECT_EQ(members("s"), "cover,mid-off,point");
    run("s:add('gully')");
    EXPECT_EQ(members("s"), "cover,gully,mid-off,point");
    run("s:add('')");  // the empty name is never a member
    EXPECT_FALSE(truth("s:contains('')"));
    EXPECT_EQ(number("#NameSet(3).names"), 0);
}

TEST_F(NameSets, RemovalKeepsProbeChains) {
    // Many names in a tight set collide; after each removal every remaining member is found.
    run(R"(
        s = NameSet(24)
        for i = 1, 24 do s:add('fielder' .. i) end
        ok = true
        for i = 1, 24, 3 do
            s:remove('fielder' .. i)
            for j = 1, 24 do
                local removed = (j <= i and (j - 1) % 3 == 0)
                if s:contains('fielder' .. j) == removed then ok = false end
            end
        end
    )");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("#s.names"), 16);
}

TEST_F(NameSets, ClearKeepsTheCapacityAndResizeGrowsIt) {
    run("s = NameSet(2); s:add('a'); s:add('b'); s:clear()");
    EXPECT_EQ(number("#s.names"), 0);
    run("s:add('c'); s:add('d')");
    EXPECT_EQ(members("s"), "c,d");
    run("s:resize(3); s:add('e')");
    EXPECT_EQ(members("s"), "c,d,e");
    EXPECT_NE(run_error("s:resize(1)").find("below the member count"), std::string::npos);
    EXPECT_NE(run_error("NameSet(-1)").find("capacity out of range"), std::string::npos);
    EXPECT_NE(run_error("NameSet(1e12)").find("capacity out of range"), std::string::npos);
    EXPECT_NE(run_error("s:add(nil)").find("string expected"), std::string::npos);
}

TEST_F(NameSets, CollectingReleasesTheNames) {
    const size_t before = StringPool::instance().size();
    run("do local s = NameSet(8); for i = 1, 8 do s:add('unique-set-name-' .. i) end end");
    collect();
    collect();
    EXPECT_EQ(StringPool::instance().size(), before);
}

// A full set refuses a new name with a script error the caller can catch; names already in it,
// the empty name and a resized set still take additions.
TEST_F(NameSets, ANewNameInAFullSetIsAScriptError) {
    run("s = NameSet(4); for i = 1, 4 do s:add('n' .. i) end");
    const std::string error = run_error("s:add('n5')");
    EXPECT_NE(error.find("NameSet is full (4 names)"), std::string::npos) << error;
    EXPECT_FALSE(truth("s:contains('n5')"));
    run("s:add('n2'); s:add('')");
    EXPECT_EQ(members("s"), "n1,n2,n3,n4");
    EXPECT_FALSE(truth("pcall(s.add, s, 'n6')"));
    run("s:resize(5); s:add('n5')");
    EXPECT_EQ(members("s"), "n1,n2,n3,n4,n5");
    EXPECT_NE(run_error("NameSet(0):add('x')").find("NameSet is full (0 names)"), std::string::npos);
}
