// Interface nodes: the child tree and its references, dispose, walks, invalidation, layout and
// geometry, the pointer event, phased drawing and the tween adders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/services/service_registry.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/controls/text_render_batch.h"
#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

// A node that records its drawing steps, updates and broadcasts into a shared trace.
class TraceNode : public UiNode {
public:
    TraceNode(UiEnvironment* env, std::string* trace, char id) : UiNode(env, 8, 8), trace_(trace), id_(id) {}
    void draw_content(UiContext*, ScissorStack*, DrawBuffer*) override {
        *trace_ += id_;
        // The handler runs after the letter is written, so a node that removes itself here still
        // shows up in the trace.
        if (on_draw) on_draw(this);
    }
    void draw_overlay(UiContext*, ScissorStack*, DrawBuffer*) override { *trace_ += '!'; }
    void update(float dt) override {
        // The count is taken inside the call because a reference held by the walk exists only
        // while the walk is visiting this node.
        seen_references = references();
        // The handler runs before the letter is written and before the base update goes on to this
        // node's children, so its edits to the tree take effect in the middle of the walk.
        if (on_update) on_update(this);
        *trace_ += static_cast<char>(id_ - 32);  // upper case: updated
        // The base call carries the walk down to the children; without it only the node updated
        // directly would leave a letter.
        UiNode::update(dt);
    }
    void on_broadcast(bool) override { *trace_ += id_; }
    int32_t seen_references = 0;
    // Plain function pointers take only lambdas without captures, so a handler reaches another
    // node through the field `other` of the node it is given.
    void (*on_update)(TraceNode*) = nullptr;
    void (*on_draw)(TraceNode*) = nullptr;
    // Borrowed: no reference is taken, so the test must keep the target alive while a handler can
    // use it.
    UiNode* other = nullptr;

private:
    std::string* trace_;
    char id_;
};

// Fixture that holds one context, one environment that publishes it and one trace shared by the
// nodes. The nodes point into these members, so they have to be released before the members are
// destroyed.
class UiNodeTest : public testing::Test {
protected:
    void SetUp() override {
        skin_.install(context_);
        // This must come before any call of make: a node built with this environment gets its
        // context from it, which the constructor test checks.
        ASSERT_TRUE(env_.set(kUiContextName, &context_));
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the trace, the environment
        // and the context still exist while the nodes go.
        for (UiNode* n : owned_) n->release();
    }
    // A node released at the end of the test (the test keeps the creator's reference).
    TraceNode* make(char id) {
        auto* n = new TraceNode(&env_, &trace_, id);
        owned_.push_back(n);
        return n;
    }
    // Joins the children's names in list order, so a test can compare the order with one string.
    // It is meant for nodes from named, whose names are a single letter.
    std::string child_ids(UiNode* n) {
        std::string s;
        for (int32_t i = 0; i < n->child_count(); ++i) s += n->child(i)->name->c_str();
        return s;
    }
    TraceNode* named(char id) {
        TraceNode* n = make(id);
        const char text[2] = {id, 0};
        // The old handle is given back before the field is overwritten; otherwise its count would
        // never drop.
        name_release_and_clear(n->name);
        n->name = StringPool::instance().intern(text);
        return n;
    }

    LoadedSkin skin_;
    UiContext context_;
    UiEnvironment env_;
    std::string trace_;
    std::vector<UiNode*> owned_;
};

TEST_F(UiNodeTest, ConstructorsSetTheDefaults) {
    UiNode plain;
    // A node built without an environment starts out disposed, with neither a context nor a draw
    // list, while one built with the fixture's environment starts out live.
    EXPECT_EQ(plain.disposed, 1);
    EXPECT_EQ(plain.draw_list, nullptr);
    EXPECT_EQ(plain.draw_list_disposed, 1);
    EXPECT_EQ(plain.context, nullptr);
    EXPECT_EQ(plain.name, g_empty_name);

    TraceNode* n = make('a');
    EXPECT_EQ(n->disposed, 0);
    EXPECT_EQ(n->draw_list_disposed, 0);
    EXPECT_EQ(n->context, &context_);
    ASSERT_NE(n->draw_list, nullptr);
    EXPECT_EQ(n->draw_phase, 1);
    EXPECT_EQ(n->input_mode, 2);
    EXPECT_EQ(n->alpha, 1.0f);
    EXPECT_EQ(n->scale, 1.0f);
    EXPECT_EQ(n->rotation, 0.0f);
    EXPECT_EQ(n->style_variant.variant, 0) << "variant 0 selected through the context";
    EXPECT_EQ(n->parent, nullptr);
}

