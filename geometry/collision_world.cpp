// The collision world: node pool, per-layer box trees, queries, pair routines and friction.
#include "geometry/collision_world.h"

#include <cstring>
#include <new>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/engine_services.h"

namespace {

// Shared cut-off below which squared travel, lengths, box travel per axis, friction limits and
// effective inverse masses count as zero, mostly to avoid dividing by them.
constexpr float kTiny = 1e-6f;
// plane_space picks its first tangent in the y-z plane above this |n.z|.
constexpr float kPlaneSpaceThreshold = 0.7071067811865476f;
constexpr const char* kNodePoolName = "collision world nodes";

// Applies the 3x3 part and then adds the fourth column as translation. p.w is ignored and the
// result's w is 0, so passing the zero point yields the matrix's position.
Float4 transform_point(const Mat4& m, Float4 p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3], 0.0f};
}
// The comparisons are inclusive, so a box that exactly fills its parent still counts as held and
// causes no refit.
bool box_contains(const BoxNode& outer, const Float4& min, const Float4& max) {
    return min.x >= outer.min.x && min.y >= outer.min.y && min.z >= outer.min.z && max.x <= outer.max.x &&
           max.y <= outer.max.y && max.z <= outer.max.z;
}
// Sum of the axis distances between doubled centres. Both sides leave out the halving, which does
// not alter which of two children is nearer; callers must therefore pass min + max and not the
// true centre.
float centre_distance(const BoxNode& n, Float4 doubled_centre) {
    return std::fabs(n.min.x + n.max.x - doubled_centre.x) + std::fabs(n.min.y + n.max.y - doubled_centre.y) +
           std::fabs(n.min.z + n.max.z - doubled_centre.z);
}
void set_union(BoxNode& out, const BoxNode& a, const BoxNode& b) {
    out.min = min4(a.min, b.min);
    out.max = max4(a.max, b.max);
}

}  // namespace

// link points at whichever pointer leads to this object, either the list head or the previous
// object's next. That lets an object leave its list without a search or a reference to the world.
// Clearing both fields makes a second call harmless.
void CollisionObject::unlink() {
    if (link) *link = next;
    if (next) next->link = link;
    next = nullptr;
    link = nullptr;
}

// Only the position is taken from the matrix; the radius is used as it is, so scale in the matrix
// does not widen the box.
void CollisionSphere::world_bounds(const Mat4& m, Float4* min, Float4* max) const {
    const Float4 c = transform_point(m, {0, 0, 0, 0});
    const Float4 r{radius, radius, radius, 0};
    *min = c - r;
    *max = c + r;
}

void CollisionBox::world_bounds(const Mat4& m, Float4* min, Float4* max) const {
    const Float4 c = transform_point(m, {0, 0, 0, 0});
    const float h[3] = {half.x, half.y, half.z};
    // Each world half-extent sums the absolute matrix row times the local half sizes. A box with
    // halves (2, 1, 1) turned 45 degrees about z gets about 0.707 * 2 + 0.707 * 1 = 2.12 in x and
    // y, and 1 in z.
    float e[3];
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m.m[r][0]) * h[0] + std::fabs(m.m[r][1]) * h[1] + std::fabs(m.m[r][2]) * h[2];
    *min = {c.x - e[0], c.y - e[1], c.z - e[2], 0};
    *max = {c.x + e[0], c.y + e[1], c.z + e[2], 0};
}

// ---------------------------------------------------------------------------------------------
// Node pool and trees.

