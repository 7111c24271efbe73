/*
 * Exercises input codes, the containers that hold them and the rebinder that records a new binding
 * from a device. A code combines an input index with a direction bit; a code list has room for one
 * code, a slot holds such a list, and a pair holds two slots. The fixture's map stores pairs by
 * action id, and the rebinder polls a device, writes the input it finds into that map and reports
 * a conflicting action. Positions and slot numbers start at 1 in scripts and at 0 in C++.
 */
#include "script/binding/modules/input_bindings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/script_array_contract.h"
#include "tests/support/script_fixture.h"

namespace {

class InputBindingsTest : public ScriptFixture {
protected:
    InputBindingMap map;

    void SetUp() override {
        ScriptFixture::SetUp();
        LuaBinding::push_object(L, &g_input_binding_map_class.descriptor, &map);
        lua_setglobal(L, "map");
    }
    // The rebinder was made from the device and the map, so the script objects are dropped and
    // collected while map, a member of this fixture, still exists.
    void TearDown() override {
        run("map = nil; rebinder = nil; device = nil");
        collect();
        ScriptFixture::TearDown();
    }
    void push_code_global(const char* name, InputCode code) {
        // The pointer refers to this function's own parameter, so the global depends on push
        // copying the code.
        g_input_code_class.descriptor.push(L, &g_input_code_class.descriptor, &code);
        lua_setglobal(L, name);
    }
    // The handle comes with a reference that the caller has to release, as define does after
    // registering.
    static NameHandle* name(const char* text) { return StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text))); }
    // An action of the registry (names unique per test), with its primary binding.
    void define(const char* action, int32_t id, int32_t context, int64_t code = -1) {
        NameHandle* a = name(action);
        NameHandle* g = name("test actions");
        g_action_registry.define(a, g, id, context);
        name_release_and_clear(a);
        name_release_and_clear(g);
        // The parameter is 64 bits wide so that -1 can mean "no binding" while codes with the top
        // bit set, such as 0x80000003, stay positive.
        if (code >= 0) {
            InputBindingPair p;
            p.init();
            const InputCode c = static_cast<InputCode>(code);
            p.slots[0].codes.push_back(&c);
            map.set_binding(id, p);
        }
    }
};

TEST_F(InputBindingsTest, CodesCarryIndexAndDirection) {
    push_code_global("c", kInputCodeNegative | 5);
    EXPECT_EQ(number("c.index"), 5);
    EXPECT_EQ(number("c.direction"), -1);
    // The top bit is the negative direction and the rest is the index: 0x80000000 | 5.
    EXPECT_EQ(number("c.raw"), double(0x80000005u));
    run("c.index = 7");
    EXPECT_EQ(number("c.raw"), 7) << "writing the index makes the direction positive";
    EXPECT_EQ(number("c.direction"), 1);
    // The rows build on each other and on index 7. Each one flips the direction, so a write that
    // did nothing would show. Zero counts as positive, and 0/0, which is not a number, as
    // negative.
    struct Case {
        const char* value;
        double raw;
    } cases[] = {{"-2", double(0x80000007u)}, {"0", 7}, {"0/0", double(0x80000007u)}, {"3", 7}};
    for (const Case& k : cases) {
        run(std::string("c.direction = ") + k.value);
        EXPECT_EQ(number("c.raw"), k.raw) << k.value;
    }
    EXPECT_EQ(number("InputCode.NEGATIVE"), -1);
}