TEST_F(UiNodeTest, AddAndInsertKeepOneParentAndOneReference) {
    TraceNode *p = named('p'), *q = named('q'), *a = named('a'), *b = named('b'), *c = named('c');
    ASSERT_TRUE(p->add_child(a));
    ASSERT_TRUE(p->add_child(b));
    ASSERT_TRUE(p->add_child(c));
    // Two references: the one the test keeps through owned_ and the one the parent took. Repeated
    // adds and moves must leave this at 2, or the node would leak or go too early.
    EXPECT_EQ(a->references(), 2);
    EXPECT_EQ(a->parent, p);

    ASSERT_TRUE(p->add_child(a));
    EXPECT_EQ(child_ids(p), "abc") << "adding under the same parent keeps the place";
    EXPECT_EQ(a->references(), 2);

    // The index is the place the node has after the move: with a taken out of "abc", "bc" is left,
    // and index 2 puts a at its end.
    ASSERT_TRUE(p->insert_child(a, 2));
    EXPECT_EQ(child_ids(p), "bca") << "inserting under the same parent moves it";
    EXPECT_EQ(a->references(), 2);
    ASSERT_TRUE(p->insert_child(a, 0));
    EXPECT_EQ(child_ids(p), "abc");

    ASSERT_TRUE(q->add_child(b));
    EXPECT_EQ(child_ids(p), "ac") << "a node with another parent leaves it";
    EXPECT_EQ(child_ids(q), "b");
    EXPECT_EQ(b->parent, q);
    EXPECT_EQ(b->references(), 2);

    // Refused: indices outside 0..count before anything moves, cycles, self.
    EXPECT_FALSE(p->insert_child(b, 3));
    // Here p holds a and c, so the valid indices are 0 to 2. The refused calls must not have
    // detached b from q, which the next two checks confirm.
    EXPECT_FALSE(p->insert_child(b, -1));
    EXPECT_EQ(b->parent, q);
    EXPECT_EQ(child_ids(q), "b");
    EXPECT_FALSE(a->add_child(p));
    EXPECT_FALSE(a->add_child(a));
    // This makes the chain p, a, q, b, so the next insert would close a cycle over three levels
    // and the check has to climb past the direct parent.
    ASSERT_TRUE(a->add_child(q));
    EXPECT_FALSE(b->insert_child(p, 0)) << "p is an ancestor of b";
    EXPECT_EQ(child_ids(p), "ac");

    // Removing a non-child changes nothing; removing a child drops its reference.
    p->remove_child(b);
    EXPECT_EQ(b->parent, q);
    EXPECT_EQ(child_ids(p), "ac");
    p->remove_child(c);
    EXPECT_EQ(c->parent, nullptr);
    // The parent's reference is gone and the test's own is left, which is why c can still be read
    // here.
    EXPECT_EQ(c->references(), 1);
    EXPECT_TRUE(p->has_child(a));
    EXPECT_FALSE(p->has_child(c));
    EXPECT_FALSE(p->has_child(q)) << "only direct children";
}

TEST_F(UiNodeTest, FindByNameIsDepthFirstByHandleIdentity) {
    TraceNode *root = named('r'), *a = named('a'), *b = named('b'), *deep = named('x'), *late = named('x');
    root->add_child(a);
    root->add_child(late);
    a->add_child(b);
    b->add_child(deep);
    // Interning the same text again gives the same handle as the two nodes named x hold, so the
    // search can compare handles instead of text.
    const Name x("x");
    // The search goes through a and b down to deep before it comes to late, the second child of
    // root. Without descending, late is the only match.
    EXPECT_EQ(root->find_child_by_name(x.get(), true), deep) << "a descendant of an earlier child wins";
    EXPECT_EQ(root->find_child_by_name(x.get(), false), late);
    const Name none("none");
    EXPECT_EQ(root->find_child_by_name(none.get(), true), nullptr);
}

TEST_F(UiNodeTest, DisposeReachesEveryDescendant) {
    TraceNode *root = make('r'), *a = make('a'), *b = make('b'), *c = make('c');
    root->add_child(a);
    root->add_child(b);
    a->add_child(c);
    // The tweens are added so that the later check for a count of 0 has something to clear; the
    // text run in the next statement does the same for the batch.
    for (UiNode* n : {static_cast<UiNode*>(a), static_cast<UiNode*>(c)}) n->loop_alpha(0, 1, 1);
    c->draw_list->add_text_glyphs("t", 0, 0, 1, 0, Colour32{1, 2, 3, 4}, nullptr, nullptr, nullptr);
    ASSERT_NE(c->draw_list->text_batch, nullptr);

    // Disposing a child under a live parent unlinks it.
    b->dispose();
    EXPECT_EQ(root->child_count(), 1);
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(b->references(), 1);

    root->dispose();
    for (UiNode* n : {static_cast<UiNode*>(root), static_cast<UiNode*>(a), static_cast<UiNode*>(c)}) {
        EXPECT_EQ(n->disposed, 1);
        EXPECT_EQ(n->child_count(), 0);
        EXPECT_EQ(n->tweens.count(), 0);
        EXPECT_EQ(n->draw_list_disposed, 1);
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_EQ(n->references(), 1) << "only the test's own reference is left";
    }
    // The node and its draw list can still be read through the test's reference, but dispose has
    // already dropped the text batch.
    EXPECT_EQ(c->draw_list->text_batch, nullptr);
}

