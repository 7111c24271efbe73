// The node script class and the scripted node, driven from Lua: tree functions, properties,
// members, tweens on the virtual clock, handlers by event name and their defaults, input actions.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/ui/draw_buffer.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/core/scripted_ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

// Answers the action queries from sets of active actions and of actions each event input carries.
class FakeActions : public InputActionContext {
public:
    bool action_active(const InputDeviceId&, uint8_t action) override { return active.count(action) != 0; }
    // The threshold is recorded before the answer is worked out, so last_threshold shows what the
    // node asked for even when the result is false. An event carries an action only if its input
    // is 1: InputEvent(1, 1.0) can match, while InputEvent(0, 0) never does, whatever carried
    // holds.
    bool event_has_action(const InputDeviceId&, const InputEvent& event, uint8_t action, float threshold) override {
        last_threshold = threshold;
        return event.input == 1 && carried.count(action) != 0;
    }
    std::set<int> active;
    std::set<int> carried;
    float last_threshold = 0;
};

class UiNodeScriptTest : public ScriptFixture {
protected:
    // The base SetUp runs first because the pushes below use L. Both environments share one
    // UiContext, but only env also gets the input context, so a node built from bare_env ends up
    // with a null input_context.
    void SetUp() override {
        ScriptFixture::SetUp();
        skin_.install(context_);
        env_.set(kUiContextName, &context_);
        env_.set(kUiInputContextName, &actions_);
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &env_);
        lua_setglobal(L, "env");
        bare_env_.set(kUiContextName, &context_);
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &bare_env_);
        lua_setglobal(L, "bare_env");
    }
    // Collecting here finalizes unreachable script objects while the fixture's contexts and
    // environments still exist, since members are destroyed only after TearDown returns. Two
    // passes are needed because Lua runs an object's finalizer in one cycle and frees the object
    // in a later one.
    void TearDown() override {
        run("collectgarbage(); collectgarbage()");
        ScriptFixture::TearDown();
    }
    // Evaluates a Lua expression and returns the native node behind the result, or null when the
    // value is not a scripted node, which is why callers assert on it. No reference is added here,
    // so the pointer is good only while a Lua variable or an explicit add_ref keeps the node
    // alive.
    ScriptedUiNode* node(const char* expression) {
        run(std::string("return ") + expression, 1);
        auto* n = static_cast<ScriptedUiNode*>(LuaBinding::test_native(L, &g_scripted_ui_node_class.descriptor, -1));
        lua_pop(L, 1);
        return n;
    }

    LoadedSkin skin_;
    UiContext context_;
    UiEnvironment env_;
    UiEnvironment bare_env_;
    FakeActions actions_;
};

