/*
 * Exercises the clip registry, mostly through its script interface: tests run Lua snippets against
 * a registry and a clip library, then read the results back as numbers, text or truth values.
 * Loading turns a Lua table into a named set whose clips receive codes shared between sets.
 * Building clusters and choosing a category then look up those clips in the library, where some
 * are absent on purpose. A load that fails must raise a script error and leave no set behind.
 */
#include "game/sim/anim/clip_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/clip_registry_script.h"
#include "script/binding/lua_class.h"
#include "script/modules/key_joints.h"
#include "tests/support/script_fixture.h"

namespace {

struct Registry : ScriptFixture {
    void SetUp() override {
        ScriptFixture::SetUp();
        run("r = ClipRegistry() lib = AnimLibrary()");
    }
};

TEST(ClipRegistryHash, LowerCaseOverSignExtendedBytes) {
    // Independent vectors: FNV-1a of "abc" and of the single byte 0xE9 taken as -23.
    EXPECT_EQ(registry_name_hash("ABC", 3), 0x1a47e90bu);
    EXPECT_EQ(registry_name_hash("abc", 3), 0x1a47e90bu);
    // As a signed char, 0xE9 is -23, which widens to 0xFFFFFFE9. The xor therefore changes the
    // upper 24 bits too, and hashing the plain value 0xE9 would give a different result. The start
    // value and multiplier are those of 32-bit FNV-1a.
    uint32_t x = 0x811c9dc5u;
    x ^= 0xFFFFFFE9u;
    x *= 16777619u;
    EXPECT_EQ(registry_name_hash("\xE9", 1), x);
}

TEST_F(Registry, SizeAndTunables) {
    EXPECT_EQ(number("ClipRegistry.instance_size()"), 91136);
    float seconds = static_cast<float>(number("r.transition_seconds"));
    // Compares the bit pattern, so the default must be exactly the float nearest to two thirds and
    // not merely close to it.
    uint32_t bits;
    std::memcpy(&bits, &seconds, 4);
    EXPECT_EQ(bits, 0x3F2AAAABu);
    EXPECT_EQ(number("r.error_limit_4"), 0);
    EXPECT_FALSE(truth("r.script_flag"));
    run("r.script_flag = true");
    EXPECT_TRUE(truth("r.script_flag"));
}

TEST_F(Registry, SharedValuesGoToTheLockRecordAndInspectOnlyChecks) {
    // Fetches the native object behind the script variable, so that the record written by the
    // setters can be read directly.
    lua_getglobal(L, "r");
    auto* reg = static_cast<ClipRegistry*>(LuaBinding::to_native(L, &g_clip_registry_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(reg->lock, nullptr);
    run("r:set_shared_value(Float4ValueA(1, 2, -0.5, 8)) r:set_shared_int(ClipSharedMode.Third)");
    const float want[4] = {1.0f, 2.0f, -0.5f, 8.0f};
    // All four floats are compared byte for byte; the inputs have exact float values, so no
    // tolerance is needed.
    EXPECT_EQ(std::memcmp(reg->lock->shared_value, want, 16), 0);
    EXPECT_EQ(reg->lock->shared_int, 3);
    EXPECT_NE(run_error("r:set_shared_value(5)"), "");
    // The mode is an enumeration value: a bare number is refused and the stored value kept.
    EXPECT_NE(run_error("r:set_shared_int(1)").find("ClipSharedMode"), std::string::npos) << run_error("r:set_shared_int(1)");
    EXPECT_EQ(reg->lock->shared_int, 3);

    run("r:load_set('Walks', { clips = { step = { weight = 1 } } })");
    run("r:inspect_set('Walks', lib, {}, Float4ValueA(0, 0, 0, 0), Float4ValueA(1, 0, 0, 0))");
    // Inspecting must leave the set as it was loaded, with its one clip.
    EXPECT_EQ(number("r:find_set_by_name('Walks'):clip_count()"), 1);
    // A number in place of the library, or a missing last vector, is a script error.
    EXPECT_NE(run_error("r:inspect_set('Walks', 3, {}, Float4ValueA(0, 0, 0, 0), Float4ValueA(1, 0, 0, 0))"), "");
    EXPECT_NE(run_error("r:inspect_set('Walks', lib, {}, Float4ValueA(0, 0, 0, 0))"), "");
}

TEST_F(Registry, FlagTablesAreKeyedByTheFlagEnumeration) {
    // The enumeration value is a bit position: First sets bit 1 (2), Second sets bit 2 (4), and
    // both give 6. A value of 0 still sets its flag, as 0 counts as true in Lua. None adds no bit.
    const struct {
        const char* flags;
        int bits;
    } cases[] = {{"{[ClipSetFlag.Second] = true}", 4}, {"{[ClipSetFlag.First] = 1, [ClipSetFlag.Second] = 0}", 6},
                 {"{[ClipSetFlag.None] = true}", 0}, {"{}", 0}};
    for (const auto& c : cases) {
        run(std::string("r:load_set('f', { flags = ") + c.flags + ", clips = { a = { weight = 1 } } })");
        EXPECT_EQ(number("r:find_set_by_name('f').flag_bits"), c.bits) << c.flags;
        EXPECT_TRUE(truth("r:find_set_by_name('f').flags_given")) << c.flags;
    }
    // Without a flags table flags_given is false, which tells this case from the empty table
    // above, where the bits are 0 as well.
    run("r:load_set('g', { clips = { a = { weight = 1 } } })");
    EXPECT_FALSE(truth("r:find_set_by_name('g').flags_given"));
}

TEST_F(Registry, LoadReadsClipsAndReloadReplacesTheSet) {
    run(R"(r:load_set("Walks", { alternatives = {"runs"}, linked = "idles", flags = {true, nil},
          clips = { step = { weight = 2, angle = 30, half_width = 10, tag = 3 } } }))");
    // Lookup ignores case, but the set keeps the spelling it was loaded with.
    EXPECT_EQ(text("r:find_set_by_name('walks').name"), "Walks");
    EXPECT_EQ(number("r:find_set_by_name('walks').flag_bits"), 2);  // index 1: bit 1

    EXPECT_EQ(number("r:find_set_by_name('WALKS'):clip_count()"), 1);
    EXPECT_TRUE(truth("r:find_set_by_name('walks'):clip(1).has_angle"));
    EXPECT_EQ(number("r:find_set_by_name('walks'):clip(1).half_width"), 10);
    EXPECT_EQ(number("r:find_set_by_name('walks'):clip(1).weight"), 2);
    // Without an angle window: no angle, half-width 45.
    run(R"(r:load_set("walks", { clips = { a = { weight = 1 }, b = { weight = 1 } } }))");
    EXPECT_EQ(number("r:find_set_by_name('walks'):clip_count()"), 2);
    EXPECT_FALSE(truth("r:find_set_by_name('walks'):clip(1).has_angle"));
    EXPECT_EQ(number("r:find_set_by_name('walks'):clip(1).half_width"), 45);
    // The reload is appended to the load order again.
    EXPECT_EQ(number("(function() local n = 0 for i, s in r:items() do n = i end return n end)()"), 2);
    // An unknown key gives nil and no error.
    EXPECT_TRUE(truth("r:find_set(12345) == nil"));
}

TEST_F(Registry, EqualKeyNamesShareACode) {
    run(R"(r:load_set("one", { clips = { jog = { weight = 1 }, hop = { weight = 1 } } })
           r:load_set("two", { clips = { jog = { weight = 3 }, skip = { weight = 1, resource = "hop" } } }))");
    const std::string a = "r:find_set_by_name('one')", b = "r:find_set_by_name('two')";
    // Finds the clip by name because Lua doesn't define the order in which a table's keys are
    // visited, so a clip's position in the set can't be relied on.
    auto code_of = [&](const std::string& set, const std::string& clip) {
        return number("(function() local s = " + set + " for i = 1, s:clip_count() do if s:clip(i).name == '" + clip +
                      "' then return s:clip(i).code end end end)()");
    };
    EXPECT_EQ(code_of(a, "jog"), code_of(b, "jog"));
    // Codes are keyed by the resource name: "skip" plays "hop".
    EXPECT_EQ(code_of(a, "hop"), code_of(b, "skip"));
    EXPECT_NE(code_of(a, "jog"), code_of(a, "hop"));
    EXPECT_EQ(text("r:clip_name(" + std::to_string(static_cast<int>(code_of(a, "jog"))) + ")"), "jog");
    // The two sets use only two resource names, jog and hop, so code 2 has no name.
    EXPECT_TRUE(truth("r:clip_name(2) == nil"));
}

TEST_F(Registry, FullListsAreScriptErrorsAndLeaveTheRegistryAsItWas) {
    // Four alternatives are more than a set can take, and the error has to name the list that is
    // full.
    EXPECT_NE(run_error(R"(r:load_set("x", { alternatives = {"a", "b", "c", "d"} }))").find("alternatives"),
              std::string::npos);
    EXPECT_TRUE(truth("r:find_set_by_name('x') == nil"));
    // A clip entry without a weight fails the whole load, so the set is not registered either.
    EXPECT_NE(run_error(R"(r:load_set("y", { clips = { c = { } } }))").find("weight"), std::string::npos);
    EXPECT_TRUE(truth("r:find_set_by_name('y') == nil"));
    // 256 codes fit; a set that needs a 257th is refused whole.
    run(R"(local clips = {} for i = 1, 256 do clips["c" .. i] = { weight = 1 } end r:load_set("many", { clips = clips }))");
    // A single new name is enough to fail here, since all the codes are taken.
    EXPECT_NE(run_error(R"(r:load_set("more", { clips = { new_one = { weight = 1 } } }))").find("codes"),
              std::string::npos);
    EXPECT_TRUE(truth("r:find_set_by_name('more') == nil"));
    // 256 loads fit, the 257th is refused.
    run("for i = 2, 256 do r:load_set('many', {}) end");
    // The set is empty and needs no code, so only the number of loads can cause this error.
    EXPECT_NE(run_error("r:load_set('z', {})").find("256"), std::string::npos);
    EXPECT_TRUE(truth("r:find_set_by_name('z') == nil"));
}

TEST_F(Registry, ClustersCategoriesAndUnresolvedClips) {
    // Packed vectors: two clips close together in channel 0 and one far away.
    auto packed = [](float x) {
        // Only the first channel differs between the clips; the others are constant, which is why
        // one centre is enough for them.
        const float v[4] = {x, 0.5f, 0.5f, 0.0f};
        return std::to_string(PackedVector::encode(v, 1.0f));
    };
    run("lib:add_clip('a', 1.5, true, 6, {" + packed(0.1f) + ", 0, 0, 0, 0})");
    run("lib:add_clip('b', 0.5, false, 1, {" + packed(0.12f) + ", 0, 0, 0, 0})");
    run("lib:add_clip('c', 0.5, false, 1, {" + packed(0.9f) + ", 0, 0, 0, 0})");
    // The set also lists "gone", which the library doesn't have, so clustering has to cope with a
    // clip that has no vector. The values 0.1, 0.12 and 0.9 form two groups.
    run(R"(r:load_set("s", { clips = { a = { weight = 1 }, b = { weight = 1 }, c = { weight = 1 }, gone = { weight = 1 } } })
           r.error_limit_0 = 0.01 r:build_clusters(lib))");
    // Channel 0 needs two centres to bring the error under the limit; the other channels one each.
    EXPECT_EQ(number("r:find_set_by_name('s'):centre_count(0)"), 2);
    EXPECT_EQ(number("r:find_set_by_name('s'):centre_count(1)"), 1);
    // Channel 0's centre index sits in the high half of cluster_01: a and b share one, c has the other.
    auto channel0 = [&](const char* clip) {
        // Dividing by 65536 and rounding down does the work of a 16-bit right shift: 0x00010002
        // gives 1.
        return number(std::string("(function() local s = r:find_set_by_name('s') for i = 1, s:clip_count() do "
                                  "if s:clip(i).name == '") + clip + "' then return math.floor(s:clip(i).cluster_01 / 65536) end end end)()");
    };
    EXPECT_EQ(channel0("a"), channel0("b"));
    EXPECT_NE(channel0("a"), channel0("c"));
    // A set that doesn't exist gives C0 and no error.
    EXPECT_TRUE(truth("r:set_category('nothing', lib) == ClipCategory.C0"));
    // The low two bits of the first clip's category.
    run(R"(r:load_set("one", { clips = { a = { weight = 1 } } }))");
    // Clip "a" was added with 6, binary 110, whose low two bits are 10, hence C2.
    EXPECT_TRUE(truth("r:set_category('one', lib) == ClipCategory.C2"));
    EXPECT_FALSE(truth("r:set_category('one', lib) == ClipCategory.C0"));
    // The set exists this time, but its only clip is not in the library, and the result is again
    // C0.
    run(R"(r:load_set("lost", { clips = { gone = { weight = 1 } } }))");
    EXPECT_TRUE(truth("r:set_category('lost', lib) == ClipCategory.C0"));
}

}  // namespace
