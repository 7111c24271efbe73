// The body sweep: bodies swept through a world of test spheres, slide and push responses, the
// layer-4 callback with its arguments and error path, move orders from the results, the result
// map's merge rule and the script class's members and settings.
#include "game/types/body_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/state/bodies/pooled_shape.h"
#include "game/types/orders/entity_orders.h"
#include "geometry/collision_world.h"
#include "script/binding/script_state.h"
#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"

// Bodies are placed in component tables and swept against spheres in a collision world, with a
// script owning the system that ties them together. An update gathers contacts for each body into
// one result. A result with a layer-4 contact calls the script callback and stamps the body, while
// other results turn into move orders in a queue if they are fast enough. Most tests go through
// the script's update call; the last two fill a result map directly, to check its merge rule and
// the dispatch without a sweep. The fixture owns the tables, the world and the spheres, and
// scripts only refer to them.
extern LuaBoundClass g_collision_world_class;

namespace {

// Case tables fill this by position, so {0, 1, 1} means not reporting all, active, and ignoring
// layer 4. The defaults describe an ordinary active body.
struct Flags {
    uint8_t report_all = 0, active = 1, ignore_layer4 = 0;
};

class BodySweepTest : public ScriptFixture {
protected:
    ComponentTable* bodies = nullptr;
    ComponentTable* positions = nullptr;
    ComponentTable* velocities = nullptr;
    ComponentTable* stamps = nullptr;
    std::vector<std::unique_ptr<CollisionSphere>> obstacles;
    std::unique_ptr<CollisionWorld> world;

