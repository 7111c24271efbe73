// The interactive object base: attaching, transforms, the world update, models and readiness;
// and the math and container helpers it is built on.
#include "scene/objects/interactive_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/model_instance.h"
#include "game/bindings/setup_item.h"
#include "game/records/graphs/setup_graph.h"
#include "render/job_queue.h"
#include "scene/objects/record_accessors.h"
#include "scene/script/interactive_assets.h"

namespace {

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

Mat4Rows rotation_y(float angle, float x, float y, float z) {
    Mat4Rows m = Mat4Rows::identity();
    const float c = std::cos(angle), s = std::sin(angle);
    // Row vectors: p' = p M.
    m.row[0][0] = c;
    m.row[0][2] = -s;
    m.row[2][0] = s;
    m.row[2][2] = c;
    m.row[3][0] = x;
    m.row[3][1] = y;
    m.row[3][2] = z;
    return m;
}

TEST(ObjectMath, QuaternionFromMatrixTakesTheRightCase) {
    const struct {
        Mat4Rows m;
        float q[4];
    } cases[] = {
        {Mat4Rows::identity(), {0, 0, 0, 1}},
        {{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {0, 1, 0, 0}},  // 180 about y
        {{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}}, {1, 0, 0, 0}},  // 180 about x
        {{{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {0, 0, 1, 0}},  // 180 about z
    };
    for (const auto& c : cases) {
        float q[4];
        quat_from_matrix(q, c.m);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(q[k], c.q[k]) << k;
    }
    // A quarter turn about y: rows from the object's rotation give the quaternion back.
    const float h = std::sqrt(0.5f);
    const float in[4] = {0, h, 0, h};
    float rows[3][3];
    mat3_rows_from_unit_quat(in, 1.0f, rows);
    Mat4Rows m = Mat4Rows::identity();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m.row[r][k] = rows[r][k];
    float q[4];
    quat_from_matrix(q, m);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(q[k], in[k], 1e-6f) << k;
}

// Hamilton product a b (a on the left) and the rotation by `angle` about axis `a`.
void quat_mul(const float a[4], const float b[4], float out[4]) {
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}
void axis_quat(int axis, float angle, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[axis] = std::sin(angle / 2);
    out[3] = std::cos(angle / 2);
}
// The quaternion of angles (x, y, z) applied in the axis sequence, first axis on the left.
void compose(const int (&axes)[3], const float angles[3], float out[4]) {
    float a[4], b[4], c[4], ab[4];
    axis_quat(axes[0], angles[axes[0]], a);
    axis_quat(axes[1], angles[axes[1]], b);
    axis_quat(axes[2], angles[axes[2]], c);
    quat_mul(a, b, ab);
    quat_mul(ab, c, out);
}

TEST(ObjectMath, EulerAnglesOfEveryOrderRebuildTheRotation) {
    const struct {
        int code;
        int axes[3];
    } orders[] = {{0, {0, 1, 2}}, {1, {0, 2, 1}}, {2, {1, 0, 2}}, {3, {1, 2, 0}}, {4, {2, 0, 1}}, {5, {2, 1, 0}}};
    for (const auto& o : orders) {
        // Away from the lock the angles come back as they went in.
        float angles[3];
        angles[o.axes[0]] = 0.7f;
        angles[o.axes[1]] = -0.4f;
        angles[o.axes[2]] = 2.1f;
        float q[4], e[3];
        compose(o.axes, angles, q);
        quat_to_euler(q, o.code, e);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(e[a], angles[a], 1e-4f) << "order " << o.code << " axis " << a;

        // At the lock the last axis takes 0 and the angles still rebuild the same rotation.
        angles[o.axes[1]] = 1.5707964f;
        compose(o.axes, angles, q);
        quat_to_euler(q, o.code, e);
        EXPECT_EQ(e[o.axes[2]], 0.0f) << "order " << o.code;
        float back[4];
        compose(o.axes, e, back);
        const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << "order " << o.code;
    }
    // Codes outside 0 to 5 read as the geometry's order.
    float q[4], a[3], b[3];
    const float angles[3] = {0.2f, 0.5f, -0.3f};
    compose({1, 2, 0}, angles, q);
    quat_to_euler(q, 9, a);
    quat_to_euler(q, 3, b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(ObjectMath, ProductsAliasAndApplyTheThirdArgumentFirst) {
    const Mat4Rows parent = rotation_y(0.5f, 10, 0, 0);
    const Mat4Rows local = rotation_y(0.25f, 0, 0, 2);
    Mat4Rows out;
    mat4_mul(parent, out, local);  // local x parent
    // Point (0, 0, 0) of the child lands at its local position carried through the parent.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    EXPECT_NEAR(out.row[3][0], 10 + 2 * s, 1e-5f);
    EXPECT_NEAR(out.row[3][2], 2 * c, 1e-5f);
    EXPECT_NEAR(out.row[0][0], std::cos(0.75f), 1e-5f);
    Mat4Rows a = parent;
    mat4_mul(a, a, local);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a.row[r][k], out.row[r][k]);

    float v[4] = {1, 2, 3, 4};
    const float s5[4] = {9, 0, 0, 0};
    vec4_set_component(v, 5, s5);
    EXPECT_EQ(v[1], 9.0f);
    uint16_t word = 0;
    set_flag_bit16(word, 20);
    EXPECT_EQ(word, 0);
    set_flag_bit16(word, 35);
    EXPECT_EQ(word, 8);
    EXPECT_STREQ(group_name_a(259), group_name_a(3));
    EXPECT_STRNE(group_name_a(3), "");
    EXPECT_STREQ(group_name_b(9), "");
}

TEST(ObjectPtrArrayInsert, GrowsByTheRuleAndRefusesIndicesOutsideTheArray) {
    ObjectPtrArray a;
    a.init(-1);
    ASSERT_NE(ObjectPtrArray::insert_at(a, 0), nullptr);
    EXPECT_EQ(a.capacity, 1);
    for (int i = 1; i < 5; ++i) *static_cast<void**>(ObjectPtrArray::insert_at(a, a.count)) = nullptr;
    a.reserve(5);
    EXPECT_EQ(a.capacity, 5);
    EXPECT_EQ(ObjectPtrArray::insert_at(a, -1), nullptr);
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
    EXPECT_EQ(child.notices, 1);
    EXPECT_EQ(child.parent, &parent);
}

TEST(InteractiveObjectBase, TransformsAndTheWorldUpdate) {
    CountingObject root, child;
    // A quaternion that is not of unit length gives the rows of its normalised form times scale.
    QuatTransform t = QuatTransform::identity();
    t.rotation[1] = 2.0f;
    t.rotation[3] = 2.0f;
    t.set_uniform_scale(3.0f);
    t.translation[0] = 10.0f;
    t.translation[3] = 42.0f;  // not read
    root.set_transform(t);
    EXPECT_NEAR(root.local_transform.row[0][2], -3.0f, 1e-5f);
    EXPECT_NEAR(root.local_transform.row[2][0], 3.0f, 1e-5f);
    EXPECT_NEAR(root.local_transform.row[0][0], 0.0f, 1e-5f);
    EXPECT_EQ(root.local_transform.row[3][0], 10.0f);
    EXPECT_EQ(root.local_transform.row[3][3], 1.0f);
    EXPECT_EQ(root.notices, 2);  // set_rotation and set_transform

    QuatTransform c = QuatTransform::identity();
    c.translation[2] = 1.0f;
    child.set_transform(c);
    root.attach_child(&child);
    root.update(nullptr, 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(root.world_transform.row[r][k], root.local_transform.row[r][k]);
    // The child's position (0, 0, 1) turned a quarter about y and scaled by 3, then moved by 10.
    EXPECT_NEAR(child.world_transform.row[3][0], 13.0f, 1e-5f);
    EXPECT_NEAR(child.world_transform.row[3][2], 0.0f, 1e-5f);
}

TEST(InteractiveObjectBase, ModelsCountTheirSizeAndReadinessWalksChildren) {
    InteractiveAssets assets;
    JobQueue queue;
    CountingObject parent(&assets, &queue), child(&assets, &queue);
    parent.attach_child(&child);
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
    model->load_state = 1;
    EXPECT_FALSE(parent.is_ready());  // the child's model is still loading
    model->load_state = 3;
    queue.pending_count = 1;
    EXPECT_FALSE(parent.is_ready());  // the parent has no model and a job is pending
    queue.pending_count = 0;
    child.model_pending = 1;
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
    EXPECT_EQ(g.set_flag_byte(2, 1), 2);
    EXPECT_EQ(g.get_flag_byte(2), 1);
    EXPECT_EQ(g.switches[2], 1);
    EXPECT_EQ(g.set_flag_byte(7, 1), 7);  // outside the block: nothing stored
    EXPECT_EQ(g.get_flag_byte(7), 0);
    g.int_params[3] = -8;
    g.float_params[1] = 2.5f;
    EXPECT_EQ(g.get_int_param(3), -8);
    EXPECT_EQ(g.get_float_param(1), 2.5f);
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
