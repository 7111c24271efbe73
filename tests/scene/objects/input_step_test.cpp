// The input step over scripted input actions: handlers and their order, painting on held
// actions, turning, moving and snapping once, and erasing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "game/bindings/setup_item.h"
#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "platform/input/input_action_reads.h"
#include "scene/objects/interaction_context.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "scene/script/interactive_assets.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

// Answers input reads from two sets and a flag that the test fills in. Nothing here clears itself:
// an action put in `pressed` counts as pressed in every later step until the test removes it. The
// player argument is ignored, which lets step() pass null.
class ScriptedInput : public InputActions {
public:
    bool was_pressed(const InputPlayer*, int32_t a) override { return pressed.count(a) != 0; }
    bool is_down(const InputPlayer*, int32_t a) override { return held.count(a) != 0; }
    // Only axis 29 ever moves, and only at full deflection; every other axis reads 0.
    float axis(const InputPlayer*, int32_t a) override { return a == 29 && moving ? 1.0f : 0.0f; }
    std::set<int32_t> pressed, held;
    bool moving = false;
};

// Builds an item at (x, 0) with the key the tests later look up as `id`. A rotation w of 1 makes
// the quaternion the identity. The item is meant to be handed to a graph; no test deletes one
// itself.
SetupItem* new_item(int32_t key, uint8_t kind, float x, uint8_t connects = 0) {
    auto* item = graph_new<SetupItem>();
    item->id = key;
    item->item_kind = kind;
    item->transform.rotation[3] = 1.0f;
    item->transform.translation[0] = x;
    item->flag = connects;
    return item;
}

class InputStep : public ScriptFixture {
public:
    // With the default dt of 0, anything scaled by time stands still, so a test passes a time only
    // when it wants a turn. The last argument is the one that blocks actions; here it is off.
    void step(float dt = 0.0f) { ws.update(pointer, nullptr, &input, dt, false, false); }

protected:
    SetupWorkspace ws{SetupWorkspace::Services{}};
    ScriptedInput input;
    float pointer[4] = {0, 0, 0, 0};