TEST_F(UiNodeScriptTest, TreeFunctionsAndMembers) {
    run(R"(
        root = ScriptedUiNode(env)
        a = ScriptedUiNode(env); a.name = "a"
        b = ScriptedUiNode(env); b.name = "b"
        c = ScriptedUiNode(env); c.name = "c"
        deep = ScriptedUiNode(env); deep.name = "deep"
        root:add_child(a); root:add_child(b); root:add_child(c)
        b:add_child(deep)
        seen = {}
        for i, child in root:children() do seen[#seen + 1] = i .. child.name end
        t = root:child_table()
    )");
    // The two ways to list children count differently: children() yields indices from 1, while
    // child_table() starts at 0, as the next check shows.
    EXPECT_EQ(text("table.concat(seen, ',')"), "1a,2b,3c");
    EXPECT_TRUE(truth("t[0] == a and t[1] == b and t[2] == c and t[3] == nil"));
    // The search covers the whole subtree when the second argument is missing or nil, so deep is
    // found under b. Passing false limits it to direct children.
    EXPECT_TRUE(truth("root:find_child('deep') == deep and root:find_child('deep', nil) == deep"));
    EXPECT_TRUE(truth("root:find_child('deep', false) == nil"));
    EXPECT_TRUE(truth("root:find_child('b', false) == b"));
    // Lookup goes by the current name: after the rename the old name finds nothing.
    run("deep.name = 'renamed'");
    EXPECT_TRUE(truth("root:find_child('deep') == nil and root:find_child('renamed') == deep"));

    // c is already a child, so inserting it moves it instead of adding a second entry, and the
    // count stays 3. Position 1 is the front, which child_table() shows at index 0.
    run("root:insert_child(c, 1)");
    EXPECT_TRUE(truth("root:child_table()[0] == c and root.child_count == 3"));
    EXPECT_TRUE(truth("root.parent == nil and a.parent == root"));
    EXPECT_TRUE(truth("root:has_child(a) and not root:has_child(deep)"));
    // The Lua global still holds a after it is detached, so the refused inserts below can use it
    // again.
    run("root:remove_child(a)");
    EXPECT_TRUE(truth("a.parent == nil and root.child_count == 2"));

    // Plain faults refused as script errors.
    EXPECT_NE(run_error("deep:add_child(root)").find("own descendant"), std::string::npos);
    EXPECT_NE(run_error("root:add_child(root)").find("own descendant"), std::string::npos);
    // Two children are left, c and b, so the valid positions are 1, 2 and 3, where 3 appends.
    // Positions 4 and 0 fall just outside on either side.
    EXPECT_NE(run_error("root:insert_child(a, 4)").find("outside 1-3"), std::string::npos);
    EXPECT_NE(run_error("root:insert_child(a, 0)").find("outside 1-3"), std::string::npos);
    // A refused insert must leave the node as it was, with no parent set halfway.
    EXPECT_TRUE(truth("a.parent == nil"));
    EXPECT_NE(run_error("root:add_child(42)").find("expected"), std::string::npos);
    EXPECT_FALSE(script_run_string(L, "root.draw_list = root.draw_list", "=test", 0)) << "the node owns its list";
    EXPECT_TRUE(truth("root.draw_list ~= nil"));
    EXPECT_NE(run_error("root:tween_alpha(0, 1, 0, 1, 12)").find("easing"), std::string::npos);

    // Layout pairs and the anchor are read, never written.
    run("root:set_layout(0.1, 2, 0.3, 4, 0.5, 6, 0.7, 8); root:set_anchor(0.5, 0.25)");
    // set_layout takes a ratio and an offset in turn for x, y, width and height. The fifth and
    // sixth arguments, 0.5 and 6, therefore come back as width_pair, and the fourth, 4, as
    // y_pair.y.
    EXPECT_TRUE(truth("math.abs(root.width_pair.x - 0.5) < 1e-6 and root.width_pair.y == 6"));
    EXPECT_TRUE(truth("root.y_pair.y == 4 and root.anchor.y == 0.25"));
    EXPECT_FALSE(script_run_string(L, "root.x_pair = root.y_pair", "=test", 0));
    EXPECT_FALSE(script_run_string(L, "root.anchor = root.y_pair", "=test", 0));
    EXPECT_TRUE(truth("root.context ~= nil and root.context:is_ready()"));
    // Readiness is the textures' to say: scripts cannot write it past them.
    skin_.loaded = false;
    EXPECT_FALSE(script_run_string(L, "root.context.ready = true", "=test", 0));
    EXPECT_FALSE(truth("root.context:is_ready()"));
    skin_.loaded = true;
    run("root.input_mode = UiInputMode.Press; root.pointer_capture = true");
    EXPECT_TRUE(truth("root.input_mode == UiInputMode.Press and root.pointer_capture == true"));
    run("for _, n in ipairs({root, a, b, c, deep}) do n:dispose() end");
}

TEST_F(UiNodeScriptTest, PropertiesReadTheChainAndWriteTheNode) {
    run(R"(
        p = ScriptedUiNode(env); child = ScriptedUiNode(env)
        p:add_child(child)
        p.opacity = 0.5
        child.opacity = 1.0
        p:set_width(0, 50); p.scale = 2; child:set_width(1, 0)
        p:set_x(0, 7); child:set_x(0, 3)
    )");
    // Reads combine the node with its ancestors. The child was set to 1.0 but reads 0.5 because of
    // its parent, and its scale reads 2 though only the parent's was set.
    EXPECT_DOUBLE_EQ(number("child.opacity"), 0.5);
    EXPECT_DOUBLE_EQ(number("child.scale"), 2.0);
    // The parent's scale counts twice: 50 x 2 x 2 = 200, with the child's width ratio of 1 taking
    // the full parent width.
    EXPECT_DOUBLE_EQ(number("child.width"), 200.0);
    // Offsets simply add up, 7 + 3 = 10, and the parent's scale of 2 does not enter.
    EXPECT_DOUBLE_EQ(number("child.absolute_x"), 10.0);
    run("p.rotation = 10; child.rotation = 5");
    EXPECT_DOUBLE_EQ(number("child.rotation"), 15.0);
    EXPECT_FALSE(truth("child.hidden") || !truth("child.visible"));
    run("p:hide()");
    // hidden is the node's own flag, while visible also depends on the ancestors. Hiding p makes
    // the child invisible without touching the child's flag.
    EXPECT_TRUE(truth("p.hidden and not child.visible and not child.hidden"));
    run("p:show(); child:fade_out()");
    EXPECT_TRUE(truth("child.animating and not p.animating"));
    EXPECT_FALSE(truth("child.query"));
    // A width is changed through set_width, which takes a ratio and an offset; the property only
    // reports the computed result.
    EXPECT_FALSE(script_run_string(L, "child.width = 3", "=test", 0)) << "read-only property";
    run("p:dispose(); child:dispose()");
}

TEST_F(UiNodeScriptTest, ScriptBuildsAnimatesAndDisposesATree) {
    run(R"(
        log = {}
        handlers = {
            OnUpdate = function(self, dt) log[#log + 1] = self.script_name .. (self:is_cache_valid() and "+" or "-") end,
        }
        root = ScriptedUiNode(env, handlers); root.script_name = "root"
        kid = ScriptedUiNode(env, handlers); kid.script_name = "kid"
        root:add_child(kid)
        root:tween_alpha(0, 1, 2, 1, UiEasing.linear)
    )");
    ScriptedUiNode* root = node("root");
    ScriptedUiNode* kid = node("kid");
    ASSERT_TRUE(root && kid);
    // Both caches are marked valid by hand so that the handlers can show the tween clearing them:
    // a "-" in the log means the flag was already cleared when OnUpdate ran.
    root->cache_valid = kid->cache_valid = 1;
    ASSERT_TRUE(ui_node_update_protected(L, root, 1.0f));
    // Tweens run and invalidate first (the kid too), then children, then the node's own event.
    EXPECT_EQ(text("table.concat(log, ',')"), "kid-,root-");
    EXPECT_DOUBLE_EQ(number("root.opacity"), 0.0) << "the delay holds from";
    // The tween waits 2 and then runs for 1. The clock now stands at 1 + 1.5 = 2.5, which is 0.5
    // into the run, so linear easing gives 0.5. The next step of 0.5 reaches 3.0, the end, and
    // animating turns false.
    run("root:update(1.5)");
    EXPECT_NEAR(number("root.opacity"), 0.5, 1e-6);
    run("root:update(0.5)");
    EXPECT_NEAR(number("root.opacity"), 1.0, 1e-6);
    EXPECT_FALSE(truth("root.animating"));

    // This reference keeps the kid pointer usable once the Lua globals are cleared. The root
    // pointer has no such hold and must not be used after the next statement.
    kid->add_ref();
    // The weak-valued table lets the test watch the kid's value without keeping it alive.
    // Disposing root also detaches the kid, so its parent pointer reads null afterwards.
    run("seen = setmetatable({kid}, {__mode = 'v'}); root:dispose(); root = nil; kid = nil; collectgarbage(); "
        "collectgarbage()");
    EXPECT_EQ(kid->parent, nullptr);
    EXPECT_EQ(kid->references(), 2) << "the test's reference and its value's: a node held natively keeps its value";
    // From here the script value holds the last reference, so the collection that follows frees
    // the node and the kid pointer must not be used again.
    kid->release();
    run("collectgarbage(); collectgarbage()");
    EXPECT_TRUE(truth("seen[1] == nil")) << "held by its value alone, the node goes with it";
}

TEST_F(UiNodeScriptTest, HandlersByEventNameElseDefaults) {
    run(R"(
        calls = {}
        n = ScriptedUiNode(env)
        n:set_height(0, 33)
        plain = ScriptedUiNode(env, {})
        plain:set_height(0, 44)
        h = {
            IsBusy = function(self) return true end,
            CanFocus = function(self, flag) calls[#calls + 1] = "focus:" .. tostring(flag); return false end,
            PreferredHeight = function(self) return 12.5 end,
            Value = function(self) return UiEventValue(7, 2.5) end,
            OnBroadcast = function(self, flag) calls[#calls + 1] = "b:" .. tostring(flag) end,
            OnNavigateA = function(self, dir, source) calls[#calls + 1] = "nav:" .. dir end,
            OnAction57 = function(self) calls[#calls + 1] = "57" end,
            OnLayout = function(self, desc) calls[#calls + 1] = "layout:" .. tostring(desc and desc.x_offset) end,
        }
        handled = ScriptedUiNode(env, h)
    )");
    // plain has an empty handler table and n has none at all. Both must fall through to the
    // defaults, which preferred_height shows with 44 and 33.
    ScriptedUiNode* plain = node("plain");
    ScriptedUiNode* handled = node("handled");
    ScriptedUiNode* without = node("n");
    ASSERT_TRUE(plain && handled && without);

    // Defaults: E15 false, E16 true, E17 the height, E19 false, E22 the answer flag, E24 null.
    EXPECT_FALSE(plain->query());
    EXPECT_TRUE(plain->can_focus());
    EXPECT_EQ(plain->preferred_height(), 44.0f);
    EXPECT_EQ(without->preferred_height(), 33.0f);
    EXPECT_FALSE(plain->is_modal());
    EXPECT_FALSE(plain->answer());
    plain->answer_flag = 1;
    EXPECT_TRUE(plain->answer());
    EXPECT_FALSE(plain->value().has_value());

    // Taken before the handler calls so that a value left behind by any of them shows up as a
    // difference in the stack height.
    const int top = lua_gettop(L);
    // query() is answered by the handler named IsBusy; the native method and the event name
    // differ.
    EXPECT_TRUE(handled->query());
    // The flag is raised before can_focus so that the handler has a true value to log, seen below
    // as "focus:true". The handler's false still decides the result.
    handled->answer_flag = 1;
    EXPECT_FALSE(handled->can_focus());
    EXPECT_EQ(handled->preferred_height(), 12.5f);
    std::optional<UiEventValue> v = handled->value();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->code, 7);
    EXPECT_EQ(v->amount, 2.5f);
    handled->broadcast_recursive(true);
    handled->action_57(3);
    // A null record reaches the handler as nil, so "desc and desc.x_offset" yields nil and the log
    // reads "layout:nil".
    handled->layout(nullptr);
    EXPECT_EQ(lua_gettop(L), top) << "every invoker leaves the stack as found";
    EXPECT_EQ(text("table.concat(calls, ',')"), "focus:true,b:true,57,layout:nil");
    EXPECT_TRUE(truth("handled.query")) << "the property reaches the handler";

    // A handler set on the class table serves nodes without a handler of their own.
    run("function ScriptedUiNode.IsModal(self) return true end");
    // plain's own table has no IsModal, so the lookup goes on to the class table. The entry is
    // removed afterwards so that the default applies again.
    EXPECT_TRUE(plain->is_modal());
    run("ScriptedUiNode.IsModal = nil");

    // After dispose the handler table is gone.
    EXPECT_TRUE(truth("handled.handlers == h"));
    run("handled:dispose()");
    EXPECT_TRUE(truth("handled.handlers == nil"));
    // The handler used to answer false, so true here can only come from the default. The Lua
    // global still holds the disposed node, which keeps the pointer usable.
    EXPECT_TRUE(handled->can_focus()) << "the default again";
    run("n:dispose(); plain:dispose()");
}

TEST_F(UiNodeScriptTest, CreateFormBindsAScriptSideAndAHandlerTable) {
    run(R"(
        calls = {}
        Panel = {}
        Panel.__index = Panel
        function Panel.IsBusy(self) return true end             -- from the script side's class
        function Panel.PreferredHeight(self) return 1 end       -- the handler table wins over it
        obj = setmetatable({}, Panel)
        h = { PreferredHeight = function(self) return 9 end,
              OnRefresh = function(self) calls[#calls + 1] = tostring(self.script_object == obj) end }
        n = ScriptedUiNode.create(obj, env, h)
        bare = ScriptedUiNode.create(nil, env)
    )");
    ScriptedUiNode* n = node("n");
    ScriptedUiNode* bare = node("bare");
    ASSERT_TRUE(n && bare);
    EXPECT_EQ(n->references(), 1) << "the script value holds the only reference";
    EXPECT_EQ(n->input_context, &actions_);
    // The handler table h has no IsBusy, so the call reaches Panel.IsBusy through obj's metatable.
    // PreferredHeight exists in both places and gives h's 9, not Panel's 1.
    EXPECT_TRUE(n->query());
    EXPECT_EQ(n->preferred_height(), 9.0f);
    n->refresh();
    EXPECT_EQ(text("table.concat(calls, ',')"), "true");
    EXPECT_TRUE(truth("n.handlers == h and bare.handlers == nil and bare.script_object == nil"));
    EXPECT_FALSE(bare->query());

    // Arguments are checked before anything is made.
    for (const char* bad : {"ScriptedUiNode.create(5, env)", "ScriptedUiNode.create({}, env, 3)",
                            "ScriptedUiNode.create({}, 7)", "ScriptedUiNode.create({})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run_error(bad).empty());
    }

    // dispose drops both references; the script side is no longer asked.
    run("n:dispose()");
    EXPECT_TRUE(truth("n.script_object == nil and n.handlers == nil"));
    // Panel still defines IsBusy, so false shows that the node has let go of obj.
    EXPECT_FALSE(n->query());

    // The value alone keeps a created node: collecting it frees the node. While anything else
    // holds the node, its value stays.
    bare->add_ref();
    run("seen = setmetatable({bare}, {__mode = 'v'}); bare = nil; collectgarbage(); collectgarbage()");
    // One reference is the test's add_ref and the other belongs to the script value, which
    // survives the collection although no Lua variable names it any more.
    EXPECT_EQ(bare->references(), 2);
    bare->release();
    run("collectgarbage(); collectgarbage()");
    EXPECT_TRUE(truth("seen[1] == nil"));
}

TEST_F(UiNodeScriptTest, ApplyLayoutCountsAbsentEntriesAsZero) {
    run(R"(
        n = ScriptedUiNode(env)
        n:set_layout(0.5, 1, 0.5, 2, 0.5, 3, 0.5, 4); n:set_anchor(1, 1)
        desc = UiLayoutSpec()
        desc.x_offset = 25
        n:apply_layout(desc)
    )");
    ScriptedUiNode* n = node("n");
    ASSERT_NE(n, nullptr);
    // Entries were set to nonzero values beforehand, so a zero proves that apply_layout overwrote
    // them. got and want must list the same ten fields in the same order; only x_offset, 25, was
    // given in the record.
    const float got[] = {n->x_ratio,      n->x_offset,     n->y_ratio,      n->y_offset,      n->anchor_x,
                         n->anchor_y,     n->width_ratio,  n->width_offset, n->height_ratio, n->height_offset};
    const float want[] = {0, 25, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << "entry " << i;
    // An absent entry stays nil in the record itself; it becomes zero only on the node.
    EXPECT_TRUE(truth("desc.x_ratio == nil and desc.x_offset == 25"));
    run("desc.x_offset = nil; n:set_x(0, 9); n:apply_layout(nil)");
    EXPECT_EQ(n->x_offset, 9) << "no record, no change";
    EXPECT_TRUE(truth("desc.x_offset == nil"));
    run("n:dispose()");
}

TEST_F(UiNodeScriptTest, InputActionsMoveAndActWithSourceAndContext) {
    run(R"(
        moves = {}
        h = {
            OnNavigateA = function(self, dir, source) moves[#moves + 1] = "a" .. dir .. tostring(source ~= nil) end,
            OnNavigateB = function(self, dir) moves[#moves + 1] = "b" .. dir end,
            OnNavigateC = function(self, dir) moves[#moves + 1] = "c" .. dir end,
            OnAction56 = function(self) moves[#moves + 1] = "56" end,
            OnAction57 = function(self) moves[#moves + 1] = "57" end,
        }
        n = ScriptedUiNode(env, h)
        carrying = InputEvent(1, 1.0)
        empty = InputEvent(0, 0)
    )");
    ScriptedUiNode* n = node("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->input_context, &actions_);
    // carried feeds the event queries behind the handle_nav functions, while active feeds the
    // plain action queries behind handle_action_56 and handle_action_57.
    actions_.carried = {6, 7, 5, 12};
    actions_.active = {56, 57};

    // Without a source every query answers false.
    EXPECT_FALSE(truth("n:handle_nav_a(carrying)"));
    EXPECT_FALSE(truth("n:handle_action_56()"));
    EXPECT_FALSE(n->action_active(56));

    run("n:set_input_source(InputSources.make(1, 1))");
    EXPECT_TRUE(n->has_input_source());
    EXPECT_TRUE(truth("n:handle_nav_a(carrying)")) << "actions 6 and 7 together move -1";
    // Checked right after handle_nav_a, because the next event query overwrites the recorded
    // threshold.
    EXPECT_EQ(actions_.last_threshold, kUiNavThreshold);
    EXPECT_TRUE(truth("n:handle_nav_b(carrying)"));
    EXPECT_TRUE(truth("n:handle_nav_c(carrying)"));
    EXPECT_FALSE(truth("n:handle_nav_a(empty)"));
    EXPECT_TRUE(truth("n:handle_action_56()"));
    EXPECT_TRUE(n->handle_action_57());
    // "a-1true" is the direction -1 followed by whether a source was passed. Five entries show
    // that the calls made without a source and the one with the empty event reached no handler.
    EXPECT_EQ(text("table.concat(moves, ',')"), "a-1true,b1,c1,56,57");
    EXPECT_TRUE(n->action_active(57));
    InputEvent carrying{0, 1, 1.0f};
    EXPECT_TRUE(n->event_has_action(carrying, 6));
    // Called without a threshold, event_has_action falls back to kUiActionThreshold, not the
    // navigation one.
    EXPECT_EQ(actions_.last_threshold, kUiActionThreshold);

    // A handler answers in place of the query.
    run("h.IsActionActive = function(self, action) return action == 99 end");
    // The handler was added to h after the node was made, yet it takes effect at once. Its answers
    // are the reverse of the fake's: 99 is not in active, while 57 is.
    EXPECT_TRUE(n->action_active(99));
    EXPECT_FALSE(n->action_active(57));
    run("n:set_input_source(nil)");
    EXPECT_FALSE(n->has_input_source());
    EXPECT_TRUE(truth("n.input_source == nil"));

    // Without an input-action context the built-in queries answer false.
    run("m = ScriptedUiNode(bare_env); m:set_input_source(InputSources.make(1, 1))");
    ScriptedUiNode* m = node("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->input_context, nullptr);
    // m has a source and the fake still lists 56 as active, so the missing context alone accounts
    // for the false.
    EXPECT_FALSE(m->handle_action_56());
    EXPECT_FALSE(truth("m:handle_nav_a(carrying)"));
    run("n:dispose(); m:dispose()");
}

TEST_F(UiNodeScriptTest, RenderDrawsPhaseByPhaseAndNeedsARenderTarget) {
    run(R"(
        order = {}
        local function drawer(tag) return {OnDraw = function(self, ctx, scissor, buffer)
            order[#order + 1] = tag .. (buffer.label == "frame" and "" or "?") end} end
        root = ScriptedUiNode(env, drawer("root"))
        over = ScriptedUiNode(env, drawer("over")); over.draw_phase = UiDrawPhase.AfterOverlay
        under = ScriptedUiNode(env, drawer("under")); under.draw_phase = UiDrawPhase.BeforeContent
        mid = ScriptedUiNode(env, drawer("mid"))
        root:add_child(over); root:add_child(mid); root:add_child(under)
        buffer = DrawBuffer("frame", 4096)
    )");
    // The refusal comes before any drawing: had a handler run here, order would hold extra entries
    // and the exact comparison below would fail.
    EXPECT_NE(run_error("root:render(env, buffer)").find("render target"), std::string::npos);
    ScriptedUiNode* root = node("root");
    ASSERT_NE(root, nullptr);
    lua_getglobal(L, "buffer");
    auto* buffer = static_cast<DrawBuffer*>(LuaBinding::to_native(L, &g_draw_buffer_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ScissorStack scissor;
    ASSERT_TRUE(ui_node_draw_protected(L, root, &scissor, buffer));
    // The children were added as over, mid, under, so the phase decides the order, not insertion.
    // BeforeContent draws ahead of the parent's own OnDraw, a child with the default phase after
    // it, and AfterOverlay last. A "?" after a tag would mean the handler got a different buffer.
    EXPECT_EQ(text("table.concat(order, ',')"), "under,root,mid,over");
    run("root:dispose(); over:dispose(); under:dispose(); mid:dispose()");
}

}  // namespace

namespace {

TEST_F(UiNodeScriptTest, PanelElementInheritsTheNodeMembersAndFunctions) {
    // Comparing the functions themselves shows that the derived class shares UiNode's add_child
    // and does not carry a copy. It offers no new, so scripts cannot construct one that way.
    EXPECT_TRUE(truth("UiPanelElement ~= nil and UiPanelElement.add_child == UiNode.add_child"));
    EXPECT_TRUE(truth("UiPanelElement.fade_in ~= nil and UiPanelElement.new == nil"));
}

}  // namespace
