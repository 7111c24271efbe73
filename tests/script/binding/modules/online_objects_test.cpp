#include "script/binding/modules/online_objects.h"

#include <gtest/gtest.h>

#include <utility>

#include "host/testing/gamesdk_control.h"
#include "script/binding/heap.h"
#include "script/binding/modules/platform_sdk.h"
#include "script/binding/transport_mode.h"
#include "tests/support/script_array_contract.h"
#include "tests/support/script_fixture.h"
#include "tests/support/size_refusing_heap.h"

namespace ht = host::testing;
namespace hg = host::gamesdk;

namespace {

class OnlineObjectsTest : public ScriptFixture {
protected:
    uint8_t saved_mode = 0;
    void SetUp() override {
        ScriptFixture::SetUp();
        saved_mode = g_transport_mode;
        ht::gamesdk_reset();
        hg::register_module();
        PlatformSdk::unload();
        ASSERT_TRUE(PlatformSdk::load());
        ht::gamesdk_add_user(7, "seven");
    }
    void TearDown() override {
        run("a = nil; items = nil; flags = nil; q = nil; p = nil; t = nil");
        collect();
        g_transport_mode = saved_mode;
        PlatformItemQuery::g_source = nullptr;
        PlatformSdk::unload();
        ScriptFixture::TearDown();
    }
    DynArray48* items_of(const char* global) {
        lua_getglobal(L, global);
        auto* a = static_cast<DynArray48*>(LuaBinding::to_native(L, &g_item_record_array_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return a;
    }
};

TEST_F(OnlineObjectsTest, RecordArrays) {
    Name name("gold", 4);
    const int32_t before = name.get()->count.load();
    PlatformItemRecord r{};
    r.value = 5;
    r.name = name.get();
    g_item_record_class.descriptor.push(L, &g_item_record_class.descriptor, &r);
    lua_setglobal(L, "item");
    run("a = PlatformItemRecordArray()");
    DynArray48* a = items_of("a");
    const int32_t capacities[] = {1, 2, 4, 4, 8};
    for (int32_t c : capacities) {
        run("a:append(item)");
        EXPECT_EQ(a->capacity, c);
    }
    EXPECT_EQ(number("a.count"), 5);
    run("a:clear(); for i = 1, 3 do a:append(item) end");
    run("seen = {} for i, it in a:iterate() do seen[#seen + 1] = i .. ':' .. it.amount end");
    EXPECT_EQ(text("table.concat(seen, ',')"), "1:5,2:5,3:5");
    EXPECT_EQ(number("#a.to_table"), 3);
    EXPECT_NE(run_error("a:get(4)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("a:insert(item, 5)").find("outside"), std::string::npos);
    run("a:insert(item, 4)");
    run("item = nil");
    collect();
    EXPECT_EQ(name.get()->count.load(), before + 4) << "one reference per element";
    run("a:clear()");
    EXPECT_EQ(name.get()->count.load(), before) << "clear releases each name once";
    run("flags = PlatformFlagRecordArray(); f = PlatformFlagRecord(); f.is_selected = 1; flags:append(f)");
    EXPECT_EQ(number("flags:get(1).is_selected"), 1);
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The record arrays' errors: positions are argument errors naming the range, the record is read
// before the position in insert and after it in set; the step past the end gives nil.
TEST_F(OnlineObjectsTest, RecordArrayPositionsErrorsAndIteration) {
    run("a = PlatformItemRecordArray() item = PlatformItemRecord() a:append(item) a:append(item)");
    run("flags = PlatformFlagRecordArray() f = PlatformFlagRecord() f.is_selected = 2 flags:append(f)");
    expect_array_errors([&](const std::string& code) { return run_error(code); },
                        {{.array = "a",
                          .count = 2,
                          .element = "item",
                          .element_type = "PlatformItemRecord",
                          .wrong = "5",
                          .wrong_type = "number",
                          .append = "append",
                          .class_name = "PlatformItemRecordArray",
                          .other = "flags",
                          .other_class = "PlatformFlagRecordArray",
                          .omit = {ArrayContractCase::kSetWrongValue}}},
                        {
                            {"a:set(1, f)",
                             "test:1: bad argument #2 to 'set' (PlatformItemRecord expected, got PlatformFlagRecord)"},
                            {"a:insert(item, 0)", "test:1: bad argument #2 to 'insert' (position 0 outside 1..3)"},
                            {"a:insert(5, 9)", "test:1: bad argument #1 to 'insert' (PlatformItemRecord expected, got number)"},
                            {"flags:get(2)", "test:1: bad argument #1 to 'get' (position 2 outside 1..1)"},
                            {"flags:append(item)",
                             "test:1: bad argument #1 to 'append' (PlatformFlagRecord expected, got PlatformItemRecord)"},
                            {"select(1, a:iterate())(a)", "test:1: bad argument #2 to '?' (number expected, got no value)"},
                        });
    run("f.is_selected = 5 flags:insert(f, 1) f.is_selected = 7 flags:set(2, f) f.is_selected = 9");
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"a.count", "2"},
        {"#a", "2"},
        {"#a.to_table", "2"},
        {"flags:get(1).is_selected", "5"},
        {"flags:at(2).is_selected", "7"},
        {"flags.to_table[2].is_selected", "7"},
        {"select('#', flags:insert(f, 3))", "0"},
        {"flags:append(f)", "true"},
        {"flags.count", "4"},
        {"select('#', select(1, flags:iterate())(flags, 4))", "1"},
        {"select(1, flags:iterate())(flags, 4)", "nil"},
        {"select(1, flags:iterate())(flags, -1)", "nil"},
        {"select(1, flags:iterate())(flags, 1)", "2"},
        {"select(2, select(1, flags:iterate())(flags, 1)).is_selected", "7"},
        {"select('#', flags:clear())", "0"},
        {"flags.count", "0"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
    run("n = 0 for i, x in ipairs(a) do n = n + i end");
    EXPECT_EQ(number("n"), 3);
}

// Every stored item holds one reference to its name; failed stores leave none, replaced and
// cleared items give theirs back, and so does the array when it is collected.
TEST_F(OnlineObjectsTest, ItemArrayHoldsOneReferencePerStoredName) {
    Name gold("gold", 4);
    Name silver("silver", 6);
    for (const auto& [global, name] : {std::pair{"item", &gold}, std::pair{"other", &silver}}) {
        PlatformItemRecord r{};
        r.name = name->get();
        g_item_record_class.descriptor.push(L, &g_item_record_class.descriptor, &r);
        lua_setglobal(L, global);
    }
    const int32_t base = gold.get()->count.load();
    const auto refs = [&] { return gold.get()->count.load() - base; };
    run("a = PlatformItemRecordArray()");
    const struct {
        const char* code;
        bool fails;
        int32_t refs;
    } steps[] = {
        {"a:append(item)", false, 1},
        {"a:set(1, item)", false, 1},
        {"a:append(other)", false, 1},
        {"a:set(2, item)", false, 2},
        {"a:set(3, item)", true, 2},
        {"a:insert(item, 9)", true, 2},
        {"a:insert(item, 1)", false, 3},
        {"a:set(1, other)", false, 2},
        {"x = a:get(2)", false, 3},
        {"x = nil collectgarbage() collectgarbage()", false, 2},
        {"a:clear()", false, 0},
        {"a:append(item) a:insert(item, 1) a = nil collectgarbage() collectgarbage()", false, 0},
    };
    for (const auto& s : steps) {
        if (s.fails) run_error(s.code);
        else run(s.code);
        EXPECT_EQ(refs(), s.refs) << s.code;
    }
}

// An array that cannot grow is a script error for append and insert alike; the record taken for
// the call leaves no reference behind.
TEST_F(OnlineObjectsTest, RecordArrayThatCannotGrowIsAnError) {
    Name gold("gold", 4);
    PlatformItemRecord r{};
    r.name = gold.get();
    g_item_record_class.descriptor.push(L, &g_item_record_class.descriptor, &r);
    lua_setglobal(L, "item");
    // Both arrays full at a capacity of 32: the next storage is 64 records.
    run("a = PlatformItemRecordArray() flags = PlatformFlagRecordArray() "
        "for i = 1, 32 do a:append(item) flags:append(PlatformFlagRecord()) end");
    const int32_t base = gold.get()->count.load();
    SizeRefusingHeap heap;
    heap.rest = engine_context().heap;
    engine_context().heap = &heap;
    const struct {
        size_t refused;
        const char* code;
        const char* error;
    } cases[] = {
        {64 * sizeof(PlatformItemRecord), "a:append(item)", "test:1: PlatformItemRecordArray cannot grow"},
        {64 * sizeof(PlatformItemRecord), "a:insert(item, 1)", "test:1: PlatformItemRecordArray cannot grow"},
        {64 * sizeof(PlatformFlagRecord), "flags:append(PlatformFlagRecord())", "test:1: PlatformFlagRecordArray cannot grow"},
        {64 * sizeof(PlatformFlagRecord), "flags:insert(flags:get(1), 2)", "test:1: PlatformFlagRecordArray cannot grow"},
    };
    for (const auto& k : cases) {
        heap.refused = k.refused;
        EXPECT_EQ(first_line(run_error(k.code)), k.error) << k.code;
    }
    engine_context().heap = heap.rest;
    EXPECT_EQ(gold.get()->count.load(), base);
    EXPECT_EQ(number("a.count"), 32);
    EXPECT_EQ(number("flags.count"), 32);
    EXPECT_TRUE(truth("a:append(item)")) << "the array grows again once the heap gives the storage";
}

TEST_F(OnlineObjectsTest, ItemQueryFillsTheItems) {
    run("flags = PlatformFlagRecordArray(); items = PlatformItemRecordArray()");
    run("q = PlatformItemQuery(0, 0, flags, items)");
    EXPECT_EQ(number("q.status"), double(PlatformItemQuery::kStatusUnavailable));
    PlatformItemQuery::g_source = [](const DynArray33&, DynArray48& items) -> uint32_t {
        PlatformItemRecord r{};
        r.value = 9;
        r.name = StringPool::instance().intern("bat", 3);
        items.push(r);
        return 0;
    };
    run("q = PlatformItemQuery(0, 0, flags, items)");
    run("q = PlatformItemQuery(0, 0, flags, items)");
    EXPECT_EQ(number("q.status"), 0);
    EXPECT_EQ(number("items.count"), 1) << "the query resets the array first";
    EXPECT_EQ(text("items:get(1).name"), "bat");
}

TEST_F(OnlineObjectsTest, TransportDependentObjects) {
    ht::gamesdk_set_presence(7, 2);
    g_transport_mode = 3;
    run("p = PresenceProbe(7, 2)");
    EXPECT_EQ(number("p.flag"), 1);
    run("p = PresenceProbe(7, 1)");
    EXPECT_EQ(number("p.flag"), 0);
    g_transport_mode = 1;
    run("p = PresenceProbe(7, 2)");
    EXPECT_EQ(number("p.flag"), 0) << "other transports never ask";
    run("t = TransportObject()");
    EXPECT_FALSE(truth("t.has_devices"));
    g_transport_mode = 4;
    run("t = TransportObject()");
    EXPECT_TRUE(truth("t.has_devices"));
    EXPECT_EQ(text("OnlineStage.text(OnlineStage.Matching)"), "finding match");
}

TEST_F(OnlineObjectsTest, PrivilegeChecks) {
    struct Case {
        host::HResult a, b;
        int32_t state;
        uint32_t code;
    } cases[] = {{host::kOk, host::kOk, 3, 0},
                 {host::kOk, host::kErrorAccessDenied, 2, 0x20007},
                 {host::kErrorAccessDenied, host::kOk, 2, 0x20007}};
    for (const Case& c : cases) {
        ht::gamesdk_set_privilege_result(247, c.a);
        ht::gamesdk_set_privilege_result(252, c.b);
        run("p = PrivilegeProbe(0, 0, 0, 0, 7)");
        EXPECT_EQ(number("p.state"), c.state);
        EXPECT_EQ(number("p.code"), c.code);
        EXPECT_EQ(ht::gamesdk_counts().open_user_handles, 0) << "the user handle is closed in every case";
    }
    ht::gamesdk_set_privilege_result(252, host::kOk);
    ht::gamesdk_set_never_complete(hg::AsyncKind::kPrivilege, true);
    run("p = PrivilegeProbe(0, 0, 0, 0, 7)");
    EXPECT_EQ(number("p.state"), 2) << "a query that never ends fails";
    EXPECT_EQ(ht::gamesdk_counts().open_queues, 0);
    run("p = PrivilegeProbe(0, 0, 0, 0, 8)");
    EXPECT_EQ(number("p.code"), 0x20007) << "an unknown user";
}

}  // namespace