TEST_F(UiNodeTest, WalksVisitInOrderAndHoldReferences) {
    TraceNode *r = make('r'), *a = make('a'), *b = make('b'), *c = make('c');
    r->add_child(a);
    r->add_child(b);
    a->add_child(c);
    b->set_hidden(true);
    // Drops whatever the set-up may have written, so the comparison sees this walk alone.
    trace_.clear();
    r->update(0.1f);
    // A parent comes before its children and a whole subtree before the next sibling: R, then A
    // with its child C, then B.
    EXPECT_EQ(trace_, "RACB") << "hidden nodes are updated too";
    EXPECT_EQ(a->seen_references, 3) << "the test's, the parent's and the walk's";

    trace_.clear();
    r->broadcast_recursive(true);
    EXPECT_EQ(trace_, "cabr") << "post-order";

    EXPECT_TRUE(c->is_visible_in_tree());
    EXPECT_FALSE(b->is_visible_in_tree());
    // The byte is written on a alone. Visibility in the tree is worked out from the ancestors, so
    // c counts as not visible although its own byte stays 0.
    a->hidden = 1;
    EXPECT_FALSE(c->is_visible_in_tree());
    EXPECT_FALSE(c->is_hidden());
}

TEST_F(UiNodeTest, WalksSurviveHandlersThatEditTheChildList) {
    TraceNode *r = make('r'), *a = make('a'), *b = make('b'), *c = make('c');
    r->add_child(a);
    r->add_child(b);
    r->add_child(c);
    // a removes b and c and adds a plain node in their place.
    a->other = r;
    a->on_update = [](TraceNode* self) {
        UiNode* parent = self->other;
        while (parent->child_count() > 1) parent->remove_child(parent->child(1));
        // The creator's reference is given back after add_child has taken the parent's, so the
        // node then belongs to r alone. Releasing it first would destroy it before it could be
        // added.
        UiNode* extra = new UiNode();
        // The draw call later in this test goes over the same child list, and a node built this
        // way has neither a context nor a draw list to draw with.
        extra->draw_phase = 7;  // never drawn
        parent->add_child(extra);
        extra->release();
    };
    trace_.clear();
    r->update(0);
    // The added node is a plain UiNode and writes no letter, so the trace shows only that b and c
    // were skipped, not whether the new node was visited.
    EXPECT_EQ(trace_, "RA") << "removed children are not visited; the walk ends at the shorter list";
    EXPECT_EQ(r->child_count(), 2);
    EXPECT_EQ(b->references(), 1);

    // A drawing handler that removes its own node keeps the walk sound.
    a->on_update = nullptr;
    // The removal happens during a's own content step. Its overlay still follows: in "ra!!" the
    // first mark is a's and the second is r's.
    a->on_draw = [](TraceNode* self) { self->other->remove_child(self); };
    trace_.clear();
    r->draw(nullptr, nullptr);
    EXPECT_EQ(trace_, "ra!!");
    EXPECT_EQ(r->child_count(), 1);
}

TEST_F(UiNodeTest, InvalidateClearsTheSubtreeAndHidesText) {
    TraceNode *r = make('r'), *a = make('a'), *b = make('b');
    r->add_child(a);
    a->add_child(b);
    for (UiNode* n : {static_cast<UiNode*>(r), static_cast<UiNode*>(a), static_cast<UiNode*>(b)}) {
        // Both flags are set by hand, because invalidate has to be seen clearing each of them.
        n->cache_valid = n->cache_valid_b = 1;
        n->draw_list->add_text_glyphs("t", 0, 0, 1, 0, Colour32{1, 2, 3, 4}, nullptr, nullptr, nullptr);
    }
    EXPECT_TRUE(b->is_cache_valid());
    // Validity depends on more than the node's own flags: while the context reports a changed
    // atlas the answer is false, and it turns true again without the node being touched.
    context_.atlas_changed = true;
    EXPECT_FALSE(b->is_cache_valid()) << "the atlas changed";
    context_.atlas_changed = false;

    a->invalidate();
    EXPECT_TRUE(r->is_cache_valid());
    for (UiNode* n : {static_cast<UiNode*>(a), static_cast<UiNode*>(b)}) {
        EXPECT_EQ(n->cache_valid, 0);
        EXPECT_EQ(n->cache_valid_b, 0);
        // The batch itself stays; only its runs stop being visible. The parent r keeps its one
        // visible run, because invalidation goes down the tree and not up.
        EXPECT_EQ(n->draw_list->text_batch->visible(), 0u);
    }
    EXPECT_EQ(r->draw_list->text_batch->visible(), 1u);
}