TEST_F(InputBindingsTest, ListsAndPairs) {
    push_code_global("c", 9);
    run("l = InputCodeList()");
    EXPECT_EQ(number("l.length"), 0);
    EXPECT_TRUE(truth("l:push(c)"));
    EXPECT_EQ(number("l:get(1).index"), 9);
    // The list has room for a single code, so the second push already fails.
    EXPECT_NE(run_error("l:push(c)").find("full"), std::string::npos);
    EXPECT_NE(run_error("l:get(2)").find("outside"), std::string::npos);
    // With one code the insert range is 1..2; position 3 is reported although the list is also
    // full.
    EXPECT_NE(run_error("l:insert(c, 3)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("l:push(5)").find("InputCode"), std::string::npos);
    run("l:clear(); l:insert(c, 1)");
    EXPECT_EQ(number("#l.to_table"), 1);

    // s is a copy of slot 1. The push fills the copy's list and leaves p as it was; a change has
    // to go back through set.
    run("p = InputBindingPair(); s = p:get(1); s.codes:push(c)");
    EXPECT_EQ(number("p:get(1).codes.length"), 0) << "slots are read as copies";
    run("s2 = p:get(2)");
    run("p:set(2, s2)");
    run("seen = {} for i, slot in p:items() do seen[#seen + 1] = i end");
    EXPECT_EQ(text("table.concat(seen, ',')"), "1,2");
    EXPECT_EQ(number("p.length"), 2);
    EXPECT_NE(run_error("p:get(3)").find("outside"), std::string::npos);
}

// The code list (room for one code): positions are argument errors naming the range, the code is
// read before the position in insert and after it in set, a full list is an error of the list
// itself, and the step past the end gives nil.
TEST_F(InputBindingsTest, CodeListPositionsErrorsAndIteration) {
    push_code_global("c", 9);
    push_code_global("d", kInputCodeNegative | 4);
    // e stays empty and l is full, so the rows below can reach both the empty range and the full
    // list.
    run("e = InputCodeList() l = InputCodeList() l:push(c)");
    // The shared contract builds the usual error cases from these names, and the second list adds
    // what is special here. l:insert(5, 9) breaks two rules and reports the code; l:insert(d, 1)
    // has a valid position and fails for lack of room.
    expect_array_errors([&](const std::string& code) { return run_error(code); },
                        {{.array = "l",
                          .count = 1,
                          .element = "d",
                          .element_type = "InputCode",
                          .wrong = "5",
                          .wrong_type = "number",
                          .class_name = "InputCodeList",
                          .other = "c",
                          .other_class = "InputCode",
                          .omit = {ArrayContractCase::kGetPastEnd}}},
                        {
                            {"e:get(1)", "test:1: bad argument #1 to 'get' (position 1 outside 1..0)"},
                            {"l:push(d)", "test:1: calling 'push' on bad self (the code list is full)"},
                            {"l:insert(d, 1)", "test:1: calling 'insert' on bad self (the code list is full)"},
                            {"l:insert(5, 9)", "test:1: bad argument #1 to 'insert' (InputCode expected, got number)"},
                            {"e:insert(d, 0)", "test:1: bad argument #2 to 'insert' (position 0 outside 1..1)"},
                            {"l:insert(d, 'x')", "test:1: bad argument #2 to 'insert' (number expected, got string)"},
                            {"select(1, l:items())(l)", "test:1: bad argument #2 to '?' (number expected, got no value)"},
                        });
    // The order of the rows matters towards the end: e is filled by the insert row, read, cleared,
    // measured and then pushed to again. The step function returns the next position and code, so
    // key 0 gives 1, and key 1 gives a single nil.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"l.length", "1"},
        {"#l", "1"},
        {"#l.to_table", "1"},
        {"l.to_table[1].index", "9"},
        {"l:get(1).index", "9"},
        {"select('#', select(1, l:items())(l, 1))", "1"},
        {"select(1, l:items())(l, 1)", "nil"},
        {"select(1, l:items())(l, -1)", "nil"},
        {"select(1, l:items())(l, 0)", "1"},
        {"select(2, select(1, l:items())(l, 0)).index", "9"},
        {"select('#', e:insert(d, 1))", "0"},
        {"e:get(1).direction", "-1"},
        {"select('#', e:clear())", "0"},
        {"e.length", "0"},
        {"e:push(c)", "true"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
    // d replaces the code 9 at position 1, so n = 1 + 4 = 5, the index without its direction bit.
    run("l:set(1, d) n = 0 for i, x in ipairs(l) do n = n + i + x.index end");
    EXPECT_EQ(number("n"), 5);
    EXPECT_EQ(number("l:get(1).raw"), double(kInputCodeNegative | 4));
}

// The pair of slots: two fixed positions, slots come out as copies and go in by copy.
TEST_F(InputBindingsTest, BindingPairPositionsErrorsAndIteration) {
    InputBindingSlot one{};
    // The code list is initialised before the push, as define does with its pair.
    one.codes.init();
    const InputCode nine = 9;
    one.codes.push_back(&nine);
    g_input_binding_slot_class.descriptor.push(L, &g_input_binding_slot_class.descriptor, &one);
    lua_setglobal(L, "s");
    run("p = InputBindingPair()");
    expect_array_errors([&](const std::string& code) { return run_error(code); },
                        {{.array = "p",
                          .count = 2,
                          .element = "s",
                          .element_type = "InputBindingSlot",
                          .wrong = "5",
                          .wrong_type = "number",
                          .class_name = "InputBindingPair",
                          .other = "s",
                          .other_class = "InputBindingSlot",
                          // Two fixed slots: nothing is inserted or appended.
                          .omit = {ArrayContractCase::kGetNotANumber, ArrayContractCase::kSetPastEnd,
                                   ArrayContractCase::kInsertPastEnd, ArrayContractCase::kAppendWrongValue}}},
                        {
                            {"p:set(0, s)", "test:1: bad argument #1 to 'set' (position 0 outside 1..2)"},
                            {"select(1, p:items())(p, 'x')", "test:1: bad argument #2 to '?' (number expected, got string)"},
                        });
    // Done after the error cases and to slot 2 alone, so the two slots differ and a mixed-up
    // position shows in the lengths below.
    run("p:set(2, s)");
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"p:get(1).codes.length", "0"},
        {"p:get(2).codes.length", "1"},
        {"p:at(2).codes:get(1).index", "9"},
        {"p.length", "2"},
        {"#p", "2"},
        {"#p.to_table", "2"},
        {"p.to_table[2].codes.length", "1"},
        {"select('#', select(1, p:items())(p, 2))", "1"},
        {"select(1, p:items())(p, 2)", "nil"},
        {"select(1, p:items())(p, -1)", "nil"},
        {"select(1, p:items())(p, 1)", "2"},
        {"type(p.push)", "nil"},
        {"type(p.insert)", "nil"},
        {"type(p.clear)", "nil"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
    run("n = 0 for i, x in ipairs(p) do n = n + i * 10 + x.codes.length end");
    // Slot 1 adds 1 * 10 + 0 and slot 2 adds 2 * 10 + 1.
    EXPECT_EQ(number("n"), 31);
}

TEST_F(InputBindingsTest, RebindingFromAScriptedDevice) {
    define("jump", 101, 0);
    define("kick", 102, 0, kInputCodeNegative | 3);
    define("pause", 103, 1, 4);  // another context: never a conflict
    // Eight inputs, action 101 and the first slot, which is slots[0] in C++.
    run("device = VirtualInputDevice(8); rebinder = InputRebinder(device, map, 101, 1)");
    run("ok, other, slot = rebinder:poll()");
    EXPECT_FALSE(truth("ok or other or slot"));
    run("device:set(KeyCode[4], 0.4)");
    EXPECT_FALSE(truth("rebinder:poll()")) << "0.4 is within the threshold";
    // Two inputs now pass the threshold. Input 6 was set first and is stronger, yet 3 is taken
    // because the inputs are searched by index; input 4 still rests at 0.4.
    run("device:set(KeyCode[6], 1.0); device:set(KeyCode[3], -0.8)");
    run("ok, other, slot = rebinder:poll()");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("other"), 102) << "kick uses the code in the same context";
    EXPECT_EQ(text("rebinder.conflict_name"), "kick");
    EXPECT_EQ(number("slot.codes:get(1).index"), 3) << "the first input in index order";
    EXPECT_EQ(number("slot.codes:get(1).direction"), -1);
    // The code is stored even with the conflict.
    const InputBindingPair* p = map.find(101);
    // An ASSERT, because the next lines dereference p.
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->slots[0].codes.count, 1);
    EXPECT_TRUE(p->slots[0].holds(kInputCodeNegative | 3));
    EXPECT_EQ(number("map:binding(101).pair:get(1).codes:get(1).raw"), double(kInputCodeNegative | 3));
    EXPECT_TRUE(truth("map:binding(999) == nil"));
    // Clearing through the script changes the map's own entry, not a copy, as the C++ read after
    // it shows.
    run("map:binding(101):clear()");
    EXPECT_EQ(map.find(101)->slots[0].codes.count, 0);

    // Input 4 of the other context's action is no conflict; with the secondary slot chosen.
    run("d2 = VirtualInputDevice(8); r2 = InputRebinder(d2, map, 101, 2); d2:set(KeyCode[4], 0.9)");
    // pause uses input 4 but in context 1, while jump is in context 0, so other stays nil.
    run("ok, other, slot = r2:poll()");
    EXPECT_TRUE(truth("ok and other == nil"));
    EXPECT_TRUE(map.find(101)->slots[1].holds(4));
    EXPECT_NE(run_error("InputRebinder(d2, map, 101, 3)").find("slot"), std::string::npos);
    // The device was made with 8 inputs, so 9 is beyond its range.
    EXPECT_NE(run_error("d2:set(KeyCode[9], 1)").find("no such input"), std::string::npos);
    // Both become nil, since Lua fills missing values with nil. TearDown does not clear these
    // names, so the test does it before the final collection.
    run("d2, r2 = nil");
}

TEST_F(InputBindingsTest, TheLastConflictWinsAndInvalidValuesRestAtZero) {
    define("left", 201, 5, 2);
    define("right", 202, 5, 2);
    define("steer", 203, 5);
    NameHandle* g = name("test actions");
    NameHandle* l = name("left");
    NameHandle* r = name("right");
    // find takes the name together with its group and gives the position in the registry.
    const int32_t left_slot = g_action_registry.find({l, g});
    const int32_t right_slot = g_action_registry.find({r, g});
    name_release_and_clear(g);
    name_release_and_clear(l);
    name_release_and_clear(r);
    // Worked out from the positions instead of the order of the define calls, so the test does not
    // depend on where the registry puts an action.
    const int32_t last = left_slot > right_slot ? 201 : 202;

    VirtualInputDevice device(4);
    device.values[2] = 0.7f;
    // Had the 0.7 been taken as the baseline, enabling the device would show no movement. Against
    // a baseline of 0 it is a change of 0.7, and the second poll picks input 2.
    device.enabled = 0;  // values not valid when the rebinder is made: the baseline is zero
    InputRebinder rebinder;
    rebinder.init(&device, &map, 203, 0);
    InputCode code = 0;
    bool stored = false;
    // The value is already 0.7, but a disabled device yields no input.
    EXPECT_FALSE(rebinder.poll(&code, &stored));
    device.enabled = 1;
    ASSERT_TRUE(rebinder.poll(&code, &stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(code, 2u);
    // left and right both use code 2 in context 5, so steer conflicts with the two of them and one
    // id has to win.
    EXPECT_EQ(rebinder.conflict.action_id, last) << "conflicts are walked in registry order, the last one kept";
    rebinder.release();
}

}  // namespace
