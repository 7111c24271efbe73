// The interactive object base: attaching, transforms, the world update, models and readiness;
// and the math and container helpers it is built on.
#include "scene/objects/interactive_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/setup_graph.h"
#include "render/job_queue.h"
#include "scene/objects/record_accessors.h"
#include "scene/script/interactive_assets.h"

namespace {

// Counts the notices an object receives. The transform notice is passed on to the base class,
// while the model notice ends here and is only counted.
class CountingObject : public InteractiveObject {
public:
    explicit CountingObject(InteractiveAssets* a = nullptr, JobQueue* q = nullptr)
        : InteractiveObject(a, nullptr, q, nullptr, nullptr, nullptr, InteractiveObjectType::kPlainPart) {}
    void on_transform_changed(int32_t flag) override {
        ++notices;
        InteractiveObject::on_transform_changed(flag);
    }
    void child_model_changed(InteractiveObject*) override { ++model_notices; }
    int notices = 0;
    int model_notices = 0;
};

TEST(ObjectRecords, FlagBitsAndGroupNames) {
    uint16_t word = 0;
    set_flag_bit16(word, 20);
    // Bit 20 lies beyond a 16-bit word, so the word stays 0. Position 35 lands on bit 3, 35 - 32,
    // which gives 8.
    EXPECT_EQ(word, 0);
    set_flag_bit16(word, 35);
    EXPECT_EQ(word, 8);
    // 259 is 256 + 3, so only the low byte of the number selects the name.
    EXPECT_STREQ(group_name_a(259), group_name_a(3));
    EXPECT_STRNE(group_name_a(3), "");
    EXPECT_STREQ(group_name_b(9), "");
}

// insert_at returns the new slot, which the caller must fill, or null if it refuses. Indices from
// 0 to count are accepted, and inserting at count appends. An array set up with init(-1) may grow;
// one set up with init(0) cannot take even its first entry.
TEST(ObjectPtrArrayInsert, GrowsByTheRuleAndRefusesIndicesOutsideTheArray) {
    ObjectPtrArray a;
    a.init(-1);
    ASSERT_NE(ObjectPtrArray::insert_at(a, 0), nullptr);
    EXPECT_EQ(a.capacity, 1);
    for (int i = 1; i < 5; ++i) *static_cast<void**>(ObjectPtrArray::insert_at(a, a.count)) = nullptr;
    // Brings the capacity level with the five entries, so that the next accepted insert has to
    // grow the array: it doubles from 5 to 10.
    a.reserve(5);
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(ObjectPtrArray::insert_at(a, -1), nullptr);
    // With five entries, 5 would still append; 6 would leave a hole.
    EXPECT_EQ(ObjectPtrArray::insert_at(a, 6), nullptr);
    EXPECT_EQ(a.count, 5);
    int marker;
    *static_cast<void**>(ObjectPtrArray::insert_at(a, 0)) = &marker;
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(a.as<void*>(0), &marker);
    a.release();
    ObjectPtrArray fixed;
    fixed.init(0);
    EXPECT_EQ(ObjectPtrArray::insert_at(fixed, 0), nullptr);
}

TEST(InteractiveObjectBase, AttachingTwiceKeepsOneEntryAndOneNotice) {
    CountingObject parent, child;
    parent.attach_child(&child);
    parent.attach_child(&child);
    EXPECT_EQ(parent.children.count, 1);
    // The second attach returns without telling the child again, so code that reacts to the notice
    // runs once per real change of parent.
    EXPECT_EQ(child.notices, 1);
    EXPECT_EQ(child.parent, &parent);
}

TEST(InteractiveObjectBase, TransformsAndTheWorldUpdate) {
    CountingObject root, child;
    // A quaternion that is not of unit length gives the rows of its normalised form times scale.
    QuatTransform t = QuatTransform::identity();
    // (0, 2, 0, 2) normalises to (0, 0.707, 0, 0.707), a quarter turn about y. With scale 3, that
    // puts 3 at row 0, column 2, puts -3 at row 2, column 0, and leaves 0 on the diagonal at row
    // 0. Without normalising, these entries would come out larger.
    t.rotation[1] = 2.0f;
    t.rotation[3] = 2.0f;
    t.set_uniform_scale(3.0f);
    t.translation[0] = 10.0f;
    t.translation[3] = 42.0f;  // not read
    root.set_transform(t);
    EXPECT_NEAR(root.local_transform.m[2][0], -3.0f, 1e-5f);
    EXPECT_NEAR(root.local_transform.m[0][2], 3.0f, 1e-5f);
    EXPECT_NEAR(root.local_transform.m[0][0], 0.0f, 1e-5f);
    EXPECT_EQ(root.local_transform.m[0][3], 10.0f);
    EXPECT_EQ(root.local_transform.m[3][3], 1.0f);
    // Setting a whole transform notifies twice, so a handler must cope with running more than once
    // for one change.
    EXPECT_EQ(root.notices, 2);  // set_rotation and set_transform

    QuatTransform c = QuatTransform::identity();
    c.translation[2] = 1.0f;
    child.set_transform(c);
    root.attach_child(&child);
    root.update(nullptr, 0.0f);
    // A root has no parent to multiply with, so its world transform is an exact copy of the local
    // one.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(root.world_transform.m[k][r], root.local_transform.m[k][r]);
    // The child's position (0, 0, 1) turned a quarter about y and scaled by 3, then moved by 10.
    EXPECT_NEAR(child.world_transform.m[0][3], 13.0f, 1e-5f);
    EXPECT_NEAR(child.world_transform.m[2][3], 0.0f, 1e-5f);
}

TEST(InteractiveObjectBase, ModelsCountTheirSizeAndReadinessWalksChildren) {
    InteractiveAssets assets;
    JobQueue queue;
    CountingObject parent(&assets, &queue), child(&assets, &queue);
    parent.attach_child(&child);
    // Only objects with this flag set add their model's mesh_bytes to the shared total; the parent
    // leaves it alone.
    child.counts_model_size = 1;
    ModelInstance* model = ModelInstances::create(nullptr, "stand", nullptr, 0);
    ASSERT_NE(model, nullptr);
    model->mesh_bytes = 300;
    child.set_model(model);
    EXPECT_EQ(assets.model_size_total, 300);
    EXPECT_EQ(parent.model_notices, 1);
    child.set_model(model);  // the same model: no change in the total, still a notice
    EXPECT_EQ(assets.model_size_total, 300);
    EXPECT_EQ(parent.model_notices, 2);

    EXPECT_TRUE(parent.is_ready());
    // State 1 means still loading, and 3 means loaded. The parent has no model of its own, so its
    // answer here comes from walking to the child.
    model->load_state = 1;
    EXPECT_FALSE(parent.is_ready());  // the child's model is still loading
    model->load_state = 3;
    queue.pending_count = 1;
    EXPECT_FALSE(parent.is_ready());  // the parent has no model and a job is pending
    queue.pending_count = 0;
    child.model_pending = 1;
    // Releasing takes the 300 bytes off the total again and also drops the pending flag, so the
    // object no longer counts as waiting for a model.
    child.release_model();
    EXPECT_EQ(assets.model_size_total, 0);
    EXPECT_EQ(child.model, nullptr);
    EXPECT_EQ(child.model_pending, 0);

    // Erase marks go to the whole subtree; clear_erased clears the marked nodes.
    parent.mark_erased();
    EXPECT_EQ(child.erase_mark, 1);
    EXPECT_EQ(parent.erase_mark, 1);
}

TEST(SetupGraphAccessors, FlagBytesAndParameterBlocks) {
    SetupGraph g;
    std::memset(g.switches, 0, sizeof g.switches);
    // The setter returns the index it was given, not the stored value. It does so for a refused
    // index too, so the result cannot be used to tell whether anything was stored.
    EXPECT_EQ(g.set_flag_byte(2, 1), 2);
    EXPECT_EQ(g.get_flag_byte(2), 1);
    EXPECT_EQ(g.switches[2], 1);
    EXPECT_EQ(g.set_flag_byte(7, 1), 7);  // outside the block: nothing stored
    EXPECT_EQ(g.get_flag_byte(7), 0);
    g.int_params[3] = -8;
    g.float_params[1] = 2.5f;
    EXPECT_EQ(g.get_int_param(3), -8);
    EXPECT_EQ(g.get_float_param(1), 2.5f);
    // An index outside the block reads as 0, the same as a parameter that really is 0.
    EXPECT_EQ(g.get_int_param(-1), 0);
}

TEST(SetupItemColours, CopyThreeBytesUnlessTheSourceIsTheColourItself) {
    SetupItem item;
    const uint8_t red[3] = {200, 10, 20};
    SetupItem::set_colour_2(item, red);
    EXPECT_EQ(item.triple_c[0], 200);
    EXPECT_EQ(item.triple_c[2], 20);
    SetupItem::set_colour_2(item, item.triple_c);  // onto itself: unchanged
    EXPECT_EQ(item.triple_c[1], 10);
    // The source may be another colour of the same item; only a copy onto the very same bytes is
    // skipped.
    SetupItem::set_colour_3(item, item.triple_c);
    EXPECT_EQ(item.triple_d[0], 200);
}

TEST(PointerArrayResize, AppendsNullsOrDropsTheTail) {
    PointerArray a;
    a.init(-1);
    int x;
    ASSERT_TRUE(a.push(static_cast<void*>(&x)));
    ASSERT_TRUE(PointerArray::resize(a, 4));
    EXPECT_EQ(a.count, 4);
    // Only a lower bound is checked, since growing may reserve more than was asked for.
    EXPECT_GE(a.capacity, 4);
    EXPECT_EQ(a.pointer(0), &x);
    EXPECT_EQ(a.pointer(3), nullptr);
    const int32_t capacity = a.capacity;
    ASSERT_TRUE(PointerArray::resize(a, 1));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, capacity);  // nothing freed
    a.release();
}

}  // namespace