TEST_F(UiNodeTest, SizesAndPositionsFollowTheParent) {
    TraceNode *root = make('r'), *p = make('p'), *by_ratio = make('a'), *by_offset = make('b');
    // A root ignores its ratios.
    root->set_layout(0.5f, 30, 0.5f, 40, 3, 100, 3, 60);
    root->set_anchor(0.5f, 1.0f);
    // The arguments of set_layout are pairs of ratio and offset for x, y, width and height. The
    // ratio of 3 is ignored without a parent, which leaves the offset of 100.
    EXPECT_EQ(root->width(), 100);
    // The anchor takes its share of the node's own size off the position: 30 - 0.5 x 100 = -20
    // across, and 40 - 1 x 60 = -20 down.
    EXPECT_EQ(root->absolute_x(), 30 - 50);
    EXPECT_EQ(root->absolute_y(), 40 - 60);

    // Under a parent of offset 50 and scale 2: a ratio-1 child is scaled twice, an offset child once.
    p->set_width(0, 50);
    p->set_scale(2);
    p->set_x(0, 7);
    p->add_child(by_ratio);
    p->add_child(by_offset);
    by_ratio->set_width(1, 0);
    by_offset->set_width(0, 10);
    // The parent is 50 x 2 = 100 wide. The ratio child takes that scaled width and is scaled
    // again, 1 x 100 x 2 = 200, while the offset child is 10 x 2 = 20.
    EXPECT_EQ(p->width(), 100);
    EXPECT_EQ(by_ratio->width(), 200);
    EXPECT_EQ(by_offset->width(), 20);
    by_offset->set_x(0.5f, 3);
    by_offset->set_anchor(0.5f, 0);
    // Adds the offset 3, half the parent's width of 100 and the parent's position 7, then takes
    // off half the child's width of 20, which gives 50. The position offsets are not scaled.
    EXPECT_EQ(by_offset->absolute_x(), std::floor(3 + 100 * 0.5f + 7 - 10));
    EXPECT_EQ(by_offset->absolute_x_base(), by_offset->absolute_x());

    // Floors, and values outside the integer range pass unchanged.
    by_offset->set_width(0, 10.75f);
    // The floor comes after scaling: 10.75 x 2 = 21.5 becomes 21, whereas flooring first would
    // give 20.
    EXPECT_EQ(by_offset->width(), 21);
    EXPECT_EQ(ui_floor(-0.5f), -1.0f);
    // Converting a float that does not fit an integer is undefined behaviour in C++, so a value
    // this large has to come back as it is, and so does a NaN.
    EXPECT_EQ(ui_floor(3e10f), 3e10f);
    EXPECT_TRUE(std::isnan(ui_floor(std::numeric_limits<float>::quiet_NaN())));

    // Combined opacity, scale and rotation.
    p->set_alpha(0.5f);
    by_ratio->set_alpha(0.5f);
    p->set_rotation(30);
    by_ratio->set_rotation(15);
    // Opacity and scale multiply up the tree, 0.5 x 0.5 here, while rotation adds up, 30 + 15 =
    // 45.
    EXPECT_EQ(by_ratio->world_alpha(), 0.25f);
    EXPECT_EQ(by_ratio->world_scale(), 2.0f);
    EXPECT_EQ(by_ratio->world_rotation(), 45.0f);
}

TEST_F(UiNodeTest, SettersInvalidateOnlyOnChange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TraceNode* n = make('n');
    n->set_x(0.25f, 5);
    // The functions have no captures, so the NaN is handed in as an argument.
    struct Case {
        const char* what;
        void (*apply)(UiNode*, float nan);
        bool invalidates;
    } cases[] = {
        {"same pair", [](UiNode* u, float) { u->set_x(0.25f, 5); }, false},
        {"NaN ratio, same offset", [](UiNode* u, float q) { u->set_x(q, 5); }, false},
        {"NaN opacity", [](UiNode* u, float q) { u->set_alpha(q); }, false},
        {"same opacity", [](UiNode* u, float) { u->set_alpha(1); }, false},
        {"anchor", [](UiNode* u, float) { u->set_anchor(0.5f, 0.5f); }, false},
        {"new offset", [](UiNode* u, float) { u->set_x(0.25f, 6); }, true},
        {"new height", [](UiNode* u, float) { u->set_height(0, 1); }, true},
        {"new scale", [](UiNode* u, float) { u->set_scale(1.5f); }, true},
        {"new rotation", [](UiNode* u, float) { u->set_rotation(3); }, true},
    };
    // The cases share one node and run in order. Those that must not invalidate rely on x still
    // being (0.25, 5) and the opacity still being 1, so they have to stay ahead of the ones that
    // change values.
    for (const Case& c : cases) {
        n->cache_valid = 1;
        c.apply(n, nan);
        EXPECT_EQ(n->cache_valid == 0, c.invalidates) << c.what;
    }
    EXPECT_EQ(n->alpha, 1.0f) << "a NaN opacity keeps the old one";
    // When the other value of the pair changes, both are stored, the NaN included.
    n->set_x(nan, 9);
    // A NaN ratio alone does not count as a change, as the second case shows; here the offset goes
    // from 6 to 9, so the pair is written.
    EXPECT_TRUE(std::isnan(n->x_ratio));
    EXPECT_EQ(n->x_offset, 9);
}

