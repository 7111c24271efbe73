/*
 * Creates reference-counted collision shapes in fixed pools and computes the frame in which a
 * shape between two joints is placed. A new shape takes a block from g_shape_blocks and a handle
 * from g_gen_handle_pool, and destroy returns both once the last reference is gone. Both pools
 * link their free places into a list and are changed under shape_mutex, since they take no lock
 * themselves. The create functions store the new shape in the caller's reference and release the
 * one it held before.
 */
#include "game/state/bodies/pooled_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/vector_math.h"

GenHandlePool g_gen_handle_pool;

// A function-local static is constructed on first use, so the mutex is ready even during static
// initialisation. It is recursive because make_shape calls first_reference with the lock held, and
// that may come back to add_ref or release.
std::recursive_mutex& shape_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void GenHandlePool::init() {
    base = slots;
    stride = sizeof(Slot);
    // While a slot is free, word links to the next free slot; once taken, it holds the object. The
    // last slot ends the list with null.
    for (int32_t i = 0; i < kSlots; ++i) slots[i].word = i + 1 < kSlots ? &slots[i + 1] : nullptr;
    free_head = &slots[0];
    live = 0;
    high_water = 0;
    std::memset(handles, 0, sizeof handles);
    shift = kShift;
    mask = kMask;
    generation = 1;
}

uint32_t GenHandlePool::allocate(void* object) {
    if (!base) init();
    Slot* slot = free_head;
    if (!slot) return 0;
    free_head = static_cast<Slot*>(slot->word);
    if (++live > high_water) high_water = live;
    slot->word = object;
    const uint32_t index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(base)) / stride;
    // The handle packs the generation above the slot index: with a shift of 8, generation 3 and
    // index 5 would give 0x305. A reused slot thus gets a different handle from its previous one
    // until the generation wraps round.
    const uint32_t handle = (generation << shift) | index;
    handles[index] = handle;
    generation = (generation + 1) & mask;
    // Zero is skipped, because generation 0 with index 0 would make the handle 0, which stands for
    // failure.
    if (generation == 0) generation = 1;
    return handle;
}

void GenHandlePool::free(uint32_t handle) {
    const uint32_t index = handle & ((1u << shift) - 1);
    // The full handle must match the one recorded for the slot, so freeing twice or with an old
    // handle changes nothing and cannot corrupt the free list.
    if (!base || index >= static_cast<uint32_t>(kSlots) || handles[index] != handle || handle == 0) return;
    handles[index] = 0;
    slots[index].word = free_head;
    free_head = &slots[index];
    --live;
}

void* GenHandlePool::object_of(uint32_t handle) const {
    const uint32_t index = handle & ((1u << shift) - 1);
    if (!base || handle == 0 || index >= static_cast<uint32_t>(kSlots) || handles[index] != handle) return nullptr;
    return slots[index].word;
}

namespace {

// The block is sized for the largest shape type. A new type must be added to this list, or
// constructing it could write past the block.
constexpr size_t kBlockBytes = std::max({sizeof(SphereShape), sizeof(CapsuleShape), sizeof(ReferenceShape)});
struct alignas(16) ShapeBlock {
    union {
        ShapeBlock* next;
        unsigned char bytes[kBlockBytes];
    };
};

struct ShapeBlockPool {
    ShapeBlock blocks[PooledShape::kPoolBlocks];
    ShapeBlock* free_head = nullptr;
    int32_t live = 0;
    int32_t high_water = 0;
    bool ready = false;

