/*
 * Drives a model object from C++ and from Lua and checks what reaches the instance behind it:
 * name, visibility, world matrix and advance calls. A counting factory installs itself as the
 * global instance factory for as long as it lives, so a test creates it before it sets a model
 * name. Instances report back through a pointer to that factory, which therefore has to outlive
 * them. The other tests need no factory: one checks the euler conversion and the matrix layout,
 * the other the clip table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/model_instance.h"
#include "anim/model_object.h"
#include "game/records/graphs/scene_services.h"
#include "scene/entity_object.h"
#include "script/modules/object_transform.h"
#include "tests/support/script_fixture.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Instances that count their life and advances, with a sub-object.
struct CountingFactory : ModelInstanceFactory, ModelInstanceOwner {
    int created = 0, destroyed = 0, advanced = 0;
    bool advance_result = true;
    std::string last_name;
    struct Instance : ModelInstance {
        CountingFactory* f;
        ModelSubObject sub;
        // The base points at this object's own member, so an Instance must not be copied: the copy
        // would still refer to the original's sub.
        explicit Instance(CountingFactory* factory) : f(factory) { sub_object = &sub; }
        // Ignores the time step and the matrix. The result comes from the factory, so a test can
        // see whether update passes it on.
        bool advance(float, const float*) override {
            ++f->advanced;
            return f->advance_result;
        }
    };
    ModelInstance* create(SceneContext*, const char* name, EntityObject*, uintptr_t) override {
        ++created;
        last_name = name;
        auto* i = new Instance(this);
        // The owner is where a released instance goes back to, which leads to destroy below and
        // its count.
        i->owner = this;
        return i;
    }
    void destroy(ModelInstance* instance) override {
        ++destroyed;
        delete instance;
    }
    CountingFactory() { ModelInstances::set_factory(this); }
    // Puts null back so that a later test cannot create instances through a dead factory.
    ~CountingFactory() { ModelInstances::set_factory(nullptr); }
};

TEST(QuatFromEuler, KnownRotations) {
    float q[4];
    // The 9 in the fourth slot must have no effect: only three angles are read, and zero angles
    // give the exact identity.
    const float zero[4] = {0, 0, 0, 9};
    quat_from_euler(q, zero);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
    EXPECT_EQ(q[3], 1.0f);
    // Angles are radians and the quaternion holds their halves: z = sin(pi/2) = 1, w = cos(pi/2) =
    // 0.
    const float z[4] = {0, 0, kPi, 0};
    quat_from_euler(q, z);
    EXPECT_NEAR(q[2], 1.0f, 1e-6f);
    EXPECT_NEAR(q[3], 0.0f, 1e-6f);
    // x then y: a quarter about x and a quarter about y, against the product of the two.
    const float xy[4] = {kPi / 2, kPi / 2, 0, 0};
    quat_from_euler(q, xy);
    const float h = std::sqrt(0.5f);
    // qy * qx with qx = (h, 0, 0, h), qy = (0, h, 0, h): (0.5, 0.5, -0.5, 0.5).
    EXPECT_NEAR(q[0], 0.5f, 1e-6f);
    EXPECT_NEAR(q[1], 0.5f, 1e-6f);
    EXPECT_NEAR(q[2], -0.5f, 1e-6f);
    EXPECT_NEAR(q[3], 0.5f, 1e-6f);
    (void)h;
    // The members are rotation, translation and scale, in that order. Without a rotation the scale
    // lands on the diagonal, and the translation's y shows up in m[13].
    TransformTRS t{{0, 0, 0, 1}, {1, 2, 3, 0}, {2, 3, 4, 0}};
    float m[16];
    t.to_matrix(m);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[5], 3.0f);
    EXPECT_EQ(m[10], 4.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(ModelObject, InstanceFollowsTheNameAndVisibility) {
    CountingFactory f;
    ModelObject o(nullptr, nullptr);
    o.set_visible(true);  // before any name: stored only
    EXPECT_EQ(o.visible, 1);
    o.set_model_name("bat");
    ASSERT_NE(o.instance, nullptr);
    EXPECT_EQ(o.instance->visible, 1);  // starts with the stored flag
    EXPECT_EQ(o.instance->sub_object->visible, 1);
    o.set_model_name("bat");
    EXPECT_EQ(f.created, 1);  // the same name keeps the instance
    o.set_model_name("ball");
    EXPECT_EQ(f.created, 2);
    // The old instance is given back when the name changes, so two created and one destroyed leave
    // one alive.
    EXPECT_EQ(f.destroyed, 1);
    o.set_visible(false);
    EXPECT_EQ(o.instance->sub_object->visible, 0);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(o.update(0.1f, id));
    EXPECT_EQ(f.advanced, 0);  // invisible: not advanced
    o.release_instance();
    EXPECT_EQ(f.destroyed, 2);
    // Without an instance update reports false and does not touch the null pointer.
    EXPECT_FALSE(o.update(0.1f, id));
}

TEST(ModelObject, WorldMatrixFromParentAndLocalTransform) {
    CountingFactory f;
    ModelObject o(nullptr, nullptr);
    o.set_visible(true);
    o.set_model_name("stumps");
    // The object's rotation is in degrees, unlike the radians that quat_from_euler takes.
    const float rot[4] = {0, 0, 90, 0}, pos[4] = {1, 2, 3, 0}, sc[4] = {2, 3, 4, 0};
    std::memcpy(o.rotation, rot, 16);
    std::memcpy(o.position, pos, 16);
    std::memcpy(o.scale, sc, 16);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(o.update(0.1f, id));
    // Points into the live instance, so the second update shows through it too. That holds only
    // while the name, and with it the instance, stays the same.
    const float* w = o.instance->world;
    // 90 degrees about z: row 0 = (0, 1, 0) x 2, row 1 = (-1, 0, 0) x 3, row 2 = (0, 0, 1) x 4.
    EXPECT_NEAR(w[1], 2.0f, 1e-5f);
    EXPECT_NEAR(w[4], -3.0f, 1e-5f);
    EXPECT_NEAR(w[10], 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(w[12], 1.0f);
    EXPECT_FLOAT_EQ(w[13], 2.0f);
    EXPECT_FLOAT_EQ(w[14], 3.0f);
    // A moved, scaled parent moves the point; its scale is not applied to the rows.
    const float parent[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
    ASSERT_TRUE(o.update(0.1f, parent));
    // The local x goes through the parent: 1 * 2 + 10 = 12. The row element checked next stays 2
    // and does not become 4.
    EXPECT_FLOAT_EQ(w[12], 12.0f);
    EXPECT_NEAR(w[1], 2.0f, 1e-5f);
    // A visible object hands back the instance's own answer, so false does not by itself mean that
    // nothing was advanced.
    f.advance_result = false;
    EXPECT_FALSE(o.update(0.1f, parent));
}

class ModelObjectScript : public ScriptFixture {};

// A scene context the model object only carries along.
class NullSceneContext : public SceneContext {
public:
    SceneRenderObject* create_object(const char*, RenderModel*, const uint8_t*, uint16_t, uint8_t, uint8_t) override {
        return nullptr;
    }
    void release_object(SceneRenderObject*) override {}
    void* find_resource(const char*) override { return nullptr; }
    void release_resource(void*) override {}
    float* global_parameter(const char*) override { return nullptr; }
    void mark_parameter(const char*) override {}
};

TEST_F(ModelObjectScript, TransformsRoundTripThroughScripts) {
    CountingFactory f;
    NullSceneContext scene;
    EntityObject entity{};
    LuaBinding::push_object(L, &g_scene_context_class.descriptor, static_cast<SceneContext*>(&scene));
    lua_setglobal(L, "scene");
    LuaBinding::push_object(L, &g_entity_object_class.descriptor, &entity);
    lua_setglobal(L, "entity");
    // The transform carries the model name, so set_transform alone creates the instance, and
    // assigning the same name later creates none. The explicit release leaves the global o without
    // an instance before f goes out of scope.
    run(R"(
        local o = ModelObject(scene, entity)
        assert(o.model_name == "" and not o:is_visible())
        local t = ObjectTransform(Float4ValueA(1, 2, 3, 0), Float4ValueA(0, 0, 45, 0), Float4ValueA(1, 1, 1, 0), "keeper")
        o:set_transform(t)
        assert(o.model_name == "keeper")
        local back = o:get_transform()
        assert(back.model_name == "keeper" and back.position.y == 2 and back.rotation.z == 45)
        o:set_visible(true)
        assert(o:update(0.1, Matrix4()))
        o.model_name = "keeper"
        o:release()
        assert(not o:update(0.1, Matrix4()))
        _G.o = o
    )");
    EXPECT_EQ(f.created, 1);
    EXPECT_EQ(f.destroyed, 1);
    EXPECT_EQ(f.last_name, "keeper");
    EXPECT_NE(run_error("o:set_transform(Float4ValueA())").find("ObjectTransform"), std::string::npos);
}

TEST(ModelClipIndexTest, KeepsOneRecordPerClipIndexAcrossGrowth) {
    ModelObject o;
    EXPECT_EQ(o.clips.find(0x1234u), nullptr);
    // Index 0 names no clip: never stored, never found.
    EXPECT_FALSE(o.clips.put(0u, ClipRecord{}));
    EXPECT_EQ(o.clips.find(0u), nullptr);
    // Enough indices to grow the table several times, the high bit set on half of them.
    for (uint32_t i = 1; i <= 40; ++i) {
        ClipRecord r{};
        r.length = static_cast<float>(i);
        r.flags = static_cast<uint8_t>(i & 1);
        // The multiplier is odd, so multiplying modulo 2^32 gives forty different nonzero indices
        // and the count must come out as exactly 40.
        ASSERT_TRUE(o.clips.put(i * 0x9E3779B1u, r));
    }
    EXPECT_EQ(o.clips.count(), 40);
    // Runs after the last growth, so a record lost or mixed up while the table was enlarged is
    // noticed here.
    for (uint32_t i = 1; i <= 40; ++i) {
        const ClipRecord* r = o.clips.find(i * 0x9E3779B1u);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->length, static_cast<float>(i));
        EXPECT_EQ(r->flags, i & 1);
    }
    EXPECT_EQ(o.clips.find(41u * 0x9E3779B1u), nullptr);
    // Storing an index again replaces its record without adding one.
    ClipRecord again{};
    again.length = 0.25f;
    ASSERT_TRUE(o.clips.put(3u * 0x9E3779B1u, again));
    EXPECT_EQ(o.clips.count(), 40);
    EXPECT_EQ(o.clips.find(3u * 0x9E3779B1u)->length, 0.25f);
}

}  // namespace