void NodePool::init(int32_t n, const char* debug_name) {
    capacity = n;
    node_size = static_cast<int32_t>(sizeof(BoxNode));
    flag = 1;
    used = high_water = 0;
    block = static_cast<BoxNode*>(engine_heap().allocate(sizeof(BoxNode) * static_cast<size_t>(n), 16));
    // Capacity and free_head are set to an empty pool before throwing, so take() on it would
    // answer -1.
    if (!block) {
        capacity = 0;
        free_head = -1;
        throw std::bad_alloc();
    }
    // Free nodes form a list through their own first four bytes, which hold the index of the next
    // free node. With n = 3 the chain is 0, 1, 2, then -1 for the end.
    for (int32_t i = 0; i < n; ++i) {
        std::memset(&block[i], 0, sizeof(BoxNode));
        *reinterpret_cast<int32_t*>(&block[i]) = i + 1 < n ? i + 1 : -1;
    }
    free_head = n > 0 ? 0 : -1;
    // Cut at a character boundary of the UTF-8 text.
    size_t len = std::strlen(debug_name);
    if (len > sizeof(name) - 1) {
        // Cutting may only land where a character starts: bytes of the form 10xxxxxx continue one,
        // so len steps back over them. If a three-byte character straddles the limit, all of it is
        // dropped.
        len = sizeof(name) - 1;
        while (len > 0 && (static_cast<unsigned char>(debug_name[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(name, debug_name, len);
    name[len] = 0;
}

// The block pointer is cleared after freeing, so a second release frees nothing. Trees attached to
// the pool must not be used afterwards.
void NodePool::release() {
    if (block) engine_heap().free(block);
    block = nullptr;
    capacity = 0;
    free_head = -1;
}

// Pops the head of the free list, or answers -1 when none is left. The node is not cleared: its
// first bytes still hold the old link, so the caller must fill it in.
int32_t NodePool::take() {
    if (free_head < 0) return -1;
    const int32_t i = free_head;
    free_head = *reinterpret_cast<const int32_t*>(&block[i]);
    if (++used > high_water) high_water = used;
    return i;
}

// The node is cleared before the link is written, since the reverse order would wipe the link.
// Giving back the same index twice would make the free list point at itself.
void NodePool::give(int32_t index) {
    std::memset(&block[index], 0, sizeof(BoxNode));
    *reinterpret_cast<int32_t*>(&block[index]) = free_head;
    free_head = index;
    --used;
}

void BoxTree::attach(NodePool* p) {
    pool = p;
    // The block is stored as a byte distance from the tree's own address, so the pool must be
    // initialised before attaching, and the distance goes stale if the tree or the block moves
    // alone.
    block_link = p->block ? reinterpret_cast<intptr_t>(p->block) - reinterpret_cast<intptr_t>(this) : 0;
    root = -1;
    owns_pool = 0;
}

// Walks down from start to the leaf whose centre is nearest at each fork, then puts a new branch
// node in that leaf's place with the two leaves as its children. A tree of k leaves thus uses 2k -
// 1 nodes. start is ignored when the tree is empty and must otherwise be a node of this tree.
void BoxTree::insert_leaf(int32_t start, int32_t leaf) {
    BoxNode* n = nodes();
    BoxNode& l = n[leaf];
    if (root == -1) {
        root = leaf;
        l.parent = -1;
        l.child2 = -1;
        return;
    }
    const Float4 c = l.min + l.max;
    int32_t s = start;
    while (!n[s].is_leaf()) {
        const float d1 = centre_distance(n[n[s].child1], c);
        const float d2 = centre_distance(n[n[s].child2], c);
        // On equal distances the walk goes to child2.
        s = d2 > d1 ? n[s].child1 : n[s].child2;
    }
    const int32_t p = n[s].parent;
    const int32_t fresh = pool->take();
    // add_object checks for free nodes beforehand and update_leaf has just freed one, so this ends
    // the program only if a caller skips such a check.
    if (fresh < 0) fatal_error("collision world: the node pool is exhausted");
    BoxNode& nn = n[fresh];
    nn.parent = p;
    set_union(nn, l, n[s]);
    nn.object = nullptr;
    if (p != -1) {
        if (n[p].child1 == s) n[p].child1 = fresh;
        else n[p].child2 = fresh;
    } else {
        root = fresh;
    }
    nn.child1 = s;
    nn.child2 = leaf;
    n[s].parent = fresh;
    l.parent = fresh;
    // Refit upward until an ancestor already holds the box below it.
    int32_t child = fresh;
    for (int32_t a = p; a != -1; child = a, a = n[a].parent) {
        // If this ancestor already holds the box, the ones above it do too, so the climb can stop.
        if (box_contains(n[a], n[child].min, n[child].max)) break;
        set_union(n[a], n[n[a].child1], n[n[a].child2]);
    }
}

// Takes the leaf out by moving its sibling into the parent's place. Only the parent goes back to
// the pool; the leaf's own node stays taken, so that update_leaf can insert it again and
// remove_object can free it.
void BoxTree::remove_leaf(int32_t leaf) {
    BoxNode* n = nodes();
    if (leaf == root) {
        root = -1;
        return;
    }
    const int32_t p = n[leaf].parent;
    const int32_t s = n[p].child1 == leaf ? n[p].child2 : n[p].child1;
    const int32_t g = n[p].parent;
    if (g == -1) {
        root = s;
        n[s].parent = -1;
    } else {
        if (n[g].child1 == p) n[g].child1 = s;
        else n[g].child2 = s;
        n[s].parent = g;
    }
    pool->give(p);
    for (int32_t a = g; a != -1; a = n[a].parent) {
        const Float4 old_centre = n[a].min + n[a].max;
        set_union(n[a], n[n[a].child1], n[n[a].child2]);
        const Float4 moved = old_centre - (n[a].min + n[a].max);
        // Stops once the doubled centre has hardly moved. Ancestors not refitted are at worst
        // larger than needed: removal only shrinks the contents, so they still hold their
        // children.
        if (std::fabs(moved.x) + std::fabs(moved.y) + std::fabs(moved.z) < kBoxRefitThreshold) break;
    }
}

// Expects the leaf's new box to be written already. While the parent still holds that box nothing
// changes; otherwise the leaf is moved, starting from the nearest ancestor that holds it. Removal
// frees one node and insertion takes one, so a move cannot run out of nodes.
void BoxTree::update_leaf(int32_t leaf) {
    BoxNode* n = nodes();
    // A lone leaf has no ancestor whose box could be out of date.
    if (leaf == root) return;
    const int32_t parent = n[leaf].parent;
    int32_t a = parent;
    while (a != -1 && !box_contains(n[a], n[leaf].min, n[leaf].max)) a = n[a].parent;
    if (a == parent) return;
    remove_leaf(leaf);
    // The ancestor that holds the box survives the removal (only the old parent is freed).
    insert_leaf(a != -1 ? a : root, leaf);
}


// ---------------------------------------------------------------------------------------------
// Candidates, sink and pair routines.

bool ContactCandidateList::add(const ContactCandidate& c) {
    if (count >= kContactCandidateLimit) return false;
    items[count++] = c;
    return true;
}

// Reports stay in order of arrival, not of time; earliest follows the smallest value among those
// stored.
void ContactSink::add(const ContactReport& report, float) {
    if (count >= kCapacity) return;
    reports[count++] = report;
    if (report.value < earliest) earliest = report.value;
}

namespace {

// Two spheres: A's centre moves from its place under a1 to its place under a2; the earliest time
// in [0, 1] at which the spheres touch.
void sphere_sphere(CollisionObject* a, const Mat4& a1, const Mat4& a2, CollisionObject* b, const Mat4& bm,
                   ArenaScope*, ContactCandidateList* out) {
    const float ra = static_cast<CollisionSphere*>(a)->radius;
    const float rb = static_cast<CollisionSphere*>(b)->radius;
    const Float4 c0 = transform_point(a1, {0, 0, 0, 0});
    const Float4 d = transform_point(a2, {0, 0, 0, 0}) - c0;
    const Float4 cb = transform_point(bm, {0, 0, 0, 0});
    const Float4 m = c0 - cb;
    const float r = ra + rb;
    // cq is the squared centre distance less the squared sum of radii. Zero or below means the
    // spheres touch at the start, and the contact is reported at t = 0 whatever the motion.
    const float cq = dot3(m, m) - r * r;
    float t = 0.0f;
    if (cq > 0.0f) {
        const float aq = dot3(d, d);
        const float bq = 2.0f * dot3(m, d);
        const float disc = bq * bq - 4.0f * aq * cq;
        // No contact if A hardly moves, if it is not approaching (bq >= 0), or if its line passes
        // B without touching.
        if (aq < kTiny || bq >= 0.0f || disc < 0.0f) return;
        // The smaller root is the first touch. With radii 1 and 1, A going from x = -5 to 5 and B
        // at 0: cq = 21, aq = 100, bq = -100, disc = 1600, so t = (100 - 40) / 200 = 0.3 and A's
        // centre is at -2.
        t = (-bq - std::sqrt(disc)) / (2.0f * aq);
        if (t > 1.0f) return;
    }
    const Float4 centre = c0 + d * t;
    Float4 n = centre - cb;
    const float len = length3(n);
    // Coinciding centres give no direction, so +z is used to keep the normal at unit length.
    n = len > kTiny ? n * (1.0f / len) : Float4{0, 0, 1, 0};
    out->add({cb + n * rb, n, centre, t});
}

// Any other pair of solid shapes, by their boxes: A's box slides from its place under a1 to its
// place under a2 against B's box; the earliest time of touching, with the normal of the face
// first met.
void swept_boxes(CollisionObject* a, const Mat4& a1, const Mat4& a2, CollisionObject* b, const Mat4& bm,
                 ArenaScope*, ContactCandidateList* out) {
    Float4 amin, amax, a2min, a2max, bmin, bmax;
    a->world_bounds(a1, &amin, &amax);
    a->world_bounds(a2, &a2min, &a2max);
    b->world_bounds(bm, &bmin, &bmax);
    const Float4 half = (amax - amin) * 0.5f;
    const Float4 c0 = (amin + amax) * 0.5f;
    const Float4 d = (a2min + a2max) * 0.5f - c0;
    // Growing B's box by A's half sizes reduces the sweep to a point, A's centre, moving against
    // one larger box. A's size under a1 is used for the whole sweep.
    const float lo[3] = {bmin.x - half.x, bmin.y - half.y, bmin.z - half.z};
    const float hi[3] = {bmax.x + half.x, bmax.y + half.y, bmax.z + half.z};
    const float p[3] = {c0.x, c0.y, c0.z};
    const float v[3] = {d.x, d.y, d.z};
    float t_enter = 0.0f, t_exit = 1.0f;
    int axis = -1;
    float sign = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // With no travel along this axis there is nothing to divide by: the centre is either
        // within the slab throughout or never.
        if (std::fabs(v[k]) < kTiny) {
            if (p[k] < lo[k] || p[k] > hi[k]) return;
            continue;
        }
        // Times at which the centre crosses the two planes. With p = 0, v = 10, lo = 3 and hi = 7
        // they are 0.3 and 0.7; moving the other way swaps them, and the high face is met first.
        float t0 = (lo[k] - p[k]) / v[k], t1 = (hi[k] - p[k]) / v[k];
        float s = -1.0f;  // entering through the low face: the normal points down the axis
        if (t0 > t1) {
            const float tmp = t0;
            t0 = t1;
            t1 = tmp;
            s = 1.0f;
        }
        if (t0 > t_enter) {
            t_enter = t0;
            axis = k;
            sign = s;
        }
        if (t1 < t_exit) t_exit = t1;
        // The centre must be inside all three slabs at once, so an entry later than the earliest
        // exit means a miss. This also rejects boxes already passed, whose exit time is negative.
        if (t_enter > t_exit) return;
    }
    Float4 n{0, 0, 0, 0};
    // axis is still -1 when no slab was entered after t = 0, which means the centre began inside
    // the grown box or on its edge.
    if (axis == -1) {
        // Overlapping at the start: the axis of least penetration.
        float best = 3.0e38f;
        for (int k = 0; k < 3; ++k) {
            const float down = p[k] - lo[k], up = hi[k] - p[k];
            if (down < best) best = down, axis = k, sign = -1.0f;
            if (up < best) best = up, axis = k, sign = 1.0f;
        }
    }
    (&n.x)[axis] = sign;
    const Float4 centre = c0 + d * t_enter;
    Float4 point = centre - Float4{n.x * half.x, n.y * half.y, n.z * half.z, 0};
    out->add({point, n, centre, t_enter});
}

struct RoutineTable {
    CollisionPairRoutine entries[kCollisionShapeTypeCount * kCollisionShapeTypeCount];
};
// Two spheres get the exact test and other solid pairs the box sweep. Entries with a trigger on
// either side stay null, and run_query skips a pair whose routine is null.
constexpr RoutineTable make_routines() {
    RoutineTable t{};
    for (int a = 0; a < kCollisionTrigger; ++a)
        for (int b = 0; b < kCollisionTrigger; ++b)
            t.entries[a * kCollisionShapeTypeCount + b] =
                (a == kCollisionSphere && b == kCollisionSphere) ? sphere_sphere : swept_boxes;
    return t;
}

}  // namespace

CollisionPairRoutine g_collision_pair_routines[kCollisionShapeTypeCount * kCollisionShapeTypeCount] = {};
namespace {
// Fills the table during static initialisation, so a query run from another file's static
// initialiser could still find it empty.
struct InstallRoutines {
    InstallRoutines() {
        constexpr RoutineTable t = make_routines();
        for (int i = 0; i < kCollisionShapeTypeCount * kCollisionShapeTypeCount; ++i) g_collision_pair_routines[i] = t.entries[i];
    }
} s_install_routines;
}  // namespace

Float4 g_collision_layer_colours[kCollisionLayerCount] = {
    {1, 0, 0, 1},   {0, 1, 0, 1},   {0, 0, 1, 1},   {1, 1, 0, 1},   {1, 0, 1, 1},   {0, 1, 1, 1},
    {1, .5f, 0, 1}, {.5f, 1, 0, 1}, {0, 1, .5f, 1}, {0, .5f, 1, 1}, {.5f, 0, 1, 1}, {1, 0, .5f, 1},
    {.5f, .5f, .5f, 1}, {1, 1, 1, 1}, {.5f, 0, 0, 1}, {0, .5f, 0, 1}, {0, 0, .5f, 1}, {.5f, .5f, 0, 1},
    {.5f, 0, .5f, 1}, {0, .5f, .5f, 1}, {1, .75f, .5f, 1}, {.75f, .5f, 1, 1}};
DebugDrawContext* g_debug_draw_context = nullptr;

// ---------------------------------------------------------------------------------------------
// The world.

CollisionWorld::CollisionWorld() {
    // The pool comes first because attach records where its block lies. All layers share this one
    // pool.
    pool.init(kCollisionNodeCapacity, kNodePoolName);
    for (int32_t i = 0; i < kCollisionLayerCount; ++i) {
        void* block = engine_heap().allocate(sizeof(BoxTree), 16);
        if (!block) {
            // A world that cannot be made gives back what it took: the destructor does not run.
            while (i-- > 0) engine_heap().free(layers[i]);
            pool.release();
            throw std::bad_alloc();
        }
        layers[i] = new (block) BoxTree{};
        layers[i]->attach(&pool);
    }
    layer_count = kCollisionLayerCount;
}

void CollisionWorld::destroy() {
    // A zero layer_count marks a world already destroyed, which makes a repeated call do nothing.
    if (layer_count == 0) return;
    // Objects go before the trees and the pool, because remove_object needs both. Each pass takes
    // the head off the list, by removal or by unlink, so the loop ends.
    while (objects) {
        CollisionObject* o = objects;
        if (!remove_object(o)) o->unlink();  // never loop on an object this world cannot take back
    }
    for (int32_t i = layer_count - 1; i >= 0; --i) {
        if (layers[i]->owns_pool) layers[i]->pool->release();
        engine_heap().free(layers[i]);
        layers[i] = nullptr;
    }
    layer_count = 0;
    pool.release();
}

// Makes all its checks before changing anything, so a refusal leaves object and world as they
// were. It refuses null, an object already in a world and a layer out of range.
bool CollisionWorld::add_object(CollisionObject* object) {
    if (!object || object->in_world || object->leaf) return false;
    if (object->layer < 0 || object->layer >= layer_count) return false;
    BoxTree& tree = *layers[object->layer];
    // An empty tree needs only the leaf; any other also needs a branch node above it.
    if (pool.free_count() < (tree.root == -1 ? 1 : 2)) return false;

    if (object->references == 0) object->on_first_reference();
    ++object->references;
    object->in_world = 1;

    const int32_t leaf = pool.take();
    BoxNode& node = pool.block[leaf];
    std::memset(&node, 0, sizeof(node));
    node.child1 = node.child2 = -1;
    node.object = object;
    object->leaf = &node;
    // The box must be ready before insertion, which steers by its centre and merges it into the
    // boxes above.
    object->world_bounds(object->local, &node.min, &node.max);
    tree.insert_leaf(tree.root, leaf);

    object->unlink();
    object->next = objects;
    if (objects) objects->link = &object->next;
    object->link = &objects;
    objects = object;
    return true;
}

bool CollisionWorld::remove_object(CollisionObject* object) {
    if (!object) return false;
    // A leaf from another pool means the object belongs to another world, and it is left
    // untouched.
    if (object->leaf && !pool.owns(object->leaf)) return false;
    object->unlink();
    object->in_world = 0;
    if (!object->leaf) return true;
    const int32_t leaf = static_cast<int32_t>(object->leaf - pool.block);
    // object->layer must still be the layer it was added under, as it selects the tree to take the
    // leaf from.
    layers[object->layer]->remove_leaf(leaf);
    pool.give(leaf);
    object->leaf = nullptr;
    // Gives back the reference taken in add_object. This comes last because destroy may end the
    // object's life, and nothing here may touch it afterwards.
    if (object->references > 0 && --object->references == 0 && object->release_last()) object->destroy();
    return true;
}

// The call stands to the left of && so that it runs even after an earlier refusal. False therefore
// means at least one object was refused, while the others were still added.
bool CollisionWorld::add_objects(const CollisionObjectList& list) {
    bool all = true;
    for (int32_t i = 0; i < list.count && i < CollisionObjectList::kCapacity; ++i)
        if (list.objects[i]) all = add_object(list.objects[i]) && all;
    return all;
}

bool CollisionWorld::remove_objects(const CollisionObjectList& list) {
    bool all = true;
    for (int32_t i = 0; i < list.count && i < CollisionObjectList::kCapacity; ++i)
        if (list.objects[i]) all = remove_object(list.objects[i]) && all;
    return all;
}

// Call after changing the object's local matrix or shape: it rewrites the leaf's box in place,
// then lets the tree move the leaf if needed. Objects outside this world are ignored.
void CollisionWorld::update_object(CollisionObject* object) {
    if (!object->leaf || !pool.owns(object->leaf)) return;
    object->world_bounds(object->local, &object->leaf->min, &object->leaf->max);
    layers[object->layer]->update_leaf(static_cast<int32_t>(object->leaf - pool.block));
}

// Shared by both collide functions: walks the trees of the layers A asks for, runs the routine for
// each pair of shapes and turns the candidates into reports for the sink.
void CollisionWorld::run_query(CollisionObject* a, Float4 qmin, Float4 qmax, QueryMatrices& m,
                               ArenaScope* arena, ContactSink* sink, const QueryReport& how) {
    const bool typed = a->shape_type >= 0 && a->shape_type < kCollisionShapeTypeCount;
    // The wanted layers in increasing order, through their mask bits.
    const uint32_t all_layers = layer_count >= 32 ? ~0u : (1u << layer_count) - 1u;
    // Clearing the lowest set bit each round visits only the wanted layers. With three layers and
    // a mask of binary 1101, the wanted bits are 101: layers 0, then 2.
    for (uint32_t wanted_layers = a->layer_mask & all_layers; wanted_layers; wanted_layers &= wanted_layers - 1) {
        const int32_t i = __builtin_ctz(wanted_layers);
        if (layers[i]->root == -1) continue;
        BoxTreeIterator it(*layers[i], qmin, qmax);
        for (int32_t leaf = it.next(); leaf != -1; leaf = it.next()) {
            CollisionObject* b = pool.block[leaf].object;
            const bool wanted = (b->layer_mask & (1u << (a->layer & 31))) || (a->layer_mask & (1u << (b->layer & 31)));
            if (!wanted) continue;
            // The scratch memory starts afresh for each pair, so a routine must not leave pointers
            // into it in its candidates.
            if (arena) arena->reset();
            ContactCandidateList candidates;
            const bool b_typed = b->shape_type >= 0 && b->shape_type < kCollisionShapeTypeCount;
            CollisionPairRoutine routine =
                typed && b_typed ? g_collision_pair_routines[a->shape_type * kCollisionShapeTypeCount + b->shape_type]
                                 : nullptr;
            if (!routine) continue;
            m.form();
            routine(a, m.m1, m.m2, b, b->local, arena, &candidates);
            for (int32_t k = 0; k < candidates.count; ++k) {
                const ContactCandidate& c = candidates.items[k];
                if (c.value > sink->limit()) continue;
                ContactReport r{};
                r.point = c.point;
                r.normal = c.normal;
                r.centre = c.centre;
                r.value = c.value;
                r.owner = how.owner;
                r.first = a;
                r.second = b;
                // Truncates to whole ticks after scaling in double. With base 1000, scale 400 and
                // value 0.25 the report is stamped 1100.
                r.ticks = how.base_tick + static_cast<int64_t>(static_cast<double>(c.value) * how.tick_scale);
                sink->add(r, how.tolerance);
            }
        }
    }
}

// Uses the caller's query box as given and stamps ticks from 0, with A itself as the owner of the
// reports.
void CollisionWorld::collide_pairs(CollisionObject* a, Float4 query_min, Float4 query_max, const void*,
                                   const Mat4& t1, const Mat4& t2, ArenaScope* arena, ContactSink* sink) {
    QueryMatrices m{t1, t2, a->local};
    run_query(a, query_min, query_max, m, arena, sink, {a, kContactTicksPerUnit, 0, kPairContactTolerance});
}

void CollisionWorld::collide_swept(const CollisionBody& body, const Mat4& t1, const Mat4& t2, int64_t base_tick,
                                   float step, ArenaScope* arena, ContactSink* sink) {
    CollisionObject* a = body.object;
    QueryMatrices m{t1, t2, a->local};
    // form must run before the boxes are taken, since they are measured under m1 and m2.
    m.form();
    Float4 min1, max1, min2, max2;
    a->world_bounds(m.m1, &min1, &max1);
    a->world_bounds(m.m2, &min2, &max2);
    const Float4 margin{kSweptQueryMargin, kSweptQueryMargin, kSweptQueryMargin, 0};
    // One box around both end positions also covers the straight path between them, so a body
    // cannot slip past something midway.
    const Float4 qmin = min4(min1, min2) - margin;
    const Float4 qmax = max4(max1, max2) + margin;
    run_query(a, qmin, qmax, m, arena, sink,
              {&body, static_cast<double>(step) * kContactTicksPerUnit, base_tick, kSweptContactTolerance});
}

void CollisionWorld::draw(float value) {
    // Nothing in the engine makes a debug-draw context yet: say so once instead of drawing into none.
    if (!g_debug_draw_context) {
        engine_report_missing_operation("debug-draw context", "CollisionWorld:draw");
        return;
    }
    for (CollisionObject* o = objects; o; o = o->next)
        o->debug_draw(g_debug_draw_context, o->local, g_collision_layer_colours[o->layer % kCollisionLayerCount], value);
}

// ---------------------------------------------------------------------------------------------

void plane_space(const Float4& n, Float4* t1, Float4* t2) {
    // Building the tangent from the larger part of a unit normal keeps the divisor at about 0.707
    // or more. For n = (0,0,1), t1 = (0,-1,0) and t2 = (1,0,0).
    if (std::fabs(n.z) > kPlaneSpaceThreshold) {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        *t1 = {0, -n.z * k, n.y * k, 0};
    } else {
        const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
        *t1 = {-n.y * k, n.x * k, 0, 0};
    }
    *t2 = cross3(n, *t1);
}

namespace {
// How much the contact point's speed along t changes per unit of impulse along t: the spin part
// through the inverse inertia plus the inverse mass. t must be of unit length. A static body adds
// 0.
float tangent_mass(const FrictionBody& body, const Float4& t) {
    if (body.is_static) return 0.0f;
    const Float4 r = body.contact - body.centre;
    const Float4 rt = cross3(r, t);
    const Float4 w{dot3(body.inverse_inertia[0], rt), dot3(body.inverse_inertia[1], rt),
                   dot3(body.inverse_inertia[2], rt), 0};
    return dot3(t, cross3(w, r)) + body.inverse_mass;
}
}  // namespace

// Gives the impulses that oppose sliding at the contact. v is A's velocity relative to B, so the
// result goes to A and its opposite to B; a static body's impulse stays zero.
void contact_friction_impulse(const Float4& n, const FrictionBody& a, const FrictionBody& b, float normal_impulse,
                              const Float4& v, Float4* impulse_a, Float4* impulse_b) {
    *impulse_a = *impulse_b = {0, 0, 0, 0};
    // With frictions 0.5 and 0.8 and a normal impulse of 10, the limit is 4.
    const float limit = a.friction * b.friction * normal_impulse;
    if (limit < kTiny) return;
    Float4 t[2];
    plane_space(n, &t[0], &t[1]);
    Float4 total{0, 0, 0, 0};
    for (const Float4& tk : t) {
        const float k = tangent_mass(a, tk) + tangent_mass(b, tk);
        // Two static bodies give k = 0 and would otherwise divide by zero.
        if (k < kTiny) continue;
        // The impulse that would stop the sliding along tk, then held to the limit for this
        // tangent alone. With speed 3, k = 0.5 and limit 4, j = -6 becomes -4.
        float j = -dot3(v, tk) / k;
        j = j < -limit ? -limit : (j > limit ? limit : j);
        total = total + tk * j;
    }
    if (!a.is_static) *impulse_a = total;
    if (!b.is_static) *impulse_b = Float4{0, 0, 0, 0} - total;
}
