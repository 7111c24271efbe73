#pragma once
// The broad phase of the game's collision queries: objects sorted into 22 layers, one dynamic
// bounding-box tree per layer, all nodes from one pre-allocated pool of 511. A query walks the
// trees of the layers its object cares about, hands every overlapping pair to the routine chosen
// by the two shape types, and passes the contacts the routine produces on to a contact sink.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "script/binding/float4.h"
#include "script/binding/arena.h"
#include "script/binding/matrix4.h"

constexpr int32_t kCollisionLayerCount = 22;
constexpr int32_t kCollisionNodeCapacity = 511;
constexpr int32_t kCollisionShapeTypeCount = 5;
constexpr int32_t kContactCandidateLimit = 4;
constexpr int32_t kBoxTreeIteratorDepth = 1000;
// The swept query box is enlarged by this much on every side.
constexpr float kSweptQueryMargin = 15.0f;
// Removal refits ancestors until a box centre moves less than this (sum over x, y, z, doubled).
constexpr float kBoxRefitThreshold = 1e-3f;
// Contact values become ticks through this factor.
constexpr double kContactTicksPerUnit = 1000.0;
constexpr float kPairContactTolerance = 1e-3f;
constexpr float kSweptContactTolerance = 1e-2f;

// Shape types that select the pair routines.
enum CollisionShapeType : int32_t {
    kCollisionSphere = 0,
    kCollisionBox = 1,
    kCollisionCapsule = 2,
    kCollisionMesh = 3,
    kCollisionTrigger = 4,  // reports nothing
};

struct DebugDrawContext;
struct BoxNode;

class CollisionObject {
public:
    virtual ~CollisionObject() = default;
    // Called when the first reference is taken.
    virtual void on_first_reference() {}
    // Called when the last reference is released: true when the object is to be destroyed.
    virtual bool release_last() { return false; }
    virtual void destroy() {}
    // The axis-aligned box of the object placed by the matrix.
    virtual void world_bounds(const Mat4& m, Float4* min, Float4* max) const = 0;
    virtual void debug_draw(DebugDrawContext*, const Mat4&, const Float4& /*colour*/, float /*value*/) {}

    int32_t references = 0;
    CollisionObject* next = nullptr;
    CollisionObject** link = nullptr;  // the pointer that points at this object in its list
    BoxNode* leaf = nullptr;           // null while the object is in no world
    Mat4 local = Mat4::identity();
    int32_t shape_type = kCollisionBox;
    int32_t layer = 0;
    uint32_t layer_mask = 0;  // bit i: the object wants pairs with layer i
    uint8_t in_world = 0;

    void unlink();
};

// A sphere of the given radius around the local origin.
class CollisionSphere : public CollisionObject {
public:
    explicit CollisionSphere(float r) : radius(r) { shape_type = kCollisionSphere; }
    void world_bounds(const Mat4& m, Float4* min, Float4* max) const override;
    float radius;
};

// A box of the given half extents around the local origin.
class CollisionBox : public CollisionObject {
public:
    explicit CollisionBox(Float4 half_extents, int32_t type = kCollisionBox) : half(half_extents) { shape_type = type; }
    void world_bounds(const Mat4& m, Float4* min, Float4* max) const override;
    Float4 half;
};

struct alignas(16) BoxNode {
    Float4 min;
    Float4 max;
    int32_t parent;
    int32_t child1;
    int32_t child2;  // -1 on leaves
    CollisionObject* object;

    bool is_leaf() const { return child2 == -1; }
};
static_assert(sizeof(BoxNode) == 64);
static_assert(offsetof(BoxNode, parent) == 32 && offsetof(BoxNode, object) == 48);

struct NodePool {
    int32_t capacity;
    int32_t free_head;  // -1 when every node is in use
    BoxNode* block;
    int32_t used;
    int32_t high_water;
    int32_t node_size;
    uint8_t flag;
    char name[64];

