// Interface nodes: the order of a node's drawing steps and children by phase, invalidation down
// the tree, references held by parents and during updates.
#include <gtest/gtest.h>

#include <string>

#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

class TraceNode : public UiNode {
public:
    TraceNode(UiEnvironment* env, std::string* trace, char id) : UiNode(env, 8, 8), trace_(trace), id_(id) {}
    void draw_content(UiContext*, ScissorStack*, DrawBuffer*) override { *trace_ += id_; }
    void draw_overlay(UiContext*, ScissorStack*, DrawBuffer*) override { *trace_ += '!'; }
    void update(float dt) override {
        seen_references = references();
        UiNode::update(dt);
    }
    int32_t seen_references = 0;

private:
    std::string* trace_;
    char id_;
};

TEST(UiNode, DrawsChildrenAroundItsContentByPhase) {
    UiContext context;
    context.ready = 1;
    UiEnvironment env;
    ASSERT_TRUE(env.set(kUiContextName, &context));
    std::string trace;
    auto* root = new TraceNode(&env, &trace, 'R');
    EXPECT_EQ(root->context, &context);
    const char ids[] = {'d', 'a', 'c', 'b'};   // phases 3, 0, 2, 1 in insertion order
    const uint8_t phases[] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i) {
        auto* c = new TraceNode(&env, &trace, ids[i]);
        ASSERT_TRUE(root->add_child(c, phases[i]));
        c->release();
    }
    root->draw(nullptr, nullptr);
    // Phase 0, content, phases 1 and 2, overlay, phase 3; each child draws its own overlay too.
    EXPECT_EQ(trace, "a!Rb!c!!d!");

    trace.clear();
    context.ready = 0;
    root->draw(nullptr, nullptr);
    EXPECT_EQ(trace, "") << "nothing is drawn while the context is not ready";
    root->release();
}

TEST(UiNode, InvalidateReachesEveryDescendantAndUpdatesHoldReferences) {
    UiEnvironment env;
    std::string trace;
    auto* root = new TraceNode(&env, &trace, 'R');
    auto* child = new TraceNode(&env, &trace, 'c');
    auto* grandchild = new TraceNode(&env, &trace, 'g');
    ASSERT_TRUE(root->add_child(child, 0));
    ASSERT_TRUE(child->add_child(grandchild, 0));
    EXPECT_EQ(child->references(), 2);
    for (UiNode* n : {static_cast<UiNode*>(root), static_cast<UiNode*>(child), static_cast<UiNode*>(grandchild)}) {
        n->cache_flags = kUiNodeGeometryCached | kUiNodeTextCached;
        n->text_batch->add("t", 0, 0);
    }
    root->invalidate();
    for (UiNode* n : {static_cast<UiNode*>(root), static_cast<UiNode*>(child), static_cast<UiNode*>(grandchild)}) {
        EXPECT_EQ(n->cache_flags, 0);
        EXPECT_EQ(n->text_batch->size(), 0u);
    }

    grandchild->release();
    child->release();
    root->update(0.1f);
    EXPECT_EQ(child->seen_references, 2) << "the parent's reference and the one held for the call";
    EXPECT_EQ(child->references(), 1);
    root->release();  // frees the whole tree
}

TEST(UiEnvironment, FindsByNameAndRefusesWhenFull) {
    UiEnvironment env;
    int a = 0, b = 0;
    EXPECT_TRUE(env.set("a", &a));
    EXPECT_TRUE(env.set("a", &b));
    EXPECT_EQ(env.find("a"), &b);
    EXPECT_EQ(env.count, 1);
    EXPECT_EQ(env.find("missing"), nullptr);
    static const std::string names[UiEnvironment::kCapacity] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
                                                               "n8", "n9", "n10", "n11", "n12", "n13", "n14"};
    for (int i = 0; i < UiEnvironment::kCapacity - 1; ++i) EXPECT_TRUE(env.set(names[i].c_str(), &a));
    EXPECT_FALSE(env.set("one too many", &a));
}

}  // namespace