class UiNodePointerTest : public ScriptFixture {};

TEST_F(UiNodePointerTest, HitsIncludeTheFarEdgesAndCoordinatesAreNormalised) {
    // This node is built without an environment, so layout and pointer handling must work without
    // a context. It is not in any list of owned nodes, and the test releases it at its end.
    UiNode* n = new UiNode(nullptr, 1, 1);
    n->set_layout(0, 10, 0, 20, 0, 100, 0, 50);
    EXPECT_TRUE(n->hit_test(110, 70));
    EXPECT_TRUE(n->hit_test(10, 20));
    EXPECT_FALSE(n->hit_test(110.5f, 70));
    EXPECT_FALSE(n->hit_test(50, 19));

    // The box spans x 10 to 110 and y 20 to 70, so the point (35, 45) becomes (35 - 10) / 100 =
    // 0.25 and (45 - 20) / 50 = 0.5. Modes 0, 1 and 2 each need the first, second or third flag of
    // the event; with pointer capture on, the first flag decides whatever the mode.
    struct Case {
        const char* what;
        PointerEventState s;
        uint8_t mode, capture;
        int results;
        double x, y;
    } cases[] = {
        {"left edge, mode 2", {10, 45, false, false, true, 0, false}, 2, 0, 1, 0.0, 0.5},
        {"right edge", {110, 20, false, false, true, 0, false}, 2, 0, 1, 1.0, 0.0},
        {"mode 2 without flag2", {50, 45, true, true, false, 0, false}, 2, 0, 0, 0, 0},
        {"mode 0", {35, 45, true, false, false, 0, false}, 0, 0, 1, 0.25, 0.5},
        {"mode 1", {35, 45, false, true, false, 0, false}, 1, 0, 1, 0.25, 0.5},
        {"unknown mode", {35, 45, true, true, true, 0, false}, 3, 0, 0, 0, 0},
        {"outside", {200, 45, true, true, true, 0, false}, 2, 0, 0, 0, 0},
        {"capture, far outside", {-500, 900, true, false, false, 0, true}, 2, 1, 1, 0.0, 1.0},
        {"capture without flag0", {35, 45, false, true, true, 0, true}, 2, 1, 0, 0, 0},
        {"capture inside, not captured", {35, 45, true, false, false, 0, false}, 2, 1, 1, 0.25, 0.5},
    };
    for (const Case& c : cases) {
        n->input_mode = c.mode;
        n->pointer_capture = c.capture;
        const int top = lua_gettop(L);
        ASSERT_EQ(n->on_pointer(L, &c.s), c.results) << c.what;
        // The return value is the number of Lua values pushed, so the stack must have grown by
        // exactly that much, and not at all for a refused event.
        ASSERT_EQ(lua_gettop(L), top + c.results) << c.what;
        if (!c.results) continue;
        // Each push moves the result table one place further down, hence -1, -2 and -3. Afterwards
        // x is at -3, y at -2 and captured at -1.
        lua_getfield(L, -1, "x");
        lua_getfield(L, -2, "y");
        lua_getfield(L, -3, "captured");
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -3), c.x) << c.what;
        EXPECT_DOUBLE_EQ(lua_tonumber(L, -2), c.y) << c.what;
        EXPECT_EQ(lua_toboolean(L, -1) != 0, c.capture != 0) << c.what;
        // Takes off the result table and the three fields, so the next case starts from the same
        // stack height.
        lua_settop(L, top);
    }

    // Width 0 never divides.
    n->set_width(0, 0);
    n->input_mode = 0;
    // The point lies half a unit to the right of a box without width, so it would miss. Capture
    // lets it through to the normalising step, where x comes out as 1.
    n->pointer_capture = 1;
    PointerEventState s{10.5f, 20, true, false, false, 0, true};
    ASSERT_EQ(n->on_pointer(L, &s), 1);
    lua_getfield(L, -1, "x");
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, 0);
    n->release();
}

