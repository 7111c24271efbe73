#pragma once
// Pooled collision shapes: reference-counted shape objects from a fixed pool of blocks, each
// named by a generation handle ((generation << shift) | slot) from the global handle pool. One
// recursive mutex guards the block pool, the handle pool and the first reference.
#include <cstddef>
#include <cstdint>
#include <mutex>

struct GenHandlePool {
    static constexpr int32_t kSlots = 1024;
    static constexpr uint32_t kShift = 10;
    static constexpr uint32_t kMask = (1u << 22) - 1;

    struct Slot {
        void* word;  // the object, or the next free slot
    };
    Slot* free_head;
    Slot* base;
    uint32_t stride;
    int32_t live;
    int32_t high_water;
    uint32_t handles[kSlots];
    uint32_t shift;
    uint32_t mask;
    uint32_t generation;  // never 0
    Slot slots[kSlots];

    void init();
    // The handle of the object in the first free slot; 0 (no handle) when every slot is used.
    uint32_t allocate(void* object);
    // Gives the handle's slot back (a handle that no longer names its slot is ignored).
    void free(uint32_t handle);
    // The object of a live handle, or null.
    void* object_of(uint32_t handle) const;
};
extern GenHandlePool g_gen_handle_pool;

// The shape mutex.
std::recursive_mutex& shape_mutex();

struct ShapeTag {
    uint8_t group;
    uint8_t zero;
    int16_t code;
    uint8_t rest[4];
};
static_assert(sizeof(ShapeTag) == 8);

struct PooledShape {
    static constexpr int32_t kPoolBlocks = 512;
    static constexpr float kDefaultMaterial1 = 0.4f;

    virtual ~PooledShape() = default;
    // Called when the count reaches zero: true when the shape is to be destroyed.
    virtual bool last_release() { return true; }
    // Returns the shape's block and handle to their pools.
    virtual void destroy();
    // Called before the first reference is taken (does nothing).
    virtual void first_reference() {}

    int32_t ref_count = 0;
    uintptr_t links[3] = {};
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t zero16[16] = {};
    int32_t kind = 0;
    uint32_t handle = 0;
    int32_t ints[2] = {};
    uint8_t byte = 0;
    ShapeTag tag = {};
    float material[2] = {kDefaultMaterial1, 0.0f};

    void add_ref();
    // count - 1; at 0 the last-release operation, and destroy when it answers true.
    void release();
    void set_material1(float v) { material[0] = v; }
    void set_material2(float v) { material[1] = v; }

    // Replaces *ref (the old shape released) by a new shape of count 1; *ref is null when the
    // block pool or the handle pool is empty.
    static PooledShape* create_kind3(PooledShape** ref, float length, float radius);
    // A single-radius (kind 1) shape in a collision layer with a layer mask (the two integers).
    static PooledShape* create_kind1(PooledShape** ref, float radius, int32_t layer, int32_t layer_mask);
    static PooledShape* create_kind4(PooledShape** ref, void* reference, uint64_t flag);
    // A shape spanning two joint transforms (row-major, rows the axes, row 3 the origin):
    // r = |A's first axis| x scale, d = the distance of the origins; d > r gives a kind 3 shape
    // of radius r and length 2r + d, else a kind 1 shape of radius r. The material values, the
    // two integers (0) and the tag {group, 0, code} are set.
    static PooledShape* create_between(PooledShape** ref, const float a[16], const float b[16], float scale,
                                       float material1, float material2, uint8_t group, int16_t code);

    // Blocks in use and their high-water mark.
    static int32_t pool_live();
    static int32_t pool_high_water();
};

struct SphereShape : PooledShape {
    float radius = 0;
};
struct CapsuleShape : PooledShape {
    float length = 0;
    float radius = 0;
};
struct ReferenceShape : PooledShape {
    void* reference = nullptr;
    uint64_t flag = 0;
};

// A frame whose origin is the midpoint of the two origins and whose third row points from A to B
// (A copied when the origins nearly coincide).
void frame_between_points(float out[16], const float a[16], const float b[16]);
