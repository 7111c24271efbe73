// Script event bridges: the native delegate path and the script handler path.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ai/script/event_bridge.h"
#include "script/binding/heap.h"
#include "platform/services/service_environment.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks how script event bridges are created, bound and freed, and who receives their events.
// Both dispatch calls first ask the delegate, if there is one, whether it is native. A native
// delegate is called directly; otherwise the handler on the ScriptEventBridge class runs with the
// bridge's own script value as its first argument. FakeDelegate records the native calls, and
// script globals record the others. A bridge goes when its script value is collected, so native
// pointers to it hold only while a script still refers to that value.
class FakeDelegate : public ScriptEventDelegate {
public:
    bool native = true;
    ScriptEventBridge* clear_on_query = nullptr;  // clears the bridge's delegate while answering
    int handled = 0;
    int handled_with_source = 0;
    ScriptEventDelegate** last_slot = nullptr;
    int64_t last_time = 0;
    float last_value = 0;
    void handle_with_source(ScriptEventDelegate** slot, ServiceEnvironment*, int64_t time, float value, DrawBuffer*) override {
        ++handled_with_source;
        last_slot = slot;
        last_time = time;
        last_value = value;
    }
    void handle(ServiceEnvironment*, int64_t time, float value, DrawBuffer*) override {
        ++handled;
        last_time = time;
        last_value = value;
    }
    // The query itself can change the bridge: with clear_on_query set, the delegate field is
    // already null when the answer comes back.
    bool is_native() const override {
        if (clear_on_query) clear_on_query->delegate = nullptr;
        return native;
    }
};

class EventBridgeScript : public ScriptFixture {
protected:
    // Creates the bridge through the script constructor and returns the native object behind it.
    // The global keeps the script value alive, so the pointer is good until the global is cleared
    // or reassigned and the collector runs.
    ScriptEventBridge* make(const char* global) {
        run(std::string(global) + " = ScriptEventBridge()");
        lua_getglobal(L, global);
        // Gives null when the value is not a bridge or holds none, so the tests assert on the
        // result before using it.
        auto* b = static_cast<ScriptEventBridge*>(LuaBinding::test_native(L, &g_script_event_bridge_class.descriptor, -1));
        lua_pop(L, 1);
        return b;
    }
};

TEST_F(EventBridgeScript, NewBridgesShareTheKindNameAndHaveEmptyNames) {
    ScriptEventBridge* a = make("a");
    ScriptEventBridge* b = make("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Compares the pointers, not the text: the bridges share one kind name object.
    EXPECT_EQ(a->kind_name, b->kind_name);
    EXPECT_STREQ(a->kind_name->c_str(), ScriptEventBridge::kKindName);
    EXPECT_STREQ(a->name_text(), "");
    EXPECT_EQ(a->enabled, 1);
    EXPECT_EQ(a->delegate, nullptr);
    EXPECT_TRUE(truth("a.delegate == nil and a.name == ''"));
    // Scripts can read the delegate but not assign it; only native code sets it.
    EXPECT_FALSE(run_error("a.delegate = a").empty());
    // class_table leaves its table on the stack, so the height is saved here and restored below.
    const int top = lua_gettop(L);
    EXPECT_EQ(ScriptEventBridge::class_table(L), &g_script_event_bridge_class.descriptor);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, top);
}