    // The natives must exist before they are pushed, and the globals before the script that
    // assigns them to the system. The default callback stores its arguments in calls, so the
    // length of calls is the number of callbacks made.
    void SetUp() override {
        ScriptFixture::SetUp();
        bodies = ComponentTable::create(4, 16, 8);
        positions = ComponentTable::create(4, 16, 8);
        velocities = ComponentTable::create(4, 8, 8);
        stamps = ComponentTable::create(8, 8, 8);
        world = std::make_unique<CollisionWorld>();
        push_global("bodies", &g_component_table_class, bodies);
        push_global("positions", &g_component_table_class, positions);
        push_global("velocities", &g_component_table_class, velocities);
        push_global("stamps", &g_component_table_class, stamps);
        push_global("world", &g_collision_world_class, world.get());
        run("sys = BodySweepSystem(); sys.bodies = bodies; sys.positions = positions; sys.velocities = velocities\n"
            "sys.sweep_stamps = stamps; sys.collision_world = world\n"
            "seq = OrderSequence(5); q = OrderQueue(); calls = {}\n"
            "sys:set_callback(function(...) calls[#calls + 1] = {...} end)");
    }
    // The order matters. The script side goes down while the objects its globals refer to still
    // exist, and the world goes before the spheres because it was given plain pointers to them.
    // The error acceptor is a global and must be cleared, or it would carry over into later tests.
    void TearDown() override {
        ScriptFixture::TearDown();
        world.reset();
        obstacles.clear();
        for (ComponentTable* t : {bodies, positions, velocities, stamps}) ComponentTable::destroy(t);
        g_script_error_acceptor = nullptr;
    }
    void push_global(const char* name, LuaBoundClass* c, void* object) {
        LuaBinding::push_object(L, &c->descriptor, object);
        lua_setglobal(L, name);
    }
    // Adds a body with its table elements. Without v there is no velocity element at all, and
    // with_stamp = false leaves out the stamp. A new stamp is -1, so an untouched one can be told
    // from the update time.
    void body(EntityIndex e, float r, float x, float z, const float* v = nullptr, Flags f = {},
              bool with_stamp = true) {
        SweepBody b{};
        b.radius = r;
        b.report_all = f.report_all, b.active = f.active, b.ignore_layer4 = f.ignore_layer4;
        // The tables hold raw bytes, so each copy must match the element size given in SetUp: 16
        // bytes for bodies and positions, 8 for velocities and stamps.
        std::memcpy(bodies->insert(e), &b, sizeof b);
        const float p[4] = {x, z, -1.0f, 0.0f};  // facing -x
        std::memcpy(positions->insert(e), p, sizeof p);
        if (v) std::memcpy(velocities->insert(e), v, 8);
        if (with_stamp) {
            const int64_t none = -1;
            std::memcpy(stamps->insert(e), &none, 8);
        }
    }
    void obstacle(float x, float y, float z, float r, int32_t layer = 4) {
        auto s = std::make_unique<CollisionSphere>(r);
        s->layer = layer;
        if (layer != 4) s->layer_mask = 1u << 9;  // it would accept the sweep shape's layer
        s->local = Mat4::translation(x, y, z);
        // The world receives only a plain pointer, and the vector keeps the sphere alive. A failed
        // assertion ends just this helper, not the calling test.
        ASSERT_TRUE(world->add_object(s.get()));
        obstacles.push_back(std::move(s));
    }
    // The body must have a stamp element, since the result of the lookup is copied from without a
    // check.
    int64_t stamp(EntityIndex e) {
        int64_t v;
        std::memcpy(&v, stamps->element(e), 8);
        return v;
    }
    // Runs one step of 1 second at time 1000. The extra text is pasted in as script source, so a
    // string argument needs its own quotes inside it.
    void update(const std::string& extra = "'extra'") {
        run("sys:update(bodies, 1.0, 1000, bodies, world, seq, q, " + extra + ")");
    }
};

// A body moving +x into a layer-4 sphere: first touch at half the sweep, normal -x; the callback
// gets its eight arguments in order and the stamp the time of the update.
TEST_F(BodySweepTest, LayerFourContactCallsBackWithEightArguments) {
    const float v[2] = {1.0f, 0.0f};
    body(3, 0.5f, 0.0f, 0.0f, v);
    obstacle(1.5f, 0.5f, 0.0f, 0.5f);
    // Taken before the update, so the comparison at the end shows whether the sweep returned the
    // shape it borrowed.
    const int32_t live = PooledShape::pool_live();
    update();
    ASSERT_EQ(number("#calls"), 1);
    EXPECT_EQ(number("select('#', unpack(calls[1], 1, 8))"), 8);
    EXPECT_EQ(number("calls[1][1]"), 3);
    EXPECT_TRUE(truth("calls[1][2] == world and calls[1][3] == seq and calls[1][4] == q"));
    EXPECT_EQ(text("calls[1][5]"), "extra");
    EXPECT_NEAR(number("calls[1][6]:to_number()"), 1000 + 500, 1);  // now + 0.5 of 1 s in ticks
    // The surfaces touch when the centres are 0.5 + 0.5 = 1 apart, so the body has reached x = 0.5
    // and the sphere's near side lies at 1.5 - 0.5 = 1.
    EXPECT_NEAR(number("calls[1][7].x"), 1.0, 1e-4);              // on the sphere's surface
    EXPECT_NEAR(number("calls[1][7].y"), 0.0, 1e-4);
    EXPECT_NEAR(number("calls[1][8].x"), -1.0, 1e-4);
    EXPECT_NEAR(number("calls[1][8].y"), 0.0, 1e-4);
    EXPECT_EQ(stamp(3), 1000);
    EXPECT_EQ(number("q:count()"), 0);                 // a callback, not an order
    EXPECT_EQ(PooledShape::pool_live(), live);         // the pooled shape went back
}

// Bodies that yield no result: no callback and the stamp left alone.
TEST_F(BodySweepTest, CasesWithoutResult) {
    struct Case {
        const char* what;
        float vx;
        float obstacles[2][3];  // x, y, z of up to two spheres of radius 0.1 (x = 99: none)
        Flags flags;
        bool with_stamp;
        bool result;
        int layer = 4;
    };
    // The other cases each vary the control, so a missing callback can be put down to the one
    // change. Moving away uses velocity (-1, 0) against a normal of (-1, 0), whose product is 1
    // and so positive. The two opposite spheres give normals -x and +x, which add up to zero.
    const Case cases[] = {
        {"touching ahead (control)", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {}, true, true},
        {"third level reached", 0, {{0.3f, 2.5f, 0}, {99, 0, 0}}, {}, true, true},
        {"above the third level", 0, {{0.3f, 4.0f, 0}, {99, 0, 0}}, {}, true, false},
        {"moving away (d > 0)", -1.0f, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {}, true, false},
        {"opposite normals cancel", 0, {{0.3f, 0.5f, 0}, {-0.3f, 0.5f, 0}}, {}, true, false},
        {"layer 4 ignored", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {0, 1, 1}, true, false},
        {"layer 4 ignored but report all", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {1, 1, 1}, true, true},
        {"inactive", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {0, 0, 0}, true, false},
        {"no stamp element", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {}, false, false},
        {"shape of layer 3: the sweep walks layer 4 only", 0, {{0.3f, 0.5f, 0}, {99, 0, 0}}, {1, 1, 0}, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The spheres have to leave the world before the vector frees them, or the world would
        // keep dangling pointers.
        for (auto& o : obstacles) world->remove_object(o.get());
        obstacles.clear();
        for (ComponentTable* t : {bodies, positions, velocities, stamps}) t->clear();
        run("calls = {}");
        const float v[2] = {c.vx, 0};
        // A speed of 0 passes no velocity, so the resting cases also cover a body without a
        // velocity element.
        body(7, 0.5f, 0, 0, c.vx != 0 ? v : nullptr, c.flags, c.with_stamp);
        for (const auto& o : c.obstacles)
            if (o[0] != 99) obstacle(o[0], o[1], o[2], 0.1f, c.layer);
        update();
        EXPECT_EQ(number("#calls"), c.result ? 1 : 0);
        if (c.with_stamp) {
            EXPECT_EQ(stamp(7), c.result ? 1000 : -1);
        }
    }
}

TEST_F(BodySweepTest, CallbackErrorsAreReportedCutAndFatalWhenDeclined) {
    body(2, 0.5f, 0, 0);
    obstacle(0.3f, 0.5f, 0, 0.1f);
    // Level 0 keeps the script position out of the message, so the text is exactly 5000 letters
    // and the cut to 3073 can be compared in full.
    run("sys:set_callback(function() error(string.rep('x', 5000), 0) end)");
    // The acceptor is a plain function pointer, so its lambda cannot capture, and the string has
    // to be static for it to be reachable.
    static std::string seen;
    g_script_error_acceptor = [](const char* m) {
        seen = m;
        return true;
    };
    update();
    EXPECT_EQ(seen.size(), 3073u);
    EXPECT_EQ(seen, std::string(3073, 'x'));
    run("sys:set_callback(function() error({}) end)");  // not a string: a fixed text
    update();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen.find('x'), std::string::npos);
    // An acceptor that returns false makes the error fatal. The death check runs the update in a
    // child process, so this process carries on.
    g_script_error_acceptor = [](const char*) { return false; };
    EXPECT_DEATH(update(), "");
}

TEST_F(BodySweepTest, ScriptErrors) {
    // fresh() sets everything the update insists on. It leaves out velocities, and each error must
    // still name the member cleared by the loop, not that one.
    run("function fresh() local s = BodySweepSystem(); s.bodies = bodies; s.positions = positions\n"
        "s.sweep_stamps = stamps; s.collision_world = world; return s end");
    const char* unset[] = {"bodies", "positions", "sweep_stamps", "collision_world"};
    for (const char* m : unset) {
        const std::string e =
            run_error(std::string("local s = fresh(); s.") + m + " = nil; s:update(bodies, 1, 0, bodies, world, seq, q)");
        EXPECT_NE(e.find(m), std::string::npos) << e;
    }
    EXPECT_NE(run_error("sys.bodies = q").find("ComponentTable"), std::string::npos);
    EXPECT_NE(run_error("sys.collision_world = bodies").find("CollisionWorld"), std::string::npos);
    EXPECT_NE(run_error("sys:set_callback(3)").find("function"), std::string::npos);
    EXPECT_NE(run_error("sys:update(bodies, 1, 0, bodies, world, q, q)").find("OrderSequence"), std::string::npos);
    // A stored callback that is no longer a function when a contact arrives.
    body(1, 0.5f, 0, 0);
    obstacle(0.3f, 0.5f, 0, 0.1f);
    // This system never gets a callback. The overlapping sphere is needed because the error arises
    // only when there is a contact to report.
    run("local s = BodySweepSystem(); s.bodies = bodies; s.positions = positions; s.sweep_stamps = stamps\n"
        "s.collision_world = world; nocb = s");
    EXPECT_NE(run_error("nocb:update(bodies, 1, 0, bodies, world, seq, q)").find("function expected"),
              std::string::npos);
}

TEST_F(BodySweepTest, MembersSettingsAndPointPair) {
    // Members push the objects back as their classes (new script values of the same objects).
    EXPECT_EQ(number("sys.stamps == nil and sys.sweep_stamps.alignment"), 8);
    EXPECT_TRUE(truth("sys.aux_1 == nil and type(sys.collision_world.draw) == 'function'"));
    run("q2 = OrderQueue(); sys.aux_3 = q2");
    EXPECT_EQ(number("sys.aux_3:count()"), 0);
    // The second add_int comes after the assignment, so it must not show up in the system's
    // settings, which still hold one value.
    run("s = BodySweepSettings(); s:set_integer(3, 7); s:add_int(2, 5); sys.settings = s; s:add_int(2, 6)");
    EXPECT_EQ(number("sys.settings:integer(3)"), 7);
    EXPECT_EQ(number("#sys.settings:ints(2)"), 1);  // a copy, not the script's value
    EXPECT_EQ(number("sys.settings:ints(2)[1]"), 5);
    run("p = PointPair(Float2ValueA(1, 2), Float2ValueA(3, 4)); p.second = Float2ValueA(5, 6)");
    // Each coordinate gets its own decimal digit: 1 + 20 + 500 + 6000 = 6521. The first point
    // keeps 1 and 2, and the second shows its new 5 and 6.
    EXPECT_EQ(number("p.first.x + p.first.y * 10 + p.second.x * 100 + p.second.y * 1000"), 6521);
    // Forces finalizers of the values dropped above to run inside this test.
    run("collectgarbage(); collectgarbage()");
}

TEST(SweepResultMap, MergesLargestMagnitudePerAxisAndOnlyLayerFourContacts) {
    auto map = std::make_unique<SweepResultMap>();
    map->reserve(128);
    const float v1[2] = {1, 0}, r1[2] = {-3, 0.5f}, p1[2] = {7, 8}, n1[2] = {0, 1};
    // Each record contributes velocity plus response: (1, 0) + (-3, 0.5) = (-2, 0.5) here and (0,
    // 0) + (1.5, -1) = (1.5, -1) below. Each axis keeps the candidate of larger magnitude with its
    // sign, giving (-2, -1).
    map->record(5, v1, 40, 2, p1, n1, r1);
    const SweepResult* r = map->find(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->layer4_contact, 0);
    EXPECT_EQ(r->contact_time, 0);  // only layer-4 contacts store their time
    const float v2[2] = {0, 0}, r2[2] = {1.5f, -1}, p2[2] = {1, 2}, n2[2] = {-1, 0};
    // Merges into the entry already found, so r is read again below without a new lookup.
    map->record(5, v2, 90, 4, p2, n2, r2);
    EXPECT_FLOAT_EQ(r->response[0], -2.0f);  // |-2| beats |1.5|
    EXPECT_FLOAT_EQ(r->response[1], -1.0f);  // |-1| beats |0.5|
    EXPECT_EQ(r->layer4_contact, 1);
    EXPECT_EQ(r->contact_time, 90);
    EXPECT_FLOAT_EQ(r->contact_point[0], 1.0f);
    EXPECT_FLOAT_EQ(r->normal[0], -1.0f);
    EXPECT_EQ(map->count, 1);
    EXPECT_EQ(map->find(6), nullptr);
}

// Results without a layer-4 contact become move orders when fast enough.
TEST_F(BodySweepTest, ResultsBecomeMoveOrdersAboveTheMinimumSpeed) {
    body(9, 0.5f, 2.0f, 3.0f);
    body(4, 0.5f, 0.0f, 0.0f);
    auto map = std::make_unique<SweepResultMap>();
    map->reserve(128);
    // The limit is strict: slow equals the minimum speed and must produce no order.
    const float zero[2] = {0, 0}, fast[2] = {0, -1}, slow[2] = {body_sweep_constants::kMinResponseSpeed, 0};
    map->record(9, zero, 0, 1, zero, zero, fast);
    map->record(4, zero, 0, 1, zero, zero, slow);  // exactly the minimum: nothing
    // A layer-4 result dispatched first, whose callback clears the system's positions.
    map->record(2, zero, 0, 4, zero, zero, fast);
    run("sys:set_callback(function() sys.positions = nil end)");
    // The comma expression pushes the global and then yields -1 as the index to convert. The value
    // stays on the stack until lua_settop clears it.
    auto* sys = static_cast<BodySweepSystem*>(
        LuaBinding::to_native(L, &g_body_sweep_system_class.descriptor, (lua_getglobal(L, "sys"), -1), nullptr));
    lua_getglobal(L, "world");
    lua_getglobal(L, "seq");
    lua_getglobal(L, "q");
    lua_pushstring(L, "extra");
    const int top = lua_gettop(L);
    auto* seq = static_cast<OrderSequence*>(lua_touserdata(L, top - 2)) ? static_cast<OrderSequence*>(
        LuaBinding::to_native(L, &g_order_sequence_class.descriptor, top - 2, nullptr)) : nullptr;
    auto* queue = static_cast<OrderQueue*>(LuaBinding::to_native(L, &g_order_queue_class.descriptor, top - 1, nullptr));
    // From the top down, the stack holds the extra argument, the queue, the sequence and the
    // world, which gives the four indices. The native pointers for the last three go along with
    // them.
    sys->dispatch_results(777, {L, top - 3, top - 2, top - 1, top, world.get(), seq, queue}, *map);
    // The pointers taken above stay usable, because the globals still refer to their script
    // values.
    lua_settop(L, 0);
    EXPECT_TRUE(truth("sys.positions == nil"));
    ASSERT_EQ(queue->count, 1);
    const OrderNode* node = queue->head;
    EXPECT_EQ(node->entity, 9);
    // The 5 given to OrderSequence sits in the low bits and a 1 is placed at bit 20, making
    // 1048581.
    EXPECT_EQ(node->id, 5u | (1u << 20));
    auto* m = static_cast<MoveOrder*>(node->order);
    EXPECT_EQ(m->reference_count, 1);  // the node's own reference
    EXPECT_EQ(m->started, 1);
    EXPECT_FLOAT_EQ(m->target[0], 2.0f);
    // The body starts at (2, 3) and moves by (0, -1), so its target is (2, 2).
    EXPECT_FLOAT_EQ(m->target[1], 2.0f);
    EXPECT_FLOAT_EQ(m->motion.start[1], 3.0f);
    EXPECT_FLOAT_EQ(m->motion.velocity_b[1], -1.0f);
    EXPECT_EQ(m->motion.heading, -32767);  // aim (0, -1): -pi, stored one above -32768
    EXPECT_EQ(m->motion.step, 1);
    EXPECT_EQ(m->bucket_a.present, 1);
    EXPECT_EQ(m->bucket_a.bucket, 270u);  // facing -x: +90 degrees in [-180, 180] by 1
    EXPECT_EQ(m->bucket_b.bucket, 999u);
    EXPECT_EQ(m->bucket_c.present, 1);
    EXPECT_EQ(m->bucket_c.bucket, 0u);
    EXPECT_EQ(m->parameters.issued_time, 777);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m->parameters.extra_ref);
    EXPECT_STREQ(lua_tostring(L, -1), "extra");
    lua_pop(L, 1);
    // The node holds the only reference to the order, so node and m must not be used after this.
    // Clearing here also releases the extra reference while the script state still exists.
    run("q:clear()");  // the order and its extra reference go with the node
}

}  // namespace