    void init(int32_t n, const char* debug_name);
    void release();
    // A node off the free list, or -1 when the pool is exhausted.
    int32_t take();
    void give(int32_t index);
    int32_t free_count() const { return capacity - used; }
    bool owns(const BoxNode* node) const { return block && node >= block && node < block + capacity; }
};

struct BoxTree {
    int64_t block_link;  // node block address minus this record's address; 0 without a block
    int32_t root;
    NodePool* pool;
    uint8_t owns_pool;

    BoxNode* nodes() const {
        return block_link ? reinterpret_cast<BoxNode*>(reinterpret_cast<intptr_t>(this) + block_link) : nullptr;
    }
    void attach(NodePool* p);
    void insert_leaf(int32_t start, int32_t leaf);
    void remove_leaf(int32_t leaf);
    void update_leaf(int32_t leaf);
};

// Touching boxes overlap. The lanes are compared four at a time (the fourth lane is ignored);
// one combined branch predicts better than six early exits in a tree walk.
inline bool box_overlap(const Float4& amin, const Float4& amax, const Float4& bmin, const Float4& bmax) {
#if defined(__SSE2__)
    const __m128 lo = _mm_cmple_ps(_mm_load_ps(&amin.x), _mm_load_ps(&bmax.x));
    const __m128 hi = _mm_cmple_ps(_mm_load_ps(&bmin.x), _mm_load_ps(&amax.x));
    return (_mm_movemask_ps(_mm_and_ps(lo, hi)) & 7) == 7;
#else
    return (amin.x <= bmax.x) & (bmin.x <= amax.x) & (amin.y <= bmax.y) & (bmin.y <= amax.y) & (amin.z <= bmax.z) &
           (bmin.z <= amax.z);
#endif
}

struct BoxTreeIterator {
    const BoxNode* nodes;
    Float4 min, max;
    int32_t stack[kBoxTreeIteratorDepth];
    int32_t depth;

    BoxTreeIterator(const BoxTree& tree, Float4 query_min, Float4 query_max);
    // The next leaf whose box overlaps the query box, or -1. Child2's subtree is searched first.
    int32_t next();
};

inline BoxTreeIterator::BoxTreeIterator(const BoxTree& tree, Float4 query_min, Float4 query_max)
    : nodes(tree.nodes()), min(query_min), max(query_max), depth(0) {
    if (tree.root != -1 && box_overlap(nodes[tree.root].min, nodes[tree.root].max, min, max)) stack[depth++] = tree.root;
}

// Every node on the stack overlaps the query box: children are tested before they are pushed,
// child1 below child2, so the leaves come in the order of a walk that replaces each internal node
// by child1 and pushes child2.
inline int32_t BoxTreeIterator::next() {
    const Float4 qmin = min, qmax = max;
    int32_t d = depth;
    while (d > 0) {
        const int32_t top = stack[--d];
        const BoxNode& node = nodes[top];
        if (node.is_leaf()) {
            depth = d;
            return top;
        }
        if (d + 2 > kBoxTreeIteratorDepth) break;  // deeper than any tree of the pool can be
        const int32_t c1 = node.child1, c2 = node.child2;
        if (box_overlap(nodes[c1].min, nodes[c1].max, qmin, qmax)) stack[d++] = c1;
        if (box_overlap(nodes[c2].min, nodes[c2].max, qmin, qmax)) stack[d++] = c2;
    }
    depth = 0;
    return -1;
}

struct alignas(16) ContactCandidate {
    Float4 point;   // contact point
    Float4 normal;  // from B towards A
    Float4 centre;  // A's centre at the contact
    float value;    // time of impact along the query's motion, 0 to 1
};
static_assert(sizeof(ContactCandidate) == 64);

struct ContactCandidateList {
    int32_t count = 0;
    ContactCandidate items[kContactCandidateLimit];
    // False when the list is full.
    bool add(const ContactCandidate& c);
};

struct ContactReport {
    Float4 point, normal, centre;
    float value;
    const void* owner;  // the query object, or the body of a swept query
    CollisionObject* first;
    CollisionObject* second;
    int64_t ticks;
    void* links[2];
};