    void init() {
        for (int32_t i = 0; i < PooledShape::kPoolBlocks; ++i)
            blocks[i].next = i + 1 < PooledShape::kPoolBlocks ? &blocks[i + 1] : nullptr;
        free_head = &blocks[0];
        ready = true;
    }
    void* take() {
        if (!ready) init();
        ShapeBlock* b = free_head;
        if (!b) return nullptr;
        free_head = b->next;
        if (++live > high_water) high_water = live;
        return b;
    }
    void give(void* p) {
        auto* b = static_cast<ShapeBlock*>(p);
        b->next = free_head;
        free_head = b;
        --live;
    }
};
ShapeBlockPool g_shape_blocks;

// A new shape of type T with count 1 (block, handle, defaults and kind), or null when a pool is
// empty.
template <typename T>
T* make_shape(int32_t kind) {
    std::lock_guard<std::recursive_mutex> lock(shape_mutex());
    void* block = g_shape_blocks.take();
    if (!block) return nullptr;
    T* shape = new (block) T();
    const uint32_t handle = g_gen_handle_pool.allocate(shape);
    // With no handle left, the half-made shape is taken apart again and its block given back, so a
    // failure costs nothing from the block pool.
    if (handle == 0) {
        shape->~T();
        g_shape_blocks.give(block);
        return nullptr;
    }
    shape->kind = kind;
    shape->handle = handle;
    // Kind and handle are already set when first_reference runs; the count becomes 1 only
    // afterwards.
    if (shape->ref_count == 0) shape->first_reference();
    shape->ref_count = 1;
    return shape;
}

// Takes over the new shape's single reference. A null shape is stored as well, so after a failed
// creation the caller's reference is null and the old shape is released. *ref must hold null or a
// counted shape on entry.
void replace(PooledShape** ref, PooledShape* shape) {
    PooledShape* old = *ref;
    *ref = shape;
    if (old) old->release();
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

int32_t PooledShape::pool_live() { return g_shape_blocks.live; }
int32_t PooledShape::pool_high_water() { return g_shape_blocks.high_water; }

void PooledShape::destroy() {
    std::lock_guard<std::recursive_mutex> lock(shape_mutex());
    // The handle is read from the shape, so it is freed before the destructor. The block goes back
    // last, since give writes the free link over the shape's first bytes.
    g_gen_handle_pool.free(handle);
    this->~PooledShape();
    g_shape_blocks.give(this);
}

void PooledShape::add_ref() {
    std::lock_guard<std::recursive_mutex> lock(shape_mutex());
    ++ref_count;
}

void PooledShape::release() {
    bool last;
    {
        std::lock_guard<std::recursive_mutex> lock(shape_mutex());
        last = --ref_count == 0;
    }
    // Only the call that brought the count to zero gets here with last set, and last_release can
    // still keep the shape by returning false.
    if (last && last_release()) destroy();
}

PooledShape* PooledShape::create_kind1(PooledShape** ref, float radius, int32_t layer, int32_t layer_mask) {
    SphereShape* s = make_shape<SphereShape>(1);
    if (s) {
        s->radius = radius;
        s->ints[0] = layer;
        s->ints[1] = layer_mask;
    }
    replace(ref, s);
    return s;
}

PooledShape* PooledShape::create_kind3(PooledShape** ref, float length, float radius) {
    CapsuleShape* s = make_shape<CapsuleShape>(3);
    if (s) {
        s->radius = radius;
        // The length includes both round ends, so it cannot be less than twice the radius: radius
        // 0.5 with length 0.6 is stored as 1.0.
        s->length = std::max(2.0f * radius, length);
    }
    replace(ref, s);
    return s;
}

PooledShape* PooledShape::create_kind4(PooledShape** ref, void* reference, uint64_t flag) {
    ReferenceShape* s = make_shape<ReferenceShape>(4);
    if (s) {
        s->reference = reference;
        s->flag = flag;
    }
    replace(ref, s);
    return s;
}

PooledShape* PooledShape::create_between(PooledShape** ref, const float a[16], const float b[16], float scale,
                                         float material1, float material2, uint8_t group, int16_t code) {
    // The length of a's first row is its scale along that axis, so the radius grows with a scaled
    // joint.
    const float r = length3(a) * scale;
    const float between[3] = {b[12] - a[12], b[13] - a[13], b[14] - a[14]};
    const float d = length3(between);
    PooledShape* s;
    // Origins further apart than the radius get a capsule, the rest a sphere. With r = 0.1, a
    // distance of 0.3 gives a capsule of length 0.2 + 0.3 = 0.5, and 0.05 gives a sphere of radius
    // 0.1.
    if (d > r) {
        CapsuleShape* c = make_shape<CapsuleShape>(3);
        if (c) {
            c->radius = r;
            c->length = 2.0f * r + d;
        }
        s = c;
    } else {
        SphereShape* sphere = make_shape<SphereShape>(1);
        if (sphere) sphere->radius = r;
        s = sphere;
    }
    replace(ref, s);
    if (s) {
        s->material[0] = material1;
        s->material[1] = material2;
        s->ints[0] = s->ints[1] = 0;
        s->tag = ShapeTag{group, 0, code, {}};
    }
    return s;
}

namespace {
constexpr float kSameOriginDistance = 1e-4f;
constexpr float kUpThreshold = 0.99f;

void normalize3(float* v) {
    const float n = length3(v);
    if (n > 0.0f)
        for (int k = 0; k < 3; ++k) v[k] /= n;
}
}  // namespace

void frame_between_points(float out[16], const float a[16], const float b[16]) {
    float dir[3] = {b[12] - a[12], b[13] - a[13], b[14] - a[14]};
    // Points this close give no usable direction, so a's matrix is copied whole, origin included.
    // Written as a negated comparison, the test also catches a NaN distance.
    if (!(length3(dir) > kSameOriginDistance)) {
        std::memcpy(out, a, 16 * sizeof(float));
        return;
    }
    normalize3(dir);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float side[3] = {1.0f, 0.0f, 0.0f};
    // A direction almost parallel to up would make the cross product nearly zero and the first
    // axis unreliable, so beyond 0.99 the x axis is used instead.
    const float* reference = std::fabs(dir[1]) > kUpThreshold ? side : up;
    float r1[3], r2[3];
    vec3_cross(r1, reference, dir);
    normalize3(r1);
    vec3_cross(r2, dir, r1);
    normalize3(r2);
    // The rows are the two side axes, the direction, and the midpoint as origin. For points (0, 0,
    // 0) and (0, 0, 2), the axes are x, y and z and the origin is (0, 0, 1).
    for (int k = 0; k < 3; ++k) {
        out[k] = r1[k];
        out[4 + k] = r2[k];
        out[8 + k] = dir[k];
        out[12 + k] = (a[12 + k] + b[12 + k]) * 0.5f;
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}
