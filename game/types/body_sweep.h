#pragma once
// The body sweep: once per `update` call, every active body of the match world is swept along its
// ground velocity through the collision world; a body that meets something gets a slide and push
// response. A contact with a shape of layer 4 goes to the script callback; any other response
// fast enough becomes a move order on the order queue. Also the small value PointPair.
#include <cstddef>
#include <cstdint>

#include "game/bindings/body_sweep_settings.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/component_table.h"

class CollisionWorld;
struct OrderQueue;
struct OrderSequence;

namespace body_sweep_constants {
inline constexpr int32_t kSweepLevels = 3;
inline constexpr int32_t kMaxSweepContacts = 64;
inline constexpr int32_t kSweepShapeLayer = 9;
inline constexpr int32_t kSweepShapeMask = 1 << 4;  // pairs with layer 4
inline constexpr int32_t kCallbackLayer = 4;
inline constexpr float kSweepShapeYaw = 0.7853982f;  // a quarter turn's half: any fixed yaw serves a sphere
inline constexpr float kSweepEpsilon = 1e-6f;
inline constexpr float kPushOutFactor = 0.1f;
inline constexpr float kMinResponseSpeed = 0.05f;
inline constexpr float kBucketBValue = 999.0f;
inline constexpr float kBucketCValue = 0.0f;
}  // namespace body_sweep_constants

// The bytes of a `bodies` element the sweep reads.
struct SweepBody {
    float radius;
    uint8_t unread[8];
    uint8_t report_all;
    uint8_t unread_b;
    uint8_t active;
    uint8_t ignore_layer4;
};
static_assert(sizeof(SweepBody) == 16 && offsetof(SweepBody, report_all) == 12 && offsetof(SweepBody, active) == 14);

struct SweepResult {
    EntityIndex entity;
    float response[2];
    int64_t contact_time;
    float normal[2];
    float contact_point[2];
    uint8_t layer4_contact;
};
static_assert(sizeof(SweepResult) == 48 && offsetof(SweepResult, response) == 4 &&
              offsetof(SweepResult, contact_time) == 16 && offsetof(SweepResult, normal) == 24 &&
              offsetof(SweepResult, contact_point) == 32 && offsetof(SweepResult, layer4_contact) == 40);

// Entity -> SweepResult, open addressing in place: 170 slots for at most 128 keys, the empty key
// 128, probing +1 from key mod 170; it never grows.
struct SweepResultMap {
    static constexpr int32_t kSlots = 170;
    static constexpr int32_t kLimit = 128;
    int32_t count;
    int32_t limit;
    SweepResult slots[kSlots];

    // Every slot empty, the limit n (at most 128).
    void reserve(int32_t n);
    // The key's slot; *found tells whether it held the key. A new key past the limit is fatal.
    SweepResult* insert_slot(EntityIndex key, bool* found);
    // The key's entry, or null.
    const SweepResult* find(EntityIndex key) const;
    // Merges one body's result: per axis the larger magnitude of v + response; a layer-4 contact
    // also stores its time, mean normal and point.
    void record(EntityIndex e, const float v[2], int64_t contact_time, int32_t layer, const float point[2],
                const float normal[2], const float response[2]);
};

struct BodySweepSystem {
    ComponentTable* bodies;
    ComponentTable* positions;
    ComponentTable* velocities;
    BoundObjectRef aux_1, aux_2, aux_3, aux_4, aux_5, aux_6;
    ComponentTable* sweep_stamps;
    BoundObjectRef aux_7, aux_8;
    CollisionWorld* collision_world;
    BodySweepSettings settings;
    int32_t callback;  // the contact callback, a script-value member (keep_script_member); -1 = none

    void construct();
    void destruct();

    // What one update call hands on to the callbacks and move orders: the stack positions of the
    // world, sequence, queue and extra arguments of the calling script, and the converted objects.
    struct UpdateArgs {
        lua_State* L;
        int world_arg, sequence_arg, queue_arg, extra_arg;
        void* world;
        OrderSequence* sequence;
        OrderQueue* queue;
    };
    void run_sweep(float dt, int64_t now, const UpdateArgs& args);
    void collect_contacts(float dt, int64_t now, SweepResultMap* map);
    void dispatch_results(int64_t now, const UpdateArgs& args, const SweepResultMap& map);
};

struct PointPair {
    float first[2];
    float second[2];
};
static_assert(sizeof(PointPair) == 16 && alignof(PointPair) == 4);

extern LuaBoundClass g_body_sweep_system_class;
extern LuaBoundClass g_point_pair_class;