TEST_F(UiNodeTest, DrawsPhasesAroundContentAndOverlay) {
    TraceNode* root = make('R');
    const char ids[] = {'d', 'a', 'c', 'b', 'e', 'x', 'h'};
    const uint8_t phases[] = {3, 0, 2, 1, 1, 4, 1};
    for (int i = 0; i < 7; ++i) {
        TraceNode* c = make(ids[i]);
        c->draw_phase = phases[i];
        root->add_child(c);
    }
    // Index 6 is h. Its phase of 1 would be drawn, so only the hidden byte keeps it and its child
    // u out of the trace.
    TraceNode* hidden = static_cast<TraceNode*>(root->child(6));
    hidden->set_hidden(true);
    TraceNode* under_hidden = make('u');
    hidden->add_child(under_hidden);
    trace_.clear();
    // The expected trace reads as a! for phase 0, R for the root's content, b! and e! for phase 1
    // in list order, c! for phase 2, a lone mark for the root's overlay and d! for phase 3.
    root->draw(nullptr, nullptr);
    // Phase 0, content, phases 1 and 2, overlay, phase 3; phase 4 and hidden subtrees never.
    EXPECT_EQ(trace_, "a!Rb!e!c!!d!");
    EXPECT_EQ(under_hidden->hidden, 0) << "the children's own bytes are unchanged";

    // Moving a child with insert_child changes which is on top.
    root->insert_child(root->child(4), 3);
    trace_.clear();
    root->draw(nullptr, nullptr);
    EXPECT_EQ(trace_, "a!Re!b!c!!d!");

    // Readiness is asked at every draw: a context whose texture goes (or is still loading after
    // a swap) draws nothing, and draws again once it has loaded.
    skin_.loaded = false;
    trace_.clear();
    root->draw(nullptr, nullptr);
    EXPECT_EQ(trace_, "");
    skin_.loaded = true;
    root->draw(nullptr, nullptr);
    EXPECT_EQ(trace_, "a!Re!b!c!!d!");
}

TEST_F(UiNodeTest, TweenAddersWriteFieldsWithoutInvalidating) {
    TraceNode* n = make('n');
    n->cache_valid = 1;
    n->alpha = 0.7f;
    // Goes from 0.2 to 1.0 after a delay of 2 seconds, over 1 second. The updates of 1.5 and 0.5
    // use up the delay, the next 0.5 gives 0.2 + 0.8 x 0.5 = 0.6, and the last reaches 1.0 and
    // removes the tween.
    n->tween_alpha(0.2f, 1.0f, 2.0f, 1.0f, 0);
    EXPECT_EQ(n->alpha, 0.2f) << "from at once";
    n->tweens.update(1.5f);
    EXPECT_EQ(n->alpha, 0.2f);
    n->tweens.update(0.5f);
    EXPECT_EQ(n->alpha, 0.2f) << "the delay of 2 s has just passed";
    n->tweens.update(0.5f);
    EXPECT_FLOAT_EQ(n->alpha, 0.6f);
    n->tweens.update(0.5f);
    EXPECT_FLOAT_EQ(n->alpha, 1.0f);
    EXPECT_EQ(n->tweens.count(), 0);
    EXPECT_EQ(n->cache_valid, 1) << "tweens never invalidate";

    n->alpha = 0.3f;
    EXPECT_EQ(n->fade_in(), kUiFadeSeconds);
    EXPECT_EQ(n->alpha, 0.3f) << "starts at the current opacity";
    n->tweens.update(kUiFadeSeconds);
    EXPECT_FLOAT_EQ(n->alpha, 1.0f);

    // Adds one tween for the ratio and one for the offset. After 1 of 2 seconds they are halfway,
    // at 0.5 and at 15.
    n->tween_size(true, 0, 1, 10, 20, 0, 2, 0);
    EXPECT_EQ(n->tweens.count(), 2);
    n->tweens.update(1);
    EXPECT_FLOAT_EQ(n->width_ratio, 0.5f);
    EXPECT_FLOAT_EQ(n->width_offset, 15);
    n->clear_tweens();

    n->x_offset = 5;
    n->slide(true, 10, 20, 1, 0, 0, 1, 0);
    EXPECT_EQ(n->tweens.count(), 1) << "no overshoot: one tween";
    n->clear_tweens();
    n->slide(true, 10, 20, 1, 0, std::numeric_limits<float>::quiet_NaN(), 1, 0);
    EXPECT_EQ(n->tweens.count(), 1) << "a NaN overshoot counts as 0";
    n->clear_tweens();
    n->x_offset = 5;
    // The first leg overshoots to 10 + 20 + 4 = 34 in 1 second. The second takes 2 seconds to come
    // back to 30, so one second into it the offset is 32.
    n->slide(true, 10, 20, 1, 0, 4, 2, 0);
    ASSERT_EQ(n->tweens.count(), 2);
    EXPECT_EQ(n->tweens.at(1)->delay, 1.0f) << "the second starts when the first ends";
    n->tweens.update(1);
    EXPECT_FLOAT_EQ(n->x_offset, 34);
    n->tweens.update(1);
    EXPECT_FLOAT_EQ(n->x_offset, 32);
    n->clear_tweens();
    EXPECT_FLOAT_EQ(n->x_offset, 32) << "clearing leaves the offset where the last update put it";

    n->set_width(0, 100);
    n->x_offset = 40;
    EXPECT_EQ(n->slide_out(false), kUiSlideFactor);
    EXPECT_EQ(n->x_offset, 0) << "the move starts at offset 0";
    n->tweens.update(kUiSlideFactor);
    // The same constant serves as the duration and as the share of the width to move, so a node
    // 100 wide ends at -100 times it, faded out.
    EXPECT_FLOAT_EQ(n->x_offset, -100 * kUiSlideFactor);
    EXPECT_FLOAT_EQ(n->alpha, 0);
    n->clear_tweens();

    n->y_offset = 3;
    n->tween_offset(false, 0, 8, 0, 1, 0);
    EXPECT_EQ(n->y_offset, 0);
    n->clear_tweens();
    n->reserve_tweens(40);
    EXPECT_GE(n->tweens.tweens.capacity, 40);
}

