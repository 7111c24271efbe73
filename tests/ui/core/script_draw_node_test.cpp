// Script draw nodes and draw buffers made and driven from script: the handlers a node calls each
// frame, what it passes them, its tweens and children, and the script classes' argument checks.
#include "platform/text/tween.h"
#include "platform/ui/draw_buffer.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/script_draw_node.h"
#include "vector/draw_list_2d.h"

namespace {

// A child that counts its updates.
class CountingNode : public UiNode {
public:
    CountingNode() : UiNode(nullptr, 4, 4) {}
    void update(float dt) override {
        ++updates;
        last_dt = dt;
    }
    int updates = 0;
    float last_dt = 0;
};

// Script nodes here are made from env, whose entry under kUiContextName is this fixture's
// context_; that is how a node comes to hold &context_, which the first test checks.
class ScriptDrawNodeTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        skin_.install(context_);
        environment_.set(kUiContextName, &context_);
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &environment_);
        lua_setglobal(L, "env");
    }
    // The node held by the global of that name.
    ScriptDrawNode* node(const char* global) {
        // Takes no reference: the pointer stays good only while script, a parent or the test holds
        // the node. The pop puts the stack back where it was.
        lua_getglobal(L, global);
        auto* n = static_cast<ScriptDrawNode*>(LuaBinding::test_native(L, &g_script_draw_node_class.descriptor, -1));
        lua_pop(L, 1);
        return n;
    }

    // Destroyed in reverse order: the environment goes before the context it points to, and the
    // context before the skin installed in it.
    LoadedSkin skin_;
    UiContext context_;
    UiEnvironment environment_;
};

}  // namespace

TEST_F(ScriptDrawNodeTest, HandlersRunEachFrame) {
    // Both handlers are set on the class, not on node, so self is what tells them which node is
    // running. A failed assert in OnUpdate would make the protected update return false.
    run(R"(
        node = ScriptDrawNode(env)
        seen = {}
        function ScriptDrawNode.OnUpdate(self, dt)
            seen[#seen + 1] = dt
            assert(self == node)
        end
        function ScriptDrawNode.OnDraw(self, context, scissor, buffer)
            drawn = {context:is_ready(), scissor:depth(), buffer.label}
        end
    )");
    ScriptDrawNode* n = node("node");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->context, &context_);
    EXPECT_GE(n->draw_list->elements.capacity, 1024);
    EXPECT_EQ(n->draw_list->layer, 512);

    ASSERT_TRUE(ui_node_update_protected(L, n, 0.25f));
    ASSERT_TRUE(ui_node_update_protected(L, n, 0.5f));
    EXPECT_EQ(number("#seen"), 2);
    EXPECT_EQ(number("seen[2]"), 0.5);

    ScissorStack scissor;
    scissor.push(0, 0, 8, 8);
    DrawBuffer buffer("frame", 1024);
    // A handler's arguments or results left on the stack would pile up frame by frame, so draw
    // must end at the height it began with.
    const int top = lua_gettop(L);
    n->draw(&scissor, &buffer);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_TRUE(truth("drawn[1] == true and drawn[2] == 1 and drawn[3] == 'frame'"));

    // Not drawn while its context is not ready.
    run("drawn = nil");
    skin_.loaded = false;
    n->draw(&scissor, &buffer);
    EXPECT_TRUE(truth("drawn == nil"));
    run("node:delete()");
}