    // The workspace is released before the base fixture is torn down, because its context still
    // holds handler references into the script state. The rebuild stage is a global, so it is put
    // back to 0 to keep one test from affecting the next.
    void TearDown() override {
        ws.release();
        g_interactive_rebuild_stage = 0;
        ScriptFixture::TearDown();
    }
    // A handler that appends its name to the script list `calls`.
    int32_t handler(const std::string& name) {
        // The chunk creates the global list on first use and leaves a closure on the stack, which
        // luaL_ref pops and turns into a registry reference. The name is pasted between single
        // quotes, so it must not contain one.
        run("calls = calls or {} return function() calls[#calls + 1] = '" + name + "' end", 1);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Joins the recorded names with commas in the order they were called, or gives an empty string
    // if there are none. The list is never reset, so later expectations in a test repeat the
    // earlier names. The text is copied into a std::string before the pop, as the Lua pointer may
    // not outlive it.
    std::string calls() {
        run("local t = {} for i, c in ipairs(calls or {}) do t[#t + 1] = c end return table.concat(t, ',')", 1);
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // The source graph is deleted right after loading, so tests must look at ws.graph and the
    // roots, not at the items they passed in. The closing step runs with whatever input is set, so
    // actions belong after this call.
    void load(std::initializer_list<SetupItem*> items, InteractiveAssets* assets = nullptr) {
        SetupGraph* source = graph_new<SetupGraph>();
        for (SetupItem* i : items) source->add_item(i);
        ws.load_graph(*source, assets);
        graph_delete(source);
        step();
    }
    // Loaded items are the last roots, in the order given: with two items, the first is at count -
    // 2 and the second here.
    InteractiveObject* last_root() { return ws.root_at(ws.root_count() - 1); }
};

TEST_F(InputStep, CancelClearsTheSelectionThenClosesTheFirstMode) {
    load({new_item(1, 3, 0.0f)});
    InteractionContext* c = ws.context;
    c->on_selection_cleared = handler("cleared");
    c->on_mode_first_closed = handler("first_closed");
    c->on_mode_second_closed = handler("second_closed");
    c->select(last_root(), pointer);
    c->mode_first = 1;
    // Starts from 0 so that the 1.0 expected below can only come from the step.
    c->set_screen_opacity(0.0f);
    input.pressed = {57};
    step();
    // The second mode was never opened, so its handler must not show up in the list.
    EXPECT_EQ(calls(), "cleared,first_closed");
    EXPECT_EQ(c->selection_count(), 0);
    EXPECT_EQ(c->mode_first, 0);
    EXPECT_EQ(c->screen_opacity(), 1.0f);
    // Blocked, action 57 reaches neither the selection nor the modes.
    c->select(last_root(), pointer);
    c->mode_first = 1;
    // `pressed` still contains 57; only the last argument differs from the step above.
    ws.update(pointer, nullptr, &input, 0.0f, false, true);
    EXPECT_EQ(c->selection_count(), 1);
    EXPECT_EQ(c->mode_first, 1);
}

TEST_F(InputStep, HandlerThatIsNoFunctionRaises) {
    load({new_item(1, 3, 0.0f)});
    ws.context->select(last_root(), pointer);
    lua_pushinteger(L, 5);
    ws.context->on_selection_cleared = luaL_ref(L, LUA_REGISTRYINDEX);
    input.pressed = {57};
    // A lambda converts to a lua_CFunction only if it captures nothing, so the fixture is reached
    // through a static pointer. The step runs inside a script call because the handler error has
    // to unwind to a protected call, where run_error can return its message.
    static InputStep* s_self;
    s_self = this;
    lua_pushcfunction(L, [](lua_State*) -> int {
        s_self->step();
        return 0;
    });
    lua_setglobal(L, "step");
    EXPECT_NE(run_error("step()").find("function expected"), std::string::npos);
}

TEST_F(InputStep, PaintingStartsTheStepAfterTheActionGoesDown) {
    auto* assets = new InteractiveAssets();
    // The heap hands out raw memory, so the entry is zeroed before its fields are set. Its
    // alt_name is what placing_name must match, and its key, 31, becomes the id of the painted
    // item.
    auto* e = static_cast<ItemCatalogueEntry*>(engine_heap().allocate(sizeof(ItemCatalogueEntry)));
    std::memset(e, 0, sizeof *e);
    e->key = 31;
    name_handle_from_text(NameArg("shrub"), &e->alt_name);
    assets->item_catalogue.push(static_cast<void*>(e));
    load({}, assets);
    ws.set_placing(true);
    name_handle_from_text(NameArg("shrub"), &ws.context->placing_name);
    input.held = {56};
    step();
    EXPECT_EQ(ws.graph->item_count(), 0);
    step();
    ASSERT_EQ(ws.graph->item_count(), 1);
    EXPECT_EQ(ws.graph->item_at(0)->id, 31);
    EXPECT_EQ(ws.graph->item_at(0)->item_kind, 14);
    // Cancel leaves placement mode and calls its handler.
    ws.context->on_placing_closed = handler("placing_closed");
    // The held action is dropped first, so that this step only cancels and does not paint as well.
    input.held.clear();
    input.pressed = {57};
    step();
    EXPECT_EQ(ws.context->placing, 0);
    EXPECT_EQ(calls(), "placing_closed");
}

TEST_F(InputStep, HoldingTurnForOneSecondTurnsByMinusOneRadian) {
    load({new_item(1, 3, 0.0f)});
    InteractiveObject* item = last_root();
    ws.context->select(item, pointer);
    input.held = {13};
    step(1.0f);
    input.held.clear();
    // A step without action and time adds no turn, so the world transform read next holds just the
    // one second of turning.
    step();
    QuatTransform parts;
    world_parts(*item, parts);
    // A quaternion and its negative are the same rotation, so the sign is fixed by making w
    // positive. A turn of -1 radian about y has half angle 0.5: y is -sin(0.5), about -0.479, and
    // w is cos(0.5), about 0.878.
    const float sign = parts.rotation[3] < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * parts.rotation[1], -std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(sign * parts.rotation[3], std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(parts.rotation[0], 0.0f, 1e-6f);
}

TEST_F(InputStep, AMovedItemSnapsOnceAtRest) {
    load({new_item(1, 3, 0.0f, 1), new_item(2, 3, 1.2f, 1)});
    InteractiveObject* a_item = ws.root_at(ws.root_count() - 2);
    InteractiveObject* b_item = last_root();
    auto add_point = [](InteractiveObject* owner, float x) {
        // The point is wired up by hand: its parent is set and it is pushed onto the owner's
        // attachments. Its x is local to the owner, so the two points lie at 0 + 0.5 = 0.5 and 1.2
        // - 0.5 = 0.7, a gap of 0.2.
        auto* p = new PlainObject(ObjectContext::of(*owner), InteractiveObjectType::kConnectionPoint);
        p->local_transform.m[0][3] = x;
        p->parent = owner;
        owner->attachments.push(static_cast<void*>(p));
    };
    add_point(a_item, 0.5f);
    add_point(b_item, -0.5f);
    step();
    ws.context->select(a_item, pointer);
    input.moving = true;
    step();
    EXPECT_EQ(static_cast<PlacedItem*>(a_item)->snapped, 0);
    EXPECT_FLOAT_EQ(a_item->local_transform.m[0][3], 0.0f);  // held where it was picked up
    input.moving = false;
    step();
    EXPECT_EQ(static_cast<PlacedItem*>(a_item)->snapped, 1);
    // Its point at 0.5 landed on the other's at 0.7.
    EXPECT_NEAR(a_item->local_transform.m[0][3], 0.2f, 1e-5f);
    // Still at rest it does not snap again, even to a moved partner.
    b_item->local_transform.m[0][3] = 1.3f;
    // The partner's point is now at 0.8. A second snap would carry the item on to 0.3, so staying
    // at 0.2 shows that the `snapped` flag holds it back.
    step();
    step();
    EXPECT_NEAR(a_item->local_transform.m[0][3], 0.2f, 1e-5f);
    // Moved again, it is free until the next rest.
    input.moving = true;
    step();
    EXPECT_EQ(static_cast<PlacedItem*>(a_item)->snapped, 0);
}

TEST_F(InputStep, SelectDeselectAndEraseTheHoveredItem) {
    load({new_item(1, 3, 0.0f), new_item(2, 3, 0.1f)});
    InteractiveObject* item = ws.root_at(ws.root_count() - 2);
    InteractionContext* c = ws.context;
    c->on_selected = handler("selected");
    c->on_deselected = handler("deselected");
    c->on_refresh_requested = handler("refresh");
    // Nothing hovered (no footprint markers): with one movable object selected, 56 deselects it.
    c->select(item, pointer);
    input.pressed = {56};
    step();
    EXPECT_EQ(c->selection_count(), 0);
    EXPECT_EQ(calls(), "deselected");
    // Two selected objects and nothing hovered: nothing changes.
    c->select(item, pointer);
    c->select(ws.root_at(ws.root_count() - 1), pointer);
    // 56 is still in `pressed` from the step above.
    step();
    EXPECT_EQ(c->selection_count(), 2);
    EXPECT_EQ(calls(), "deselected");
    c->clear_selection();

    // A footprint makes the item hoverable; 15 held with 57 erases it.
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    // The square reaches 0.5 to each side of the item, so the pointer at the origin lies inside
    // it. The other item gets no markers and cannot compete for the hover.
    for (const auto& k : corners) {
        auto* m = new PlainObject(ObjectContext::of(*item), InteractiveObjectType::kFootprintMarker);
        m->local_transform.m[0][3] = k[0];
        m->local_transform.m[2][3] = k[1];
        item->attach_marker(m);
    }
    input.pressed.clear();
    step();
    EXPECT_EQ(c->hovered, item);
    input.pressed = {56};
    step();
    EXPECT_TRUE(c->is_selected(item));
    EXPECT_EQ(calls(), "deselected,selected");
    // A selected placed item blocks hovering: nothing to erase until the selection is gone.
    input.pressed.clear();
    step();
    EXPECT_EQ(c->hovered, nullptr);
    c->clear_selection();
    input.pressed = {57};
    input.held = {15};
    step();
    // This step only marks the item, so the pointer may still be read here. The next step takes it
    // out of the graph, and `item` is not used after that.
    EXPECT_EQ(item->erase_mark, 1);
    EXPECT_EQ(calls(), "deselected,selected,refresh");
    input.pressed.clear();
    input.held.clear();
    step();
    EXPECT_EQ(ws.graph->item_count(), 1);
    EXPECT_EQ(ws.graph->item_at(0)->id, 2);
    EXPECT_EQ(c->selection_count(), 0);
}

}  // namespace