TEST_F(UiNodeTest, ScheduledVisibilityAndSpin) {
    TraceNode* n = make('n');
    n->schedule_visibility(0, false);
    EXPECT_TRUE(n->is_hidden()) << "hidden at once";
    n->tweens.update(0);
    EXPECT_EQ(n->tweens.count(), 0);

    n->alpha = 0.4f;
    n->schedule_visibility(1.5f, true);
    // The delay is 1.5 seconds, so the node is still hidden after 1.0 and shown after another 0.5.
    // That update also adds the fade, so the tween list grows while it is being updated.
    n->tweens.update(1.0f);
    EXPECT_TRUE(n->is_hidden());
    n->tweens.update(0.5f);
    EXPECT_FALSE(n->is_hidden());
    ASSERT_EQ(n->tweens.count(), 1) << "the fade that the timer added";
    n->tweens.update(kUiFadeSeconds);
    EXPECT_FLOAT_EQ(n->alpha, 1.0f);
    n->clear_tweens();

    n->spin(2);
    n->tweens.update(1);
    EXPECT_FLOAT_EQ(n->rotation, kUiFullTurn / 2);
    // After 2.5 seconds in all, at 2 seconds a turn, the node has made 1.25 turns, which wraps to
    // a quarter turn.
    n->tweens.update(1.5f);
    EXPECT_FLOAT_EQ(n->rotation, kUiFullTurn / 4) << "wrapped";
}

TEST(UiTweens, LoopsAndPulsesWrapWithoutLoopingAndHoldOnBadCycles) {
    float v = -1;
    LoopTween loop(&v, 2, 4, 1);
    EXPECT_EQ(v, 2);
    loop.update(0.5f);
    EXPECT_FLOAT_EQ(v, 3);
    // Only the range is checked, because a float this large leaves little precision for the phase.
    // Wrapping by repeated subtraction would take about a million rounds.
    loop.update(1e6f + 0.25f);  // a huge step wraps in one go
    EXPECT_GE(v, 2);
    EXPECT_LE(v, 4);

    // None of these periods can give a usable phase, so the value has to stay at its start.
    for (float period : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        float w = 9;
        LoopTween bad(&w, 5, 6, period);
        bad.update(0.3f);
        EXPECT_EQ(w, 5) << "period " << period;
    }

    float p = -1;
    // Rises for 1 second, holds for 2, falls for 1 and rests for 1. The steps below reach 0.5,
    // 1.5, 2.5, 3.5, 4, 5 and 5.5 seconds, and the last is 0.5 into the second cycle.
    RampHoldTween pulse(&p, 0, 1, 1, 2, 1, 1);  // cycle of 5
    EXPECT_EQ(p, 0);
    const float steps[] = {0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f};
    const float expect[] = {0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f};
    for (int i = 0; i < 7; ++i) {
        pulse.update(steps[i]);
        EXPECT_FLOAT_EQ(p, expect[i]) << "step " << i;
    }
    float q = 7;
    RampHoldTween zero(&q, 3, 4, 0, 0, 0, 0);
    zero.update(1);
    EXPECT_EQ(q, 3) << "a cycle of 0 holds from";

    float f = 0;
    FloatTween delayed(&f, 5, 6, 1, 1, 0);
    EXPECT_EQ(f, 0) << "only a delay of exactly 0 writes from at construction";
    FloatTween at_once(&f, 5, 6, 0, 1, 0);
    EXPECT_EQ(f, 5);
}