// Collects the earliest contacts of a query.
class ContactSink {
public:
    static constexpr int32_t kCapacity = 64;
    static constexpr float kEmptyLimit = 3.0e38f;

    virtual ~ContactSink() = default;
    // Records a report (dropped when the sink is full).
    virtual void add(const ContactReport& report, float tolerance);
    // The earliest contact value held, or a sentinel that rejects nothing while the sink is empty.
    float limit() const { return count > 0 ? earliest : kEmptyLimit; }

    int32_t count = 0;
    float earliest = kEmptyLimit;
    ContactReport reports[kCapacity];
};

// A pair routine: A, T1 A.local, T2 A.local, B, B.local, the arena, the candidates to append.
using CollisionPairRoutine = void (*)(CollisionObject* a, const Mat4& a1, const Mat4& a2, CollisionObject* b,
                                      const Mat4& bm, ArenaScope* arena, ContactCandidateList* out);
// Indexed by A's shape type times 5 plus B's; null entries produce nothing.
extern CollisionPairRoutine g_collision_pair_routines[kCollisionShapeTypeCount * kCollisionShapeTypeCount];

// One colour per layer for the debug drawing, and the drawing context (none by default).
extern Float4 g_collision_layer_colours[kCollisionLayerCount];
extern DebugDrawContext* g_debug_draw_context;

// A counted list of objects; null entries are skipped.
struct CollisionObjectList {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    CollisionObject* objects[kCapacity] = {};
};

struct CollisionBody {
    CollisionObject* object;
};

class CollisionWorld {
public:
    CollisionWorld();
    ~CollisionWorld() { destroy(); }
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;
    void destroy();

    // Refused (false) for an object already in a world, an object whose layer is out of range and
    // an addition that would exhaust the node pool.
    bool add_object(CollisionObject* object);
    // Refused (false) for an object whose leaf lies outside this world's node block.
    bool remove_object(CollisionObject* object);
    // True when every non-null entry was taken.
    bool add_objects(const CollisionObjectList& list);
    bool remove_objects(const CollisionObjectList& list);
    // Moves an object's leaf after its local matrix changed.
    void update_object(CollisionObject* object);

    void collide_pairs(CollisionObject* a, Float4 query_min, Float4 query_max, const void* unused, const Mat4& t1,
                       const Mat4& t2, ArenaScope* arena, ContactSink* sink);
    void collide_swept(const CollisionBody& body, const Mat4& t1, const Mat4& t2, int64_t base_tick, float step,
                       ArenaScope* arena, ContactSink* sink);
    void draw(float value);

    const BoxTree& tree(int32_t layer) const { return *layers[layer]; }

    CollisionObject* objects = nullptr;
    NodePool pool;
    BoxTree* layers[kCollisionLayerCount];
    int32_t layer_count = 0;

private:
    struct QueryReport {
        const void* owner;
        double tick_scale;
        int64_t base_tick;
        float tolerance;
    };
    // The query object's two world matrices, formed when the first pair needs them.
    struct QueryMatrices {
        const Mat4& t1;
        const Mat4& t2;
        const Mat4& local;
        Mat4 m1, m2;
        bool formed = false;
        void form() {
            if (formed) return;
            mat4_mul(m1, t1, local);
            mat4_mul(m2, t2, local);
            formed = true;
        }
    };
    void run_query(CollisionObject* a, Float4 qmin, Float4 qmax, QueryMatrices& m, ArenaScope* arena,
                   ContactSink* sink, const QueryReport& how);
};

// Two unit tangents of a unit normal.
void plane_space(const Float4& n, Float4* t1, Float4* t2);

struct FrictionBody {
    Float4 contact;           // contact point on the body
    Float4 centre;            // centre of mass
    Float4 inverse_inertia[3];  // rows
    bool is_static;
    float inverse_mass;
    float friction;
};
// The friction impulses of a contact; outputs for A and B (zero for static bodies).
void contact_friction_impulse(const Float4& n, const FrictionBody& a, const FrictionBody& b, float normal_impulse,
                              const Float4& relative_velocity, Float4* impulse_a, Float4* impulse_b);