TEST_F(EventBridgeScript, InitBindsANewBridgeToAnEmptyValueOnly) {
    // An empty bridge value (as a script value whose bridge was destroyed natively is).
    LuaBinding::new_bound_instance_in(L, &g_script_event_bridge_class.descriptor, nullptr);
    lua_setglobal(L, "empty");
    ScriptEventBridge* held = make("held");
    run("ScriptEventBridge.init(empty)");
    lua_getglobal(L, "empty");
    auto* made = static_cast<ScriptEventBridge*>(LuaBinding::test_native(L, &g_script_event_bridge_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(made, nullptr);
    // init created a bridge of its own and did not pick up the one that already exists.
    EXPECT_NE(made, held);
    EXPECT_EQ(made->kind_name, held->kind_name);
    EXPECT_EQ(made->enabled, 1);
    EXPECT_EQ(made->delegate, nullptr);
    EXPECT_TRUE(truth("empty.name == '' and empty.enabled"));
    // Bound: its events reach the script handler on its own value.
    run("seen = nil function ScriptEventBridge.on_event(self) seen = rawequal(self, empty) end");
    // The handler compares self with the global by rawequal, so it sees true only if the bridge
    // finds the very value that init bound it to.
    made->dispatch(nullptr, 1, 1, nullptr);
    EXPECT_TRUE(truth("seen == true"));
    // A value that holds a bridge, and values of other classes, are refused.
    EXPECT_NE(run_error("held:init()").find("already initialised"), std::string::npos);
    EXPECT_NE(run_error("ScriptEventBridge.init({})").find("ScriptEventBridge"), std::string::npos);
    EXPECT_NE(run_error("ScriptEventBridge.init(Int64Value(1))").find("ScriptEventBridge"), std::string::npos);
    // The refused init must leave held bound to the same bridge as before.
    lua_getglobal(L, "held");
    EXPECT_EQ(LuaBinding::test_native(L, &g_script_event_bridge_class.descriptor, -1), held);
    lua_pop(L, 1);
    run("empty = nil held = nil");
    collect();
}

// Counts what it serves; named by a copy of the bridge heap's name, so only equal text matches.
class CountingNamedHeap : public Heap {
public:
    // A writable array, so that a test can rename the heap while it is registered.
    char heap_name[32] = "script_objects";
    int allocated = 0;
    int freed = 0;
    const char* name() const override { return heap_name; }
    void* allocate(size_t size, size_t alignment) override {
        ++allocated;
        return Heap::allocate(size, alignment);
    }
    void free(void* block) override {
        // Freeing null is not counted, which keeps freed comparable with allocated.
        if (block) ++freed;
        Heap::free(block);
    }
};

// Follows one bridge from init to collection and checks that its block goes back to the heap it
// came from. The heap is a local, so its bridge must be collected and the heap unregistered before
// the test ends.
TEST_F(EventBridgeScript, InitTakesTheNamedHeapAndCollectionFreesToIt) {
    CountingNamedHeap heap;
    ASSERT_STREQ(heap.heap_name, ScriptEventBridge::kHeapName);
    ASSERT_TRUE(add_named_heap(&heap));
    LuaBinding::new_bound_instance_in(L, &g_script_event_bridge_class.descriptor, nullptr);
    lua_setglobal(L, "empty");
    run("ScriptEventBridge.init(empty)");
    EXPECT_EQ(heap.allocated, 1);
    // The script constructor's bridges come from the binding's heap and go back to it.
    make("other");
    run("other = nil");
    collect();
    EXPECT_EQ(heap.allocated, 1);
    // Still 0 after a collection: the constructor's bridge was not returned to this heap, and the
    // bridge from init is still held by empty.
    EXPECT_EQ(heap.freed, 0);
    run("empty = nil");
    collect();
    EXPECT_EQ(heap.freed, 1);
    // Without a heap of that name, init falls back to the default heap.
    std::strcpy(heap.heap_name, "other_objects");
    // The rename took effect without registering again, so the lookup reads the name at the time
    // of each init.
    LuaBinding::new_bound_instance_in(L, &g_script_event_bridge_class.descriptor, nullptr);
    lua_setglobal(L, "plain");
    run("ScriptEventBridge.init(plain)");
    EXPECT_TRUE(truth("plain.enabled"));
    EXPECT_EQ(heap.allocated, 1);
    run("plain = nil");
    collect();
    // Unchanged from before: a bridge from the default heap is not freed to this one.
    EXPECT_EQ(heap.freed, 1);
    EXPECT_TRUE(remove_named_heap(&heap));
}

TEST_F(EventBridgeScript, ClassTableAccessorsPushTheirOwnTables) {
    const int top = lua_gettop(L);
    EXPECT_EQ(ScriptHostedBase::class_table(L), &g_script_hosted_base_class.descriptor);
    EXPECT_EQ(NamedScriptObject::class_table(L), &g_named_script_object_class.descriptor);
    EXPECT_EQ(ScriptEventBridge::class_table(L), &g_script_event_bridge_class.descriptor);
    ASSERT_EQ(lua_gettop(L), top + 3);
    // Each call pushed one table, so they lie at top + 1 to top + 3 in call order.
    for (int i = top + 1; i <= top + 3; ++i) EXPECT_TRUE(lua_istable(L, i)) << i;
    // The raw comparison goes by table identity and runs no metamethod.
    EXPECT_FALSE(lua_rawequal(L, top + 1, top + 2));
    EXPECT_FALSE(lua_rawequal(L, top + 2, top + 3));
    lua_getglobal(L, "NamedScriptObject");
    EXPECT_TRUE(lua_rawequal(L, -1, top + 2));
    lua_settop(L, top);
}

TEST_F(EventBridgeScript, NativeDelegateHandlesWhenItSaysSo) {
    ScriptEventBridge* b = make("b");
    ASSERT_NE(b, nullptr);
    // Both handlers exist here, so a count of 0 shows that the script path was not taken, not
    // merely that nothing was there to call.
    run("calls = 0 function ScriptEventBridge.on_event() calls = calls + 1 end "
        "function ScriptEventBridge.on_source_event() calls = calls + 1 end");
    FakeDelegate d;
    b->delegate = &d;
    b->dispatch(nullptr, 42, 1.5f, nullptr);
    b->dispatch_with_source(&d, nullptr, 43, 2.5f, nullptr);
    EXPECT_EQ(d.handled, 1);
    EXPECT_EQ(d.handled_with_source, 1);
    EXPECT_EQ(d.last_slot, &b->delegate);  // the delegate field stands in for the source
    // Both dispatches write last_time and last_value; these are the values of the second one.
    EXPECT_EQ(d.last_time, 43);
    EXPECT_EQ(d.last_value, 2.5f);
    EXPECT_EQ(number("calls"), 0);

    // Cleared between the query and the call: no call at all, and no script call either.
    d.clear_on_query = b;
    // is_native answers true but has emptied the field meanwhile. The bridge must read the field
    // again before the call, and it does not fall back to the script once the answer was native.
    b->dispatch(nullptr, 1, 1, nullptr);
    // The dispatch above cleared the field, so it is set again for the second path.
    b->delegate = &d;
    b->dispatch_with_source(&d, nullptr, 1, 1, nullptr);
    EXPECT_EQ(d.handled, 1);
    EXPECT_EQ(d.handled_with_source, 1);
    EXPECT_EQ(number("calls"), 0);
}

TEST_F(EventBridgeScript, ScriptHandlersGetSelfFirstAndTheirArguments) {
    ScriptEventBridge* b = make("b");
    ASSERT_NE(b, nullptr);
    // select('#', ...) counts trailing nils too, which the length of the table would not do
    // reliably. The buffer arrives as nil, so this is what shows that it was passed at all.
    run("got = {} "
        "function ScriptEventBridge.on_event(...) local a = {...} got.n = select('#', ...) got.self = rawequal(a[1], b) "
        "got.env = a[2] got.time = a[3] got.value = a[4] got.buffer = a[5] end "
        "function ScriptEventBridge.on_source_event(...) local a = {...} got.sn = select('#', ...) "
        "got.sself = rawequal(a[1], b) got.source = a[2] got.svalue = a[5] end");
    ServiceEnvironment env;
    FakeDelegate d;
    d.native = false;
    b->delegate = &d;  // a delegate that does not handle natively: the script path
    const int top = lua_gettop(L);
    b->dispatch(&env, 77, 0.25f, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    // Self, environment, time, value and buffer.
    EXPECT_EQ(number("got.n"), 5);
    EXPECT_TRUE(truth("got.self"));
    EXPECT_TRUE(truth("got.env ~= nil and got.buffer == nil"));
    // The time arrives as a 64-bit value object, so it is compared by its text.
    EXPECT_EQ(text("got.time"), text("Int64Value(77)"));
    EXPECT_EQ(number("got.value"), 0.25);
    b->delegate = nullptr;  // no delegate at all: the script path too
    b->dispatch_with_source(&d, &env, 78, 0.5f, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    // The source comes in right after self, so there is one argument more and the value moves from
    // place 4 to 5.
    EXPECT_EQ(number("got.sn"), 6);
    EXPECT_TRUE(truth("got.sself and got.source ~= nil"));
    EXPECT_EQ(number("got.svalue"), 0.5);
    EXPECT_EQ(d.handled + d.handled_with_source, 0);
}

TEST_F(EventBridgeScript, MissingHandlerOrFailingHandlerLeavesTheStack) {
    ScriptEventBridge* b = make("b");
    ASSERT_NE(b, nullptr);
    const int top = lua_gettop(L);
    // No handler is defined yet: both dispatches return quietly and leave the stack as it was.
    b->dispatch(nullptr, 1, 1, nullptr);
    b->dispatch_with_source(nullptr, nullptr, 1, 1, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    run("function ScriptEventBridge.on_event() error('handler failed') end");
    // The handler's error does not reach the native caller; it is kept as the last script error.
    b->dispatch(nullptr, 1, 1, nullptr);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_NE(last_script_error().find("handler failed"), std::string::npos);
    run("b = nil");
    collect();  // the bridge goes with its script value
}

}  // namespace