TEST_F(ScriptDrawNodeTest, WithoutHandlersTweensAndChildrenStillRun) {
    run("node = ScriptDrawNode(env)");
    ScriptDrawNode* n = node("node");
    ASSERT_NE(n, nullptr);
    // new leaves one reference with the test and add_child takes another, so after the release the
    // child can still be read until node is deleted.
    auto* child = new CountingNode();
    ASSERT_TRUE(n->add_child(child));
    child->release();  // the node holds it now
    n->tweens.append(new UiTween(0, 1, 0, 0.1f, 0));
    // Both flags start at 1, so the zero sum below needs both to be cleared.
    n->cache_valid = n->cache_valid_b = 1;
    n->draw_list->add_text_glyphs("x", 0, 0, 1, 0, Colour32{255, 255, 255, 255}, nullptr, nullptr, nullptr);
    ASSERT_NE(n->draw_list->text_batch, nullptr);

    const int top = lua_gettop(L);
    ASSERT_TRUE(ui_node_update_protected(L, n, 1.0f));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(child->updates, 1);
    EXPECT_EQ(child->last_dt, 1.0f);
    EXPECT_EQ(n->tweens.count(), 0) << "the finished tween is removed";
    EXPECT_EQ(n->cache_valid + n->cache_valid_b, 0) << "invalidated on the update that removed it";
    EXPECT_EQ(n->draw_list->text_batch->visible(), 0u);

    // No tweens left: no invalidation.
    n->cache_valid = 1;
    ASSERT_TRUE(ui_node_update_protected(L, n, 1.0f));
    EXPECT_EQ(n->cache_valid, 1);
    EXPECT_EQ(child->updates, 2);
    run("node:delete()");
}

TEST_F(ScriptDrawNodeTest, HandlerErrorsAreReportedThroughTheProtectedCall) {
    run(R"(
        node = ScriptDrawNode(env)
        function ScriptDrawNode.OnUpdate(self, dt) error("bad frame " .. dt) end
    )");
    ScriptDrawNode* n = node("node");
    ASSERT_NE(n, nullptr);
    const int top = lua_gettop(L);
    EXPECT_FALSE(ui_node_update_protected(L, n, 2.0f));
    // The search text ends at 2, so it matches whether Lua writes the number as 2 or 2.0.
    EXPECT_NE(last_script_error().find("bad frame 2"), std::string::npos) << last_script_error();
    EXPECT_EQ(lua_gettop(L), top);
    run("node:delete()");
}

TEST_F(ScriptDrawNodeTest, ClassesCheckTheirArguments) {
    // The node class copies the base node class's members and methods.
    run("node = ScriptDrawNode(env); other = ScriptDrawNode(env)");
    EXPECT_FALSE(truth("node:is_cache_valid()"));
    run("other.draw_phase = UiDrawPhase.Late; node:add_child(other)");
    EXPECT_EQ(number("node.child_count"), 1);
    EXPECT_EQ(node("other")->draw_phase, 2);
    // Phases run from BeforeContent, 0, to AfterOverlay, 3, so 4 is the first value refused.
    EXPECT_NE(run_error("other.draw_phase = 4").find("out of range"), std::string::npos);
    EXPECT_NE(run_error("node:add_child(node)").find("own descendant"), std::string::npos);
    EXPECT_NE(run_error("ScriptDrawNode(42)").find("ServiceEnvironment expected"), std::string::npos);
    EXPECT_EQ(number("UiDrawPhase.AfterOverlay:value()"), 3);
    EXPECT_EQ(number("UiDrawPhase.BeforeContent:value()"), 0);
    run("other:delete(); node:delete()");
    collect();

    // The buffer keeps its own copy of its label.
    run("buffer = DrawBuffer(string.rep('ab', 3) .. 'c', 2048); buffer:flush()");
    collect();
    EXPECT_EQ(text("buffer.label"), "abababc");
    EXPECT_NE(run_error("DrawBuffer('x', 0)").find("block size"), std::string::npos);
    EXPECT_NE(run_error("DrawBuffer({}, 10)").find("string expected"), std::string::npos);
}

TEST_F(ScriptDrawNodeTest, CollectedNodesAreFreed) {
    run("node = ScriptDrawNode(env)");
    ScriptDrawNode* n = node("node");
    ASSERT_NE(n, nullptr);
    // The second reference keeps n readable once the script's own is gone: 2 here, 1 after the
    // collections. Without it the check below would read a freed node.
    n->add_ref();  // held by the engine too
    run("node = nil");
    // Lua runs a finaliser in one cycle and frees the value's memory in a later one, hence two
    // collections.
    collect();
    collect();
    EXPECT_EQ(n->references(), 1) << "the script's reference went with its value";
    n->release();
}