TEST(UiEnvironment, FindsByNameAndRefusesWhenFull) {
    UiEnvironment env;
    int a = 0, b = 0;
    EXPECT_TRUE(env.set("a", &a));
    // Setting a name again replaces its entry, so the count stays at 1.
    EXPECT_TRUE(env.set("a", &b));
    EXPECT_EQ(env.find("a"), &b);
    EXPECT_EQ(env.count(), 1);
    EXPECT_EQ(env.find("missing"), nullptr);
    // The entries keep their names: a name's text may go once it is set.
    for (int i = 1; i < UiEnvironment::kCapacity; ++i) EXPECT_TRUE(env.set(("n" + std::to_string(i)).c_str(), &a));
    // The names were built from temporary strings that are gone by now, and this lookup uses yet
    // another buffer, so the match has to be by text.
    EXPECT_EQ(env.find(std::string("n31").c_str()), &a);
    EXPECT_EQ(env.count(), UiEnvironment::kCapacity);
    EXPECT_FALSE(env.set("one too many", &a));
}

// With a registry behind it, a name the environment does not hold is the registry's entry; its
// own entries come first.
TEST(UiEnvironment, NamesItDoesNotHoldAreTheRegistrysEntries) {
    ServiceRegistry registry;
    int own = 0, registered = 0, shadowed = 0;
    registry.set("registered", &registered);
    registry.set("own", &shadowed);
    UiEnvironment env;
    env.set("own", &own);
    EXPECT_EQ(env.find("registered"), nullptr) << "no registry yet";
    env.services = &registry;
    EXPECT_EQ(env.find("registered"), &registered);
    EXPECT_EQ(env.find("own"), &own);
    registry.set("registered", nullptr);
    // Capturing starts before the first lookup that misses in the registry, since that is the one
    // that writes the report.
    testing::internal::CaptureStderr();
    EXPECT_EQ(env.find("registered"), nullptr) << "found afresh at every lookup";
    EXPECT_EQ(env.find("registered"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "the interface environment: the service 'registered' is not registered";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // The first and the last occurrence are at the same place, so the line appears exactly once
    // although the lookup failed twice.
    EXPECT_EQ(said.find(line), said.rfind(line)) << "reported once by name";
}

}  // namespace

TEST_F(UiNodeTest, CopyLayoutTakesPlacementAndNameButNotTheTree) {
    TraceNode* source = named('s');
    TraceNode* target = named('t');
    TraceNode* kid = make('k');
    source->set_layout(0.5f, 1, 0.25f, 2, 1, 3, 0.75f, 4);
    source->set_anchor(0.5f, 1.0f);
    // The values set here differ from the defaults of a new node, so a field left out of the copy
    // would fail its check below.
    source->alpha = 0.4f;
    source->scale = 2.0f;
    source->rotation = 90.0f;
    source->hidden = 1;
    source->draw_phase = 3;
    source->input_mode = 0;
    source->pointer_capture = 1;
    ASSERT_TRUE(target->add_child(kid));
    target->cache_valid = 1;
    NameHandle* old_name = target->name;
    // The extra reference keeps the old handle readable after the target has let go of it. The
    // count is read afterwards, so the copy should lower it by exactly one.
    name_add_ref(old_name);
    const int32_t old_uses = old_name->count.load();
    const int32_t source_uses = source->name->count.load();

    EXPECT_EQ(target->copy_layout_from(*source), target);
    EXPECT_EQ(target->name, source->name);
    EXPECT_EQ(source->name->count.load(), source_uses + 1);
    EXPECT_EQ(old_name->count.load(), old_uses - 1);
    name_release(old_name);
    EXPECT_EQ(target->x_ratio, 0.5f);
    EXPECT_EQ(target->y_offset, 2);
    EXPECT_EQ(target->width_offset, 3);
    EXPECT_EQ(target->height_ratio, 0.75f);
    EXPECT_EQ(target->anchor_y, 1.0f);
    EXPECT_EQ(target->alpha, 0.4f);
    EXPECT_EQ(target->scale, 2.0f);
    EXPECT_EQ(target->rotation, 90.0f);
    EXPECT_EQ(target->hidden, 1);
    EXPECT_EQ(target->draw_phase, 3);
    EXPECT_EQ(target->input_mode, 0);
    EXPECT_EQ(target->pointer_capture, 1);
    // The tree, the drawing and the cache stay.
    EXPECT_EQ(target->child_count(), 1);
    EXPECT_EQ(source->child_count(), 0);
    EXPECT_NE(target->draw_list, source->draw_list);
    // The copy writes the fields without invalidating, unlike the setters for position, size,
    // scale and rotation.
    EXPECT_EQ(target->cache_valid, 1);

    // A self-copy keeps the name's count.
    const int32_t uses = target->name->count.load();
    target->copy_layout_from(*target);
    EXPECT_EQ(target->name->count.load(), uses);
}
