// Delaunay triangulator (see delaunay_triangulator.h). One template over the real type holds the
// whole run; the two entries instantiate it for float and double.
//
// Triangles are records in a block store. A handle names one edge of one triangle: the record
// and an orientation o in 0..2, packed into one word (records are 8-byte aligned). For
// orientation o the edge runs from corner next(o) to corner prev(o), and corner o is the apex.
// Neighbour slot o holds the handle of the same edge seen from the triangle on its other side.
// The outside triangle is a sentinel that stands for "no triangle".
#include "geometry/delaunay_triangulator.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "geometry/exact_predicates.h"
#include "script/binding/heap.h"

namespace {

constexpr int32_t kInputVertex = 0;
constexpr int32_t kSegmentVertex = 1;
constexpr int32_t kFreeVertex = 2;
constexpr int32_t kDeadVertex = -32768;
constexpr int32_t kDroppedVertex = -32767;

// Thrown by the stages that find the mesh inconsistent, and where a block the run needs cannot be
// had; the entry catches it, frees the run and
// reports failure.
struct TriangulatorAbort {};

[[noreturn]] void triangulator_abort() { throw TriangulatorAbort{}; }

// A store of equal-sized items in large heap blocks. Freed items go on a stack and are reused
// last freed, first reused; blocks are released only when the store is torn down.
class BlockPool {
public:
    void init(size_t item_bytes, int32_t items_per_block, size_t alignment) {
        alignment_ = alignment < 8 ? 8 : alignment;
        item_bytes_ = (item_bytes + alignment_ - 1) / alignment_ * alignment_;
        per_block_ = items_per_block;
        first_ = allocate_block();
        restart();
    }
    void destroy() {
        while (first_) {
            void* next = *static_cast<void**>(first_);
            engine_heap().free(first_);
            first_ = next;
        }
    }
    void* alloc() {
        void* item;
        if (dead_) {
            item = dead_;
            dead_ = *static_cast<void**>(dead_);
        } else {
            if (left_in_block_ == 0) {
                void* next = *static_cast<void**>(current_);
                if (!next) {
                    next = allocate_block();
                    *static_cast<void**>(current_) = next;
                }
                current_ = next;
                next_item_ = items_of(current_);
                left_in_block_ = per_block_;
            }
            item = next_item_;
            next_item_ += item_bytes_;
            --left_in_block_;
            ++high_water_;
        }
        ++live_;
        std::memset(item, 0, item_bytes_);
        return item;
    }
    // The caller has already marked the item dead in its own fields; the first word becomes the
    // freed-stack link.
    void dealloc(void* item) {
        *static_cast<void**>(item) = dead_;
        dead_ = item;
        --live_;
    }
    // Forget freed items, so that new ones come from fresh space in creation order.
    void forget_freed() {
        // Freed items stay dead in place; the traversal skips them.
        dead_ = nullptr;
    }

    // Traversal in block order, item order, over every item ever taken from fresh space.
    void traversal_init() {
        trav_block_ = first_;
        trav_item_ = items_of(first_);
        trav_left_ = high_water_;
        trav_in_block_ = per_block_;
    }
    void* traverse() {
        if (trav_left_ == 0) return nullptr;
        if (trav_in_block_ == 0) {
            trav_block_ = *static_cast<void**>(trav_block_);
            trav_item_ = items_of(trav_block_);
            trav_in_block_ = per_block_;
        }
        void* item = trav_item_;
        trav_item_ += item_bytes_;
        --trav_in_block_;
        --trav_left_;
        return item;
    }
    // The item whose creation index is `index`, or null past the high-water count.
    void* item_at(int64_t index) const {
        if (index < 0 || index >= high_water_) return nullptr;
        void* block = first_;
        while (index >= per_block_) {
            block = *static_cast<void**>(block);
            index -= per_block_;
        }
        return items_of(block) + index * static_cast<int64_t>(item_bytes_);
    }

    int64_t live() const { return live_; }
    int64_t high_water() const { return high_water_; }
    int32_t per_block() const { return per_block_; }

private:
    void* allocate_block() {
        void* block = engine_heap().allocate(per_block_ * item_bytes_ + alignment_ + sizeof(void*), 16);
        if (!block) triangulator_abort();  // the chain is left as it was
        *static_cast<void**>(block) = nullptr;
        return block;
    }
    // Items start at the first aligned address strictly after the link word.
    char* items_of(void* block) const {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
        return reinterpret_cast<char*>((base + alignment_) & ~(alignment_ - 1));
    }
    void restart() {
        current_ = first_;
        next_item_ = items_of(first_);
        left_in_block_ = per_block_;
        dead_ = nullptr;
        live_ = high_water_ = 0;
    }

    void* first_ = nullptr;
    void* current_ = nullptr;
    char* next_item_ = nullptr;
    void* dead_ = nullptr;
    void* trav_block_ = nullptr;
    char* trav_item_ = nullptr;
    int64_t trav_left_ = 0;
    int32_t trav_in_block_ = 0;
    size_t alignment_ = 8;
    size_t item_bytes_ = 0;
    int32_t per_block_ = 0;
    int64_t live_ = 0;
    int64_t high_water_ = 0;
    int32_t left_in_block_ = 0;
};

template <typename Real>
struct Vertex {
    Real xy[2];
    int32_t marker;
    int32_t kind;
    int32_t number;   // output number, set when points are written or numbered
    int32_t pad;
    uintptr_t triangle;  // a handle whose origin is this point (segment insertion)
    Real* attributes() { return reinterpret_cast<Real*>(this + 1); }
};

struct ConstraintSegment;

template <typename Real>
struct Triangle {
    uintptr_t neighbour[3];
    Vertex<Real>* corner[3];
    uintptr_t segment[3];  // ConstraintSegment address | side; bit 1 of segment[0] is the infection mark
    Vertex<Real>* midpoint[3];
    double attribute;
    int32_t number;
    int32_t infected;
};

// Two links to the neighbouring pieces of one segment, its end points, the triangles on its two
// sides, and its boundary marker.
struct ConstraintSegment {
    uintptr_t link[2];
    void* end[2];
    uintptr_t triangle[2];
    int32_t marker;
    int32_t live;
};

constexpr int kNext[3] = {1, 2, 0};
constexpr int kPrev[3] = {2, 0, 1};

template <typename Real>
struct Handle {
    Triangle<Real>* t = nullptr;
    int o = 0;

    static Handle decode(uintptr_t w) {
        return Handle{reinterpret_cast<Triangle<Real>*>(w & ~uintptr_t(3)), static_cast<int>(w & 3)};
    }
    uintptr_t encode() const { return reinterpret_cast<uintptr_t>(t) | static_cast<uintptr_t>(o); }
    Vertex<Real>* org() const { return t->corner[kNext[o]]; }
    Vertex<Real>* dest() const { return t->corner[kPrev[o]]; }
    Vertex<Real>* apex() const { return t->corner[o]; }
    void set_org(Vertex<Real>* v) const { t->corner[kNext[o]] = v; }
    void set_dest(Vertex<Real>* v) const { t->corner[kPrev[o]] = v; }
    void set_apex(Vertex<Real>* v) const { t->corner[o] = v; }
    Handle sym() const { return decode(t->neighbour[o]); }
    Handle lnext() const { return Handle{t, kNext[o]}; }
    Handle lprev() const { return Handle{t, kPrev[o]}; }
    Handle onext() const { return lprev().sym(); }  // counterclockwise about the origin
    Handle oprev() const { return sym().lnext(); }  // clockwise about the origin
    bool operator==(const Handle& h) const { return t == h.t && o == h.o; }
    bool operator!=(const Handle& h) const { return !(*this == h); }
};

template <typename Real>
inline void bond(const Handle<Real>& a, const Handle<Real>& b) {
    a.t->neighbour[a.o] = b.encode();
    b.t->neighbour[b.o] = a.encode();
}

template <typename Real>
struct Triangulator {
    using V = Vertex<Real>;
    using T = Triangle<Real>;
    using H = Handle<Real>;

    TriangulatorOptions opt{};
    PredicateConstants<Real> k{};
    uint64_t seed = 1;

    BlockPool triangles, segments, vertices;
    bool triangles_ready = false, segments_ready = false, vertices_ready = false;
    T* outside = nullptr;
    ConstraintSegment* null_segment = nullptr;

    Real xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t input_points = 0;
    int32_t attribute_count = 0;
    int32_t dropped = 0;
    int32_t hull_edges = 0;
    int32_t edges = 0;
    int32_t triangle_attribute_count = 0;
    int32_t sample_count = 1;
    H recent;

    ~Triangulator() {
        if (triangles_ready) triangles.destroy();
        if (segments_ready) segments.destroy();
        if (vertices_ready) vertices.destroy();
        if (outside) engine_heap().free(outside);
        if (null_segment) engine_heap().free(null_segment);
    }

    // --- predicates -------------------------------------------------------------------------
    Real orient(const V* a, const V* b, const V* c) const { return orient2d(k, !opt.no_exact, a->xy, b->xy, c->xy); }
    Real in_circle(const V* a, const V* b, const V* c, const V* d) const {
        return incircle(k, !opt.no_exact, a->xy, b->xy, c->xy, d->xy);
    }

    // The pivot generator: a random index below n.
    uint64_t random_below(uint64_t n) {
        seed = (seed * 1366u + 150889u) % 714025u;
        return seed / (714025u / n + 1);
    }

    // --- stores -----------------------------------------------------------------------------
    void setup_vertices(int32_t count, int32_t attrs) {
        input_points = count;
        attribute_count = attrs;
        vertices.init(sizeof(V) + sizeof(Real) * static_cast<size_t>(attrs), 4092, 8);
        vertices_ready = true;
    }
    V* new_vertex() { return static_cast<V*>(vertices.alloc()); }
    V* vertex_at(int64_t index) { return static_cast<V*>(vertices.item_at(index)); }

    void setup_triangles() {
        triangles.init(sizeof(T), 4092, 8);
        triangles_ready = true;
        outside = static_cast<T*>(engine_heap().allocate(sizeof(T), 16));
        if (!outside) triangulator_abort();
        std::memset(outside, 0, sizeof(T));
        for (int i = 0; i < 3; ++i) outside->neighbour[i] = H{outside, 0}.encode();
        outside->number = -1;
        if (opt.use_segments) {
            segments.init(sizeof(ConstraintSegment), 508, 8);
            segments_ready = true;
            null_segment = static_cast<ConstraintSegment*>(engine_heap().allocate(sizeof(ConstraintSegment), 16));
            if (!null_segment) triangulator_abort();
            std::memset(null_segment, 0, sizeof(ConstraintSegment));
            null_segment->link[0] = null_segment->link[1] = reinterpret_cast<uintptr_t>(null_segment);
            null_segment->triangle[0] = null_segment->triangle[1] = H{outside, 0}.encode();
            for (int i = 0; i < 3; ++i) outside->segment[i] = reinterpret_cast<uintptr_t>(null_segment);
        }
    }

    H make_triangle() {
        T* t = static_cast<T*>(triangles.alloc());
        for (int i = 0; i < 3; ++i) {
            t->neighbour[i] = H{outside, 0}.encode();
            if (opt.use_segments) t->segment[i] = reinterpret_cast<uintptr_t>(null_segment);
        }
        return H{t, 0};
    }
    void free_triangle(T* t) {
        t->neighbour[1] = 0;
        t->corner[0] = nullptr;
        triangles.dealloc(t);
    }
    static bool dead(const T* t) { return t->neighbour[1] == 0; }

    // --- construction -----------------------------------------------------------------------
    // The sort works on copies of the coordinates beside each point pointer, so that its
    // compares read one array instead of following pointers into the point store.
    // Sort entries carry each coordinate as an unsigned key with the order of the (finite)
    // value, so the partitions compare integers; -0 is taken as +0, as the value compare does.
    struct SortEntry {
        uint64_t key[2];
        V* v;
    };
    static uint64_t ordered_key(Real value) {
        const double d = static_cast<double>(value) + 0.0;
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    }
    using Key128 = unsigned __int128;
    static Key128 key_on(const SortEntry& e, int axis) {
        return (Key128(e.key[axis]) << 64) | e.key[1 - axis];
    }
    static bool less_xy(const SortEntry& a, const SortEntry& b) { return key_on(a, 0) < key_on(b, 0); }
    static bool less_axis(const SortEntry& a, const SortEntry& b, int axis) { return key_on(a, axis) < key_on(b, axis); }

    void sort_xy(SortEntry* a, int64_t n) {
        for (;;) {
            if (n == 2) {
                if (less_xy(a[1], a[0])) std::swap(a[0], a[1]);
                return;
            }
            if (n < 2) return;
            const SortEntry pv = a[random_below(static_cast<uint64_t>(n))];
            int64_t left = -1, right = n;
            while (left < right) {
                do ++left; while (left <= right && less_xy(a[left], pv));
                do --right; while (left <= right && less_xy(pv, a[right]));
                if (left < right) std::swap(a[left], a[right]);
            }
            if (left > 1) sort_xy(a, left);
            if (right < n - 2) {
                a += right + 1;
                n = n - right - 1;
                continue;
            }
            return;
        }
    }

    // Puts the element of rank `median` by (axis, other coordinate) at that index, the
    // smaller ones before it and the larger after. Keys are distinct here (duplicates were
    // dropped), so the three groups, and with them the order the alternating cuts end in, do not
    // depend on how a partition arranges each group: the partition is a branch-free Lomuto pass
    // over a random pivot, which mispredicts far less than a two-sided scan.
    void median_split(SortEntry* a, int64_t n, int64_t median, int axis) {
        while (n > 2) {
            std::swap(a[random_below(static_cast<uint64_t>(n))], a[n - 1]);
            const Key128 pivot = key_on(a[n - 1], axis);
            int64_t lower = 0;
            for (int64_t j = 0; j < n - 1; ++j) {
                const SortEntry e = a[j];
                const bool below = key_on(e, axis) < pivot;
                a[j] = a[lower];
                a[lower] = e;
                lower += below;
            }
            std::swap(a[lower], a[n - 1]);
            if (median < lower) {
                n = lower;
            } else if (median > lower) {
                a += lower + 1;
                n -= lower + 1;
                median -= lower + 1;
            } else {
                return;
            }
        }
        if (n == 2 && less_axis(a[1], a[0], axis)) std::swap(a[0], a[1]);
    }

    void alternate_axes(SortEntry* a, int64_t n, int axis) {
        if (n <= 3) axis = 0;
        const int64_t divider = n / 2;
        median_split(a, n, divider, axis);
        if (n - divider >= 2) {
            if (divider >= 2) alternate_axes(a, divider, 1 - axis);
            alternate_axes(a + divider, n - divider, 1 - axis);
        }
    }

    void recurse(V** s, int64_t n, int axis, H& farleft, H& farright) {
        if (n == 2) {
            H a = make_triangle(), b = make_triangle();
            a.set_org(s[0]);
            a.set_dest(s[1]);
            b.set_org(s[1]);
            b.set_dest(s[0]);
            bond(a, b);
            a = a.lprev();
            b = b.lnext();
            bond(a, b);
            a = a.lprev();
            b = b.lnext();
            bond(a, b);
            farleft = b.lprev();
            farright = b;
            return;
        }
        if (n == 3) {
            H mid = make_triangle(), t1 = make_triangle(), t2 = make_triangle(), t3 = make_triangle();
            const Real area = orient(s[0], s[1], s[2]);
            if (area == 0) {
                // Two edges s0-s1 and s1-s2, each wrapped in two ghosts: A (s0 to s1) and C
                // (s1 to s2) on one side, B (s1 to s0) and D (s2 to s1) on the other.
                H& a = mid;
                H& b = t1;
                H& c = t2;
                H& d = t3;
                a.set_org(s[0]);
                a.set_dest(s[1]);
                b.set_org(s[1]);
                b.set_dest(s[0]);
                c.set_org(s[1]);
                c.set_dest(s[2]);
                d.set_org(s[2]);
                d.set_dest(s[1]);
                bond(a, b);
                bond(c, d);
                bond(a.lnext(), c.lprev());  // about s1 on the first side
                bond(d.lnext(), b.lprev());  // about s1 on the other side
                bond(a.lprev(), b.lnext());  // about s0
                bond(c.lnext(), d.lprev());  // about s2
                farleft = b.lnext();
                farright = d.lprev();
            } else {
                mid.set_org(s[0]);
                t1.set_dest(s[0]);
                t3.set_org(s[0]);
                V* second = area > 0 ? s[1] : s[2];
                V* third = area > 0 ? s[2] : s[1];
                mid.set_dest(second);
                t1.set_org(second);
                t2.set_dest(second);
                mid.set_apex(third);
                t2.set_org(third);
                t3.set_dest(third);
                bond(mid, t1);
                mid = mid.lnext();
                bond(mid, t2);
                mid = mid.lnext();
                bond(mid, t3);
                t1 = t1.lprev();
                t2 = t2.lnext();
                bond(t1, t2);
                t1 = t1.lprev();
                t3 = t3.lprev();
                bond(t1, t3);
                t2 = t2.lnext();
                t3 = t3.lprev();
                bond(t2, t3);
                farleft = t1;
                farright = area > 0 ? t2 : farleft.lnext();
            }
            return;
        }
        const int64_t divider = n / 2;
        H innerleft, innerright;
        recurse(s, divider, 1 - axis, farleft, innerleft);
        recurse(s + divider, n - divider, 1 - axis, innerright, farright);
        merge(farleft, innerleft, innerright, farright, axis);
    }

    void merge(H& farleft, H& innerleft, H& innerright, H& farright, int axis) {
        V* ildest = innerleft.dest();
        V* ilapex = innerleft.apex();
        V* irorg = innerright.org();
        V* irapex = innerright.apex();
        if (opt.alternating_cuts && axis == 1) {
            // Move the handles from the leftmost and rightmost points to the bottommost and
            // topmost ones, which are the ends of the tangents of a horizontal cut.
            V* flpt = farleft.org();
            V* flapex = farleft.apex();
            V* frpt = farright.dest();
            while (flapex->xy[1] < flpt->xy[1]) {
                farleft = farleft.lnext().sym();
                flpt = flapex;
                flapex = farleft.apex();
            }
            H check = innerleft.sym();
            V* cv = check.apex();
            while (cv->xy[1] > ildest->xy[1]) {
                innerleft = check.lnext();
                ilapex = ildest;
                ildest = cv;
                check = innerleft.sym();
                cv = check.apex();
            }
            while (irapex->xy[1] < irorg->xy[1]) {
                innerright = innerright.lnext().sym();
                irorg = irapex;
                irapex = innerright.apex();
            }
            check = farright.sym();
            cv = check.apex();
            while (cv->xy[1] > frpt->xy[1]) {
                farright = check.lnext();
                frpt = cv;
                check = farright.sym();
                cv = check.apex();
            }
        }
        // The lower common tangent.
        bool changed;
        do {
            changed = false;
            if (orient(ildest, ilapex, irorg) > 0) {
                innerleft = innerleft.lprev().sym();
                ildest = ilapex;
                ilapex = innerleft.apex();
                changed = true;
            }
            if (orient(irapex, irorg, ildest) > 0) {
                innerright = innerright.lnext().sym();
                irorg = irapex;
                irapex = innerright.apex();
                changed = true;
            }
        } while (changed);

        H leftcand = innerleft.sym();
        H rightcand = innerright.sym();
        H base = make_triangle();
        bond(base, innerleft);
        base = base.lnext();
        bond(base, innerright);
        base = base.lnext();
        base.set_org(irorg);
        base.set_dest(ildest);
        if (farleft.org() == ildest) farleft = base.lnext();
        if (farright.dest() == irorg) farright = base.lprev();

        V* lowerleft = ildest;
        V* lowerright = irorg;
        V* upperleft = leftcand.apex();
        V* upperright = rightcand.apex();
        for (;;) {
            const bool left_done = orient(upperleft, lowerleft, lowerright) <= 0;
            const bool right_done = orient(upperright, lowerleft, lowerright) <= 0;
            if (left_done && right_done) {
                H top = make_triangle();
                top.set_org(lowerleft);
                top.set_dest(lowerright);
                bond(top, base);
                top = top.lnext();
                bond(top, rightcand);
                top = top.lnext();
                bond(top, leftcand);
                if (opt.alternating_cuts && axis == 1) {
                    V* flpt = farleft.org();
                    V* frpt = farright.dest();
                    V* frapex = farright.apex();
                    H check = farleft.sym();
                    V* cv = check.apex();
                    while (cv->xy[0] < flpt->xy[0]) {
                        farleft = check.lprev();
                        flpt = cv;
                        check = farleft.sym();
                        cv = check.apex();
                    }
                    while (frapex->xy[0] > frpt->xy[0]) {
                        farright = farright.lprev().sym();
                        frpt = frapex;
                        frapex = farright.apex();
                    }
                }
                return;
            }
            if (!left_done) {
                H next = leftcand.lprev().sym();
                V* nextapex = next.apex();
                if (nextapex) {
                    bool bad = in_circle(lowerleft, lowerright, upperleft, nextapex) > 0;
                    while (bad) {
                        // Flip the left candidate's edge away: its far triangle is removed and
                        // its apex becomes the new candidate apex.
                        next = next.lnext();
                        H topcasing = next.sym();
                        next = next.lnext();
                        H sidecasing = next.sym();
                        bond(next, topcasing);
                        bond(leftcand, sidecasing);
                        leftcand = leftcand.lnext();
                        H outercasing = leftcand.sym();
                        next = next.lprev();
                        bond(next, outercasing);
                        leftcand.set_org(lowerleft);
                        leftcand.set_dest(nullptr);
                        leftcand.set_apex(nextapex);
                        next.set_org(nullptr);
                        next.set_dest(upperleft);
                        next.set_apex(nextapex);
                        upperleft = nextapex;
                        next = sidecasing;
                        nextapex = next.apex();
                        bad = nextapex && in_circle(lowerleft, lowerright, upperleft, nextapex) > 0;
                    }
                }
            }
            if (!right_done) {
                H next = rightcand.lnext().sym();
                V* nextapex = next.apex();
                if (nextapex) {
                    bool bad = in_circle(lowerleft, lowerright, upperright, nextapex) > 0;
                    while (bad) {
                        next = next.lprev();
                        H topcasing = next.sym();
                        next = next.lprev();
                        H sidecasing = next.sym();
                        bond(next, topcasing);
                        bond(rightcand, sidecasing);
                        rightcand = rightcand.lprev();
                        H outercasing = rightcand.sym();
                        next = next.lnext();
                        bond(next, outercasing);
                        rightcand.set_org(nullptr);
                        rightcand.set_dest(lowerright);
                        rightcand.set_apex(nextapex);
                        next.set_org(upperright);
                        next.set_dest(nullptr);
                        next.set_apex(nextapex);
                        upperright = nextapex;
                        next = sidecasing;
                        nextapex = next.apex();
                        bad = nextapex && in_circle(lowerleft, lowerright, upperright, nextapex) > 0;
                    }
                }
            }
            if (left_done || (!right_done && in_circle(upperleft, lowerleft, lowerright, upperright) > 0)) {
                bond(base, rightcand);
                base = rightcand.lprev();
                base.set_dest(lowerleft);
                lowerright = upperright;
                rightcand = base.sym();
                upperright = rightcand.apex();
            } else {
                bond(base, leftcand);
                base = leftcand.lnext();
                base.set_org(lowerright);
                lowerleft = upperleft;
                leftcand = base.sym();
                upperleft = leftcand.apex();
            }
        }
    }

    // Deletes the ring of ghosts around the hull; returns the number of hull edges.
    int32_t remove_ghosts(const H& start) {
        outside->neighbour[0] = start.lprev().sym().encode();
        H dissolve = start;
        int32_t count = 0;
        do {
            ++count;
            H ghost = dissolve.lnext();
            dissolve = dissolve.lprev().sym();
            if (!opt.segment_input && dissolve.t != outside) {
                V* o = dissolve.org();
                if (o->marker == 0) o->marker = 1;
            }
            dissolve.t->neighbour[dissolve.o] = H{outside, 0}.encode();
            dissolve = ghost.sym();
            free_triangle(ghost.t);
        } while (dissolve != start);
        return count;
    }

    int32_t triangulate_divconq() {
        const int64_t n = vertices.high_water();
        if (n == 0) return 0;
        auto* sorted = static_cast<SortEntry*>(engine_heap().allocate(sizeof(SortEntry) * static_cast<size_t>(n), 16));
        if (!sorted) triangulator_abort();
        int64_t m = 0;
        vertices.traversal_init();
        while (V* v = static_cast<V*>(vertices.traverse()))
            if (v->kind != kDeadVertex) sorted[m++] = SortEntry{{ordered_key(v->xy[0]), ordered_key(v->xy[1])}, v};
        sort_xy(sorted, m);
        int64_t kept = m > 0 ? 1 : 0;
        for (int64_t i = 1; i < m; ++i) {
            if (sorted[i].key[0] == sorted[kept - 1].key[0] && sorted[i].key[1] == sorted[kept - 1].key[1]) {
                sorted[i].v->kind = kDroppedVertex;
                ++dropped;
            } else {
                sorted[kept++] = sorted[i];
            }
        }
        // Fewer than two distinct points make no edge at all.
        if (kept < 2) {
            engine_heap().free(sorted);
            return 0;
        }
        if (opt.alternating_cuts) {
            const int64_t divider = kept / 2;
            if (kept - divider >= 2) {
                if (divider >= 2) alternate_axes(sorted, divider, 1);
                alternate_axes(sorted + divider, kept - divider, 1);
            }
        }
        // The recursion reads the points in the final order.
        V** order = static_cast<V**>(engine_heap().allocate(sizeof(V*) * static_cast<size_t>(kept), 16));
        if (!order) {
            engine_heap().free(sorted);
            triangulator_abort();
        }
        for (int64_t i = 0; i < kept; ++i) order[i] = sorted[i].v;
        engine_heap().free(sorted);
        H farleft, farright;
        recurse(order, kept, 0, farleft, farright);
        engine_heap().free(order);
        return remove_ghosts(farleft);
    }

    // --- output -----------------------------------------------------------------------------
    template <typename E>
    static E* array_for(E* given, int64_t count) {
        if (given) return given;
        auto* made = static_cast<E*>(engine_heap().allocate(sizeof(E) * static_cast<size_t>(count > 0 ? count : 1), 16));
        if (!made) triangulator_abort();  // the entry releases the arrays made before this one
        return made;
    }

    int32_t output_point_count() const {
        const int32_t live = static_cast<int32_t>(vertices.live());
        return opt.drop_unused ? live - dropped : live;
    }

    // Writes (or only numbers, with write false) the points in store order.
    void write_points(bool write, Real*& xy, Real** attrs, int32_t*& markers, bool with_markers) {
        const int32_t count = output_point_count();
        if (write) {
            xy = array_for(xy, 2ll * count);
            if (attrs && attribute_count > 0) *attrs = array_for(*attrs, static_cast<int64_t>(count) * attribute_count);
            if (with_markers) markers = array_for(markers, count);
        }
        int32_t index = 0;
        vertices.traversal_init();
        while (V* v = static_cast<V*>(vertices.traverse())) {
            if (v->kind == kDeadVertex) continue;
            if (opt.drop_unused && v->kind == kDroppedVertex) {
                v->number = opt.first_number + index;  // the number of the next point
                continue;
            }
            if (write) {
                xy[2 * index] = v->xy[0];
                xy[2 * index + 1] = v->xy[1];
                if (attrs && attribute_count > 0)
                    for (int32_t a = 0; a < attribute_count; ++a)
                        (*attrs)[static_cast<int64_t>(index) * attribute_count + a] = v->attributes()[a];
                if (with_markers) markers[index] = v->marker;
            }
            v->number = opt.first_number + index;
            ++index;
        }
    }

    void write_triangles(int32_t*& out, double** attrs) {
        const int32_t corners = (opt.order + 1) * (opt.order + 2) / 2;
        const int64_t count = triangles.live();
        out = array_for(out, count * corners);
        if (attrs && triangle_attribute_count > 0) *attrs = array_for(*attrs, count * triangle_attribute_count);
        int64_t i = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            H h{t, 0};
            int32_t* row = out + i * corners;
            row[0] = h.org()->number;
            row[1] = h.dest()->number;
            row[2] = h.apex()->number;
            if (opt.order == 2) {
                row[3] = t->midpoint[1]->number;
                row[4] = t->midpoint[2]->number;
                row[5] = t->midpoint[0]->number;
            }
            if (attrs && triangle_attribute_count > 0) (*attrs)[i] = t->attribute;
            ++i;
        }
    }

    // Calls f(index, edge, other side) once per mesh edge, from the triangle of the higher
    // address (or the inner one on the hull), in store order; at most `edges` calls.
    template <typename F>
    void for_each_edge(F&& f) {
        int64_t i = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            for (int o = 0; o < 3; ++o) {
                H h{t, o};
                H other = h.sym();
                if (other.t != outside && other.t < t) continue;
                if (i >= edges) return;  // cannot happen with a consistent mesh
                f(i++, h, other);
            }
        }
    }

    void write_edges(int32_t*& out, int32_t*& markers, bool with_markers) {
        out = array_for(out, 2ll * edges);
        if (with_markers) markers = array_for(markers, edges);
        for_each_edge([&](int64_t i, const H& h, const H& other) {
            out[2 * i] = h.org()->number;
            out[2 * i + 1] = h.dest()->number;
            if (with_markers) {
                if (opt.use_segments) {
                    ConstraintSegment* s = segment_on(h);
                    markers[i] = s == null_segment ? 0 : s->marker;
                } else {
                    markers[i] = other.t == outside ? 1 : 0;
                }
            }
        });
    }

    void write_neighbours(int32_t*& out) {
        const int64_t count = triangles.live();
        out = array_for(out, count * 3);
        int32_t n = opt.first_number;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse()))
            if (!dead(t)) t->number = n++;
        outside->number = -1;
        int64_t i = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            out[3 * i] = H{t, 1}.sym().t->number;
            out[3 * i + 1] = H{t, 2}.sym().t->number;
            out[3 * i + 2] = H{t, 0}.sym().t->number;
            ++i;
        }
    }

    // The Voronoi diagram dual to the mesh: one point per triangle at its circumcentre (the
    // attributes interpolated linearly over the triangle), triangles numbered from the base in
    // store order, and one edge per mesh edge in the order of write_edges. An inner edge joins its
    // two triangles' points with a zero normal; a hull edge is a ray from its triangle's point
    // (second end -1) along the outward normal (y of dest - y of org, x of org - x of dest).
    void write_voronoi(TriangulationData& v) {
        const int64_t count = triangles.live();
        v.points = array_for(v.points, 2 * count);
        if (attribute_count > 0) v.point_attributes = array_for(v.point_attributes, count * attribute_count);
        v.point_count = static_cast<int32_t>(count);
        v.point_attribute_count = attribute_count;
        int32_t n = opt.first_number;
        int64_t i = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            t->number = n++;
            V* org = t->corner[0];
            V* dest = t->corner[1];
            V* apex = t->corner[2];
            const double xdo = double(dest->xy[0]) - org->xy[0], ydo = double(dest->xy[1]) - org->xy[1];
            const double xao = double(apex->xy[0]) - org->xy[0], yao = double(apex->xy[1]) - org->xy[1];
            const double dodist = xdo * xdo + ydo * ydo, aodist = xao * xao + yao * yao;
            const double denominator = 0.5 / double(orient(dest, apex, org));
            const double dx = (yao * dodist - ydo * aodist) * denominator;
            const double dy = (xdo * aodist - xao * dodist) * denominator;
            v.points[2 * i] = org->xy[0] + dx;
            v.points[2 * i + 1] = org->xy[1] + dy;
            if (attribute_count > 0) {
                const double xi = (yao * dx - xao * dy) * (2.0 * denominator);
                const double eta = (xdo * dy - ydo * dx) * (2.0 * denominator);
                for (int32_t a = 0; a < attribute_count; ++a) {
                    const double o = org->attributes()[a];
                    v.point_attributes[i * attribute_count + a] =
                        o + xi * (dest->attributes()[a] - o) + eta * (apex->attributes()[a] - o);
                }
            }
            ++i;
        }
        outside->number = -1;
        v.edges = array_for(v.edges, 2ll * edges);
        v.edge_normals = array_for(v.edge_normals, 2ll * edges);
        v.edge_count = edges;
        for_each_edge([&](int64_t e, const H& h, const H& other) {
            v.edges[2 * e] = h.t->number;
            if (other.t == outside) {
                v.edges[2 * e + 1] = -1;
                v.edge_normals[2 * e] = double(h.dest()->xy[1]) - h.org()->xy[1];
                v.edge_normals[2 * e + 1] = double(h.org()->xy[0]) - h.dest()->xy[0];
            } else {
                v.edges[2 * e + 1] = other.t->number;
                v.edge_normals[2 * e] = 0;
                v.edge_normals[2 * e + 1] = 0;
            }
        });
    }

    void write_segments(int32_t*& out, int32_t*& markers, bool with_markers, int32_t count) {
        out = array_for(out, 2ll * count);
        if (with_markers) markers = array_for(markers, count);
        int64_t i = 0;
        segments.traversal_init();
        while (ConstraintSegment* s = static_cast<ConstraintSegment*>(segments.traverse())) {
            if (!s->live) continue;
            out[2 * i] = static_cast<V*>(s->end[0])->number;
            out[2 * i + 1] = static_cast<V*>(s->end[1])->number;
            if (with_markers) markers[i] = s->marker;
            ++i;
        }
    }


    // --- segments, point location and carving (double precision) ---------------------------
    ConstraintSegment* segment_on(const H& h) const { return reinterpret_cast<ConstraintSegment*>(h.t->segment[h.o]); }
    bool has_segment(const H& h) const { return opt.use_segments && segment_on(h) != null_segment; }
    void set_segment(const H& h, ConstraintSegment* sg) const {
        if (opt.use_segments && h.t != outside) h.t->segment[h.o] = reinterpret_cast<uintptr_t>(sg);
    }

    // Bonds two edges; an edge facing the outside triangle only points at it, and the outside
    // triangle keeps that edge as its hull reference.
    void link(const H& a, const H& b) {
        if (a.t == outside && b.t == outside) return;
        if (a.t == outside) {
            b.t->neighbour[b.o] = H{outside, 0}.encode();
            outside->neighbour[0] = b.encode();
        } else if (b.t == outside) {
            a.t->neighbour[a.o] = H{outside, 0}.encode();
            outside->neighbour[0] = a.encode();
        } else {
            bond(a, b);
        }
    }
    void remember_corners(const H& h) {
        for (int i = 0; i < 3; ++i) {
            H e{h.t, i};
            if (V* v = e.org()) v->triangle = e.encode();
        }
    }

    static bool same_point(const V* a, const Real* p) { return a->xy[0] == p[0] && a->xy[1] == p[1]; }

    // Flips the edge of `e` (org X, dest Y, apex P; far apex F): the two triangles become
    // (F, P, X) on e's record and (P, F, Y) on the other's; e keeps the new edge from F to P.
    H flip(H e) {
        H f = e.sym();
        V* x = e.org();
        V* y = e.dest();
        V* p = e.apex();
        V* fv = f.apex();
        H yp = e.lnext(), px = e.lprev(), xf = f.lnext(), fy = f.lprev();
        H n_yp = yp.sym(), n_px = px.sym(), n_xf = xf.sym(), n_fy = fy.sym();
        ConstraintSegment *s_yp = segment_on(yp), *s_px = segment_on(px), *s_xf = segment_on(xf), *s_fy = segment_on(fy);
        e.set_org(fv);
        e.set_dest(p);
        e.set_apex(x);
        f.set_org(p);
        f.set_dest(fv);
        f.set_apex(y);
        bond(e, f);
        link(e.lnext(), n_px);
        set_segment(e.lnext(), s_px);
        link(e.lprev(), n_xf);
        set_segment(e.lprev(), s_xf);
        link(f.lnext(), n_fy);
        set_segment(f.lnext(), s_fy);
        link(f.lprev(), n_yp);
        set_segment(f.lprev(), s_yp);
        if (opt.use_segments) {
            set_segment(e, null_segment);
            set_segment(f, null_segment);
        }
        remember_corners(e);
        remember_corners(f);
        return e;
    }

    // Lawson flips from a stack of edges until every non-segment inner edge among them and
    // their successors is locally Delaunay.
    void restore_delaunay(std::vector<uintptr_t>& stack) {
        while (!stack.empty()) {
            H e = H::decode(stack.back());
            stack.pop_back();
            if (dead(e.t) || !e.apex()) continue;
            H f = e.sym();
            if (f.t == outside || has_segment(e)) continue;
            if (in_circle(e.org(), e.dest(), e.apex(), f.apex()) <= 0) continue;
            H g = flip(e);  // g: F to P in (F, P, X); the other triangle is g.sym()
            H o = g.sym();
            stack.push_back(g.lnext().encode());
            stack.push_back(g.lprev().encode());
            stack.push_back(o.lnext().encode());
            stack.push_back(o.lprev().encode());
        }
    }

    void insert_segment_piece(const H& h, int32_t marker) {
        V* o = h.org();
        V* d = h.dest();
        if (o->marker == 0) o->marker = marker;
        if (d->marker == 0) d->marker = marker;
        ConstraintSegment* sg = segment_on(h);
        if (sg == null_segment) {
            sg = static_cast<ConstraintSegment*>(segments.alloc());
            sg->end[0] = d;
            sg->end[1] = o;
            sg->marker = marker;
            sg->live = 1;
            set_segment(h, sg);
            set_segment(h.sym(), sg);
        } else if (sg->marker == 0) {
            sg->marker = marker;
        }
    }

    // Turns h about its origin until the target lies in the wedge between its destination and
    // apex: 0 within, 1 on the apex's ray, 2 on the destination's ray.
    int find_direction(H& h, const V* target) {
        V* o = h.org();
        Real left = orient(target, o, h.apex());
        Real right = orient(o, target, h.dest());
        // The turning direction is chosen once: a counterclockwise turn leaves the destination
        // on the left, so the clockwise loop must not undo it.
        bool turn_left = left > 0, turn_right = right > 0;
        if (turn_left && turn_right) {
            if (h.onext().t == outside) turn_left = false;
            else turn_right = false;
        }
        // A consistent mesh turns at most once around the origin.
        int64_t turns = triangles.live() + 3;
        while (turn_left) {
            if (--turns < 0) triangulator_abort();
            h = h.onext();
            if (h.t == outside) triangulator_abort();
            right = left;
            left = orient(target, o, h.apex());
            turn_left = left > 0;
        }
        while (turn_right) {
            if (--turns < 0) triangulator_abort();
            h = h.oprev();
            if (h.t == outside) triangulator_abort();
            left = right;
            right = orient(o, target, h.dest());
            turn_right = right > 0;
        }
        if (left == 0) return 1;
        if (right == 0) return 2;
        return 0;
    }

    // Splits the segment on h's edge (org O, dest D) where the segment from E1 to E2 crosses it.
    H split_at_crossing(H h, V* e1, V* far_end) {  // returns a handle whose origin is the new point
        V* o = h.org();
        V* d = h.dest();
        const Real ex = far_end->xy[0] - e1->xy[0], ey = far_end->xy[1] - e1->xy[1];
        const Real denom = (d->xy[0] - o->xy[0]) * ey - (d->xy[1] - o->xy[1]) * ex;
        if (denom == 0) triangulator_abort();
        const Real num = ex * (o->xy[1] - far_end->xy[1]) - ey * (o->xy[0] - far_end->xy[0]);
        const Real t = num / denom;
        // The rounded crossing must split both triangles beside the edge into properly turning
        // ones; a crossing that rounds onto or past an end cannot be made a point.
        V probe{};
        probe.xy[0] = o->xy[0] + t * (d->xy[0] - o->xy[0]);
        probe.xy[1] = o->xy[1] + t * (d->xy[1] - o->xy[1]);
        {
            V* a = h.apex();
            H g = h.sym();
            if (!(orient(o, &probe, a) > 0 && orient(&probe, d, a) > 0)) return H{};
            if (g.t != outside && !(orient(d, &probe, g.apex()) > 0 && orient(&probe, o, g.apex()) > 0)) return H{};
        }
        ConstraintSegment* crossed = segment_on(h);
        V* v = new_vertex();
        v->xy[0] = probe.xy[0];
        v->xy[1] = probe.xy[1];
        for (int32_t a = 0; a < attribute_count; ++a)
            v->attributes()[a] = o->attributes()[a] + t * (d->attributes()[a] - o->attributes()[a]);
        v->marker = crossed->marker;
        v->kind = kInputVertex;
        return split_edge(h, v);
    }

    // Splits h's edge at point v; a segment on the edge becomes two pieces with its marker.
    // Returns a handle whose origin is v. The neighbourhood is then made Delaunay again.
    H split_edge(H h, V* v) {
        V* o = h.org();
        V* d = h.dest();
        V* a = h.apex();
        H g = h.sym();
        ConstraintSegment* sg = segment_on(h);
        if (sg != null_segment && v->marker == 0) v->marker = sg->marker;
        H da = h.lnext();
        H n_da = da.sym();
        ConstraintSegment* s_da = segment_on(da);
        h.set_dest(v);
        H n1 = make_triangle();
        n1.set_org(v);
        n1.set_dest(d);
        n1.set_apex(a);
        link(n1.lnext(), n_da);
        set_segment(n1.lnext(), s_da);
        bond(n1.lprev(), h.lnext());
        set_segment(h.lnext(), null_segment);
        ConstraintSegment* second = null_segment;
        if (sg != null_segment) {
            second = static_cast<ConstraintSegment*>(segments.alloc());
            *second = *sg;
            // sg keeps the piece at O, the new record the piece at D.
            if (sg->end[0] == d) {
                sg->end[0] = v;
                second->end[1] = v;
            } else {
                sg->end[1] = v;
                second->end[0] = v;
            }
        }
        std::vector<uintptr_t> stack;
        if (g.t != outside) {
            V* b = g.apex();
            H ob = g.lnext();
            H n_ob = ob.sym();
            ConstraintSegment* s_ob = segment_on(ob);
            g.set_dest(v);  // g: D to v, apex B
            H n2 = make_triangle();
            n2.set_org(v);
            n2.set_dest(o);
            n2.set_apex(b);
            link(n2.lnext(), n_ob);
            set_segment(n2.lnext(), s_ob);
            bond(n2.lprev(), g.lnext());
            set_segment(g.lnext(), null_segment);
            bond(h, n2);
            bond(n1, g);
            set_segment(h, sg);
            set_segment(n2, sg);
            set_segment(n1, second);
            set_segment(g, second);
            remember_corners(g);
            remember_corners(n2);
            stack.push_back(g.lprev().encode());
            stack.push_back(n2.lnext().encode());
        } else {
            link(h, H{outside, 0});
            link(n1, H{outside, 0});
            set_segment(h, sg);
            set_segment(n1, second);
            ++hull_edges;
        }
        remember_corners(h);
        remember_corners(n1);
        stack.push_back(h.lprev().encode());
        stack.push_back(n1.lnext().encode());
        restore_delaunay(stack);
        // A handle with origin v: v's remembered triangle is kept current by the flips.
        H out = H::decode(v->triangle);
        recent = out;
        return out;
    }

    // Walks from h (the point on or left of its edge) to the triangle that holds p.
    int walk_to_point(const Real* p, H& h) {
        V tmp{};
        tmp.xy[0] = p[0];
        tmp.xy[1] = p[1];
        for (;;) {
            V* o = h.org();
            V* d = h.dest();
            V* a = h.apex();
            if (same_point(a, p)) {
                h = h.lprev();
                return 2;
            }
            const Real dest_side = orient(o, a, &tmp);
            const Real org_side = orient(a, d, &tmp);
            bool left;
            if (dest_side > 0) {
                left = !(org_side > 0) ||
                       (a->xy[0] - p[0]) * (d->xy[0] - o->xy[0]) + (a->xy[1] - p[1]) * (d->xy[1] - o->xy[1]) > 0;
            } else if (org_side > 0) {
                left = false;
            } else {
                if (dest_side == 0) {
                    h = h.lprev();
                    return 1;
                }
                if (org_side == 0) {
                    h = h.lnext();
                    return 1;
                }
                return 0;
            }
            H trace = left ? h.lprev() : h.lnext();
            H next = trace.sym();
            if (next.t == outside) {
                h = trace;
                return 3;
            }
            h = next;
        }
    }

    int locate_point(const Real* p, H& h) {
        auto dist = [&](const V* v) {
            const Real dx = v->xy[0] - p[0], dy = v->xy[1] - p[1];
            return dx * dx + dy * dy;
        };
        Real best = dist(h.org());
        if (recent.t && !dead(recent.t) && recent.t != outside && recent.org()) {
            if (same_point(recent.org(), p)) {
                h = recent;
                return 2;
            }
            const Real r = dist(recent.org());
            if (r < best) {
                h = recent;
                best = r;
            }
        }
        const int64_t live = triangles.live();
        while (11 * int64_t(sample_count) * sample_count * sample_count < live) ++sample_count;
        const int64_t high = triangles.high_water();
        for (int32_t i = 0; i < sample_count && high > 0; ++i) {
            T* t = static_cast<T*>(triangles.item_at(static_cast<int64_t>(random_below(static_cast<uint64_t>(high)))));
            if (!t || dead(t) || !t->corner[0]) continue;
            H c{t, 0};
            const Real r = dist(c.org());
            if (r < best) {
                h = c;
                best = r;
            }
        }
        if (same_point(h.org(), p)) return 2;
        if (same_point(h.dest(), p)) {
            h = h.lnext();
            return 2;
        }
        V tmp{};
        tmp.xy[0] = p[0];
        tmp.xy[1] = p[1];
        const Real o = orient(h.org(), h.dest(), &tmp);
        if (o < 0) {
            h = h.sym();
            if (h.t == outside) {  // the point lies beyond this hull edge
                h = h.sym();
                return 3;
            }
        } else if (o == 0) {
            const V* a = h.org();
            const V* b = h.dest();
            if ((a->xy[0] < p[0]) == (p[0] < b->xy[0]) && (a->xy[1] < p[1]) == (p[1] < b->xy[1])) return 1;
        }
        return walk_to_point(p, h);
    }

    H handle_at(V* v) {
        H h = H::decode(v->triangle);
        if (h.t && !dead(h.t) && h.org() == v) return h;
        h = H::decode(outside->neighbour[0]);
        if (locate_point(v->xy, h) != 2) triangulator_abort();
        return h;
    }

    // The handle of the edge from v to w, or false when the mesh has no such edge.
    bool find_edge(V* v, V* w, H& out) {
        H start = handle_at(v);
        H h = start;
        do {  // counterclockwise about v
            if (h.dest() == w) {
                out = h;
                return true;
            }
            h = h.onext();
        } while (h.t != outside && h != start);
        if (h.t != outside) return false;
        h = start;
        for (;;) {  // and clockwise from the start, up to the hull
            h = h.oprev();
            if (h.t == outside || h == start) return false;
            if (h.dest() == w) {
                out = h;
                return true;
            }
        }
    }

    bool crosses(const V* a, const V* b, const V* c, const V* d) const {
        const Real c_side = orient(a, b, c), d_side = orient(a, b, d);
        if (!((c_side > 0 && d_side < 0) || (c_side < 0 && d_side > 0))) return false;
        const Real a_side = orient(c, d, a), b_side = orient(c, d, b);
        return (a_side > 0 && b_side < 0) || (a_side < 0 && b_side > 0);
    }

    void insert_segment(V* p1, V* p2, int32_t marker) {
        int64_t budget = 64 * (triangles.live() + 16);
        while (p1 != p2) {
            if (--budget < 0) triangulator_abort();
            H h = handle_at(p1);
            recent = h;
            const int dir = find_direction(h, p2);
            if (dir == 1) {  // a point on the segment, along the apex's ray
                H piece = h.lprev();
                insert_segment_piece(piece, marker);
                p1 = piece.org();
                continue;
            }
            if (dir == 2) {  // along the destination's ray
                insert_segment_piece(h, marker);
                p1 = h.dest();
                continue;
            }
            // Walk over the edges the segment crosses, up to p2 or to a point on the segment.
            // Each crossed edge is the next edge of a handle, running from the corner right of
            // the segment to the corner left of it.
            std::vector<std::pair<V*, V*>> crossed;
            V* target = p2;
            H g = h;
            bool split = false;
            for (;;) {
                H e = g.lnext();
                if (has_segment(e)) {
                    // The crossing point is rounded and need not lie on the line exactly, so
                    // the segment continues as pieces through it.
                    H at = split_at_crossing(e, p1, p2);
                    // No sound crossing point: the segment runs through the crossed segment's
                    // end nearer to its line instead.
                    V* x;
                    if (at.t) {
                        x = at.org();
                    } else {
                        const Real so = orient(p1, p2, e.org()), sd = orient(p1, p2, e.dest());
                        x = (so < 0 ? -so : so) <= (sd < 0 ? -sd : sd) ? e.org() : e.dest();
                    }
                    insert_segment(p1, x, marker);
                    p1 = x;
                    split = true;
                    break;
                }
                crossed.push_back({e.org(), e.dest()});
                H f = e.sym();
                if (f.t == outside) triangulator_abort();
                V* fv = f.apex();
                if (fv == p2) break;
                const Real side = orient(p1, p2, fv);
                if (side == 0) {
                    target = fv;
                    break;
                }
                g = side > 0 ? f : f.lnext();
            }
            if (split) continue;
            // Flip the crossed edges away, taking them in turn; an edge whose quadrilateral is
            // not strictly convex, or whose flip still crosses, waits for a later turn.
            size_t head = 0;
            while (head < crossed.size()) {
                if (--budget < 0) triangulator_abort();
                const auto pr = crossed[head++];
                H e;
                if (!find_edge(pr.first, pr.second, e)) continue;
                H f = e.sym();
                V* c = e.apex();
                V* d = f.apex();
                const Real s1 = orient(c, d, e.org()), s2 = orient(c, d, e.dest());
                if (!((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0))) {
                    crossed.push_back(pr);
                    continue;
                }
                flip(e);
                if (crosses(p1, target, c, d)) crossed.push_back({c, d});
            }
            H piece;
            if (!find_edge(p1, target, piece)) triangulator_abort();
            insert_segment_piece(piece, marker);
            p1 = target;
        }
    }

    V* vertex_by_number(int32_t number) { return vertex_at(number - opt.first_number); }

    void mark_hull() {
        H start = H::decode(outside->neighbour[0]);
        if (!start.t || start.t == outside) return;
        H h = start;
        do {
            insert_segment_piece(h, 1);
            // Next hull edge counterclockwise: step to the next edge, then turn clockwise about
            // its origin until the outside is reached.
            h = h.lnext();
            H n = h.oprev();
            while (n.t != outside) {
                h = n;
                n = h.oprev();
            }
        } while (h != start);
    }

    void insert_segments(const int32_t* pairs, const int32_t* markers, int32_t count) {
        if (triangles.live() == 0) return;  // also skips the hull segments
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            remember_corners(H{t, 0});
        }
        if (opt.segment_input && pairs) {
            for (int32_t i = 0; i < count; ++i) {
                const int32_t marker = markers ? markers[i] : 0;
                const int32_t a = pairs[2 * i], b = pairs[2 * i + 1];
                if (a < opt.first_number || a >= opt.first_number + input_points) continue;
                if (b < opt.first_number || b >= opt.first_number + input_points) continue;
                V* p1 = vertex_by_number(a);
                V* p2 = vertex_by_number(b);
                if (p1->xy[0] == p2->xy[0] && p1->xy[1] == p2->xy[1]) continue;
                // A dropped duplicate stands for the point that was kept in its place.
                if (p1->kind == kDroppedVertex) p1 = handle_vertex_for(p1);
                if (p2->kind == kDroppedVertex) p2 = handle_vertex_for(p2);
                if (!p1 || !p2 || p1 == p2) continue;
                insert_segment(p1, p2, marker);
            }
        }
        if (opt.hull_segments || !opt.segment_input) mark_hull();
        // Restore the constrained Delaunay property around everything the insertions changed.
        std::vector<uintptr_t> stack;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            for (int o = 0; o < 3; ++o) stack.push_back(H{t, o}.encode());
        }
        restore_delaunay(stack);
    }

    V* handle_vertex_for(V* dropped) {
        H h = H::decode(outside->neighbour[0]);
        if (locate_point(dropped->xy, h) != 2) return nullptr;
        return h.org();
    }


    // Calls f for every hull edge, seen from inside, once around the hull.
    template <typename F>
    void for_each_hull_edge(F&& f) {
        H start = H::decode(outside->neighbour[0]);
        if (!start.t || start.t == outside || dead(start.t)) return;
        H h = start;
        do {
            H next = h.lnext();
            H n = next.oprev();
            while (n.t != outside) {
                next = n;
                n = next.oprev();
            }
            f(h);
            h = next;
        } while (h != start);
    }

    void infect(T* t, std::vector<T*>& list) {
        t->infected = 1;
        list.push_back(t);
    }

    static void mark_one(V* v) {
        if (v->marker == 0) v->marker = 1;
    }

    // Eats every listed triangle and the triangles reachable from them without crossing a
    // segment; points left without a triangle become dropped.
    void spread_infection(std::vector<T*>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            T* t = list[i];
            t->infected = 0;
            for (int o = 0; o < 3; ++o) {
                H h{t, o};
                H n = h.sym();
                if (n.t == outside || n.t->infected) {
                    ConstraintSegment* sg = segment_on(h);
                    if (sg != null_segment) {
                        sg->live = 0;
                        segments.dealloc(sg);
                        set_segment(h, null_segment);
                        if (n.t != outside) set_segment(n, null_segment);
                    }
                } else if (!has_segment(h)) {
                    infect(n.t, list);
                } else {
                    ConstraintSegment* sg = segment_on(h);
                    if (sg->marker == 0) sg->marker = 1;
                    mark_one(h.org());
                    mark_one(h.dest());
                }
            }
            t->infected = 1;
        }
        // Points that only eaten triangles use are dropped.
        vertices.traversal_init();
        while (V* v = static_cast<V*>(vertices.traverse())) v->number = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t) || t->infected) continue;
            for (V* v : t->corner) v->number = 1;
        }
        for (T* t : list) {
            for (V* v : t->corner) {
                if (v->number == 0 && v->kind != kDroppedVertex) {
                    v->kind = kDroppedVertex;
                    ++dropped;
                }
            }
        }
        for (T* t : list) {
            for (int o = 0; o < 3; ++o) {
                H n = H{t, o}.sym();
                if (n.t == outside) {
                    --hull_edges;
                } else {
                    n.t->neighbour[n.o] = H{outside, 0}.encode();
                    ++hull_edges;
                }
            }
            free_triangle(t);
        }
        list.clear();
    }

    void spread_region(std::vector<T*>& list, double attribute) {
        for (size_t i = 0; i < list.size(); ++i) {
            T* t = list[i];
            if (opt.regional_attributes) t->attribute = attribute;
            for (int o = 0; o < 3; ++o) {
                H h{t, o};
                H n = h.sym();
                if (n.t != outside && !n.t->infected && !has_segment(h)) infect(n.t, list);
            }
        }
        for (T* t : list) t->infected = 0;
        list.clear();
    }

    // The first triangle under a hole or region point, or false when the point is outside the
    // input's box, behind the hull edge the search starts from, or outside the triangulation.
    bool triangle_under(const Real* p, H& found) {
        if (p[0] < xmin || p[0] > xmax || p[1] < ymin || p[1] > ymax) return false;
        H h = H::decode(outside->neighbour[0]);
        V tmp{};
        tmp.xy[0] = p[0];
        tmp.xy[1] = p[1];
        if (!(orient(h.org(), h.dest(), &tmp) > 0)) return false;
        if (locate_point(p, h) == 3) return false;
        found = h;
        return true;
    }

    void carve_holes(const double* holes, int32_t hole_count, const double* regions, int32_t region_count) {
        std::vector<T*> list;
        std::vector<H> region_at(static_cast<size_t>(region_count > 0 ? region_count : 0), H{outside, 0});
        if (!opt.hull_segments) {
            for_each_hull_edge([&](const H& h) {
                if (h.t->infected) return;
                if (!has_segment(h)) {
                    infect(h.t, list);
                } else {
                    ConstraintSegment* sg = segment_on(h);
                    if (sg->marker == 0) sg->marker = 1;
                    mark_one(h.org());
                    mark_one(h.dest());
                }
            });
        }
        if (holes && hole_count > 0 && !opt.no_holes) {
            for (int32_t i = 0; i < hole_count; ++i) {
                const Real p[2] = {static_cast<Real>(holes[2 * i]), static_cast<Real>(holes[2 * i + 1])};
                H h;
                if (triangle_under(p, h) && !h.t->infected) infect(h.t, list);
            }
        }
        if (regions) {
            for (int32_t i = 0; i < region_count; ++i) {
                const Real p[2] = {static_cast<Real>(regions[4 * i]), static_cast<Real>(regions[4 * i + 1])};
                H h;
                if (triangle_under(p, h) && !h.t->infected) region_at[i] = h;
            }
        }
        if (!list.empty()) spread_infection(list);
        if (region_count > 0 && regions) {
            if (opt.regional_attributes) {
                triangles.traversal_init();
                while (T* t = static_cast<T*>(triangles.traverse()))
                    if (!dead(t)) t->attribute = 0;
            }
            for (int32_t i = 0; i < region_count; ++i) {
                T* t = region_at[i].t;
                if (t == outside || dead(t)) continue;
                infect(t, list);
                spread_region(list, regions[4 * i + 2]);
            }
            if (opt.regional_attributes) triangle_attribute_count = 1;
        }
    }

    // One new point at the middle of every edge, shared by the two triangles beside it.
    void add_edge_midpoints() {
        vertices.forget_freed();
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            for (int o = 0; o < 3; ++o) {
                H h{t, o};
                H n = h.sym();
                if (n.t != outside && n.t < t) continue;
                V* a = h.org();
                V* b = h.dest();
                V* m = new_vertex();
                m->xy[0] = (a->xy[0] + b->xy[0]) * Real(0.5);
                m->xy[1] = (a->xy[1] + b->xy[1]) * Real(0.5);
                for (int32_t i = 0; i < attribute_count; ++i)
                    m->attributes()[i] = (a->attributes()[i] + b->attributes()[i]) * Real(0.5);
                m->marker = n.t == outside ? 1 : 0;
                m->kind = n.t == outside ? kFreeVertex : kSegmentVertex;
                if (has_segment(h)) {
                    m->marker = segment_on(h)->marker;
                    m->kind = kSegmentVertex;
                }
                t->midpoint[o] = m;
                if (n.t != outside) n.t->midpoint[n.o] = m;
            }
        }
    }

    void compute_edge_count() {
        const int64_t t = triangles.live();
        edges = t == 0 ? 0 : static_cast<int32_t>((3 * t + hull_edges) / 2);
    }
};

template <typename Real>
void read_points(Triangulator<Real>& tr, const Real* xy, const double* attrs, const int32_t* markers, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Vertex<Real>* v = tr.new_vertex();
        v->xy[0] = xy[2 * i];
        v->xy[1] = xy[2 * i + 1];
        for (int32_t a = 0; a < tr.attribute_count; ++a)
            v->attributes()[a] = static_cast<Real>(attrs[static_cast<int64_t>(i) * tr.attribute_count + a]);
        v->marker = markers ? markers[i] : 0;
        v->kind = kInputVertex;
        if (i == 0) {
            tr.xmin = tr.xmax = v->xy[0];
            tr.ymin = tr.ymax = v->xy[1];
        } else {
            if (v->xy[0] < tr.xmin) tr.xmin = v->xy[0];
            if (v->xy[0] > tr.xmax) tr.xmax = v->xy[0];
            if (v->xy[1] < tr.ymin) tr.ymin = v->xy[1];
            if (v->xy[1] > tr.ymax) tr.ymax = v->xy[1];
        }
    }
}

// Coordinates that are not finite have no place in a triangulation: every predicate on them is
// meaningless and the construction could not end. Nor have coordinates so large that the in-circle
// test's fourth-power terms, split for exact arithmetic, overflow the working precision: the
// predicates would then answer NaN and the mesh would be torn. The limits keep (2 x limit)^4 x 6 x
// splitter well below the largest finite value (2^24 for float, 2^240 for double).
template <typename Real>
constexpr Real kMaxTriangulationCoordinate = sizeof(Real) == 4 ? Real(16777216.0) : Real(1.7668470647783843e72);

template <typename Real>
bool points_are_usable(const Real* xy, int32_t count) {
    if (count > 0 && !xy) return false;
    for (int64_t i = 0; i < 2ll * count; ++i)
        if (!std::isfinite(xy[i]) || std::fabs(xy[i]) > kMaxTriangulationCoordinate<Real>) return false;
    return true;
}

}  // namespace

void parse_triangulate_switches_f64(const char* switches, TriangulatorOptions* o) {
    *o = TriangulatorOptions{};
    o->alternating_cuts = true;
    o->order = 1;
    for (const char* c = switches ? switches : ""; *c; ++c) {
        switch (*c) {
            case 'p': o->segment_input = true; break;
            case 'A': o->regional_attributes = true; break;
            case 'c': o->hull_segments = true; break;
            case 'w': o->weighted = 1; break;
            case 'W': o->weighted = 2; break;
            case 'j': o->drop_unused = true; break;
            case 'z': o->zero_based = true; break;
            case 'e': o->edge_output = true; break;
            case 'v': o->voronoi_output = true; break;
            case 'n': o->neighbour_output = true; break;
            case 'g': o->geomview = true; break;
            case 'B': o->no_markers = true; break;
            case 'P': o->no_segment_output = true; break;
            case 'N': o->no_point_output = true; break;
            case 'E': o->no_triangle_output = true; break;
            case 'O': o->no_holes = true; break;
            case 'X': o->no_exact = true; break;
            case 'l': o->alternating_cuts = false; break;
            case 'Q': o->quiet = true; break;
            case 'V': ++o->verbosity; break;
            case 'o':
                if (c[1] == '2') {
                    o->order = 2;
                    ++c;
                }
                break;
            default: break;  // unknown letters and a leading "-" are ignored
        }
    }
    o->use_segments = o->segment_input || o->hull_segments;
    if (!o->segment_input) o->regional_attributes = false;
    if (o->segment_input) o->weighted = 0;
    o->first_number = o->zero_based ? 0 : 1;
}

namespace {
// An output array the failed run made in place of the caller's (none given) is given back.
template <typename E>
void drop_made(E* mine, E* theirs) {
    if (mine && mine != theirs) engine_heap().free(mine);
}
}  // namespace

bool delaunay_triangulate_f32(const float* points, int32_t count, TriangulationResultF32* out) {
    if (!points_are_usable(points, count)) return false;
    TriangulationResultF32 r = *out;
    try {
        Triangulator<float> tr;
        tr.k = compute_predicate_constants<float>();
        tr.seed = 1;
        TriangulatorOptions& o = tr.opt;
        o.first_number = 0;
        o.edge_output = o.neighbour_output = true;
        o.alternating_cuts = true;
        o.order = 1;
        if (count < 0) count = 0;
        tr.setup_vertices(count, 0);
        read_points<float>(tr, points, nullptr, nullptr, count);
        tr.setup_triangles();
        tr.hull_edges = tr.triangulate_divconq();
        tr.compute_edge_count();
        r.point_count = tr.output_point_count();
        r.triangle_count = static_cast<int32_t>(tr.triangles.live());
        r.corner_count = 3;
        r.edge_count = tr.edges;
        tr.write_points(true, r.points, nullptr, r.point_markers, true);
        tr.write_triangles(r.triangles, nullptr);
        tr.write_edges(r.edges, r.edge_markers, true);
        tr.write_neighbours(r.neighbours);
        *out = r;
        return true;
    } catch (const TriangulatorAbort&) {
        // Arrays this run allocated are released; the caller's own are left as they were.
        drop_made(r.points, out->points);
        drop_made(r.point_markers, out->point_markers);
        drop_made(r.triangles, out->triangles);
        drop_made(r.neighbours, out->neighbours);
        drop_made(r.edges, out->edges);
        drop_made(r.edge_markers, out->edge_markers);
        return false;
    }
}

bool delaunay_triangulate_f64(const char* switches, const TriangulationData* in, TriangulationData* out,
                              TriangulationData* voronoi) {
    if (!in || !points_are_usable(in->points, in->point_count)) return false;
    TriangulatorOptions asked{};
    parse_triangulate_switches_f64(switches, &asked);
    // "v" without a record to write the diagram into is refused rather than ignored.
    if (asked.voronoi_output && !voronoi) return false;
    TriangulationData r = *out;
    TriangulationData vr = voronoi ? *voronoi : TriangulationData{};
    try {
        Triangulator<double> tr;
        tr.k = compute_predicate_constants<double>();
        tr.seed = 1;
        tr.opt = asked;
        const TriangulatorOptions& o = tr.opt;
        const int32_t count = in->point_count > 0 ? in->point_count : 0;
        const int32_t attrs = in->point_attribute_count > 0 ? in->point_attribute_count : 0;
        if (attrs == 0) tr.opt.weighted = 0;
        tr.setup_vertices(count, attrs);
        read_points<double>(tr, in->points, in->point_attributes, in->point_markers, count);
        tr.setup_triangles();
        tr.hull_edges = tr.triangulate_divconq();
        if (o.use_segments)
            tr.insert_segments(in->segments, in->segment_markers, o.segment_input ? in->segment_count : 0);
        const bool carve = o.segment_input && tr.triangles.live() > 0;
        if (carve) tr.carve_holes(in->holes, in->holes_count, in->regions, in->regions_count);
        tr.compute_edge_count();
        if (o.order == 2) tr.add_edge_midpoints();

        r.point_count = tr.output_point_count();
        r.point_attribute_count = attrs;
        r.triangle_count = static_cast<int32_t>(tr.triangles.live());
        r.corner_count = (o.order + 1) * (o.order + 2) / 2;
        r.triangle_attribute_count = tr.triangle_attribute_count;
        r.edge_count = tr.edges;
        r.segment_count = o.use_segments ? static_cast<int32_t>(tr.segments.live()) : tr.hull_edges;

        const bool markers = !o.no_markers;
        tr.write_points(!o.no_point_output, r.points, &r.point_attributes, r.point_markers, markers);
        if (!o.no_triangle_output) tr.write_triangles(r.triangles, &r.triangle_attributes);
        if (o.use_segments && !o.no_segment_output) {
            tr.write_segments(r.segments, r.segment_markers, markers, r.segment_count);
        }
        if (o.use_segments) {
            r.holes = o.segment_input ? in->holes : nullptr;
            r.holes_count = carve ? in->holes_count : 0;
            r.regions = o.segment_input ? in->regions : nullptr;
            r.regions_count = carve ? in->regions_count : 0;
        }
        if (o.edge_output) tr.write_edges(r.edges, r.edge_markers, markers);
        if (o.voronoi_output) tr.write_voronoi(vr);
        if (o.neighbour_output) tr.write_neighbours(r.neighbours);
        *out = r;
        if (o.voronoi_output) *voronoi = vr;
        return true;
    } catch (const TriangulatorAbort&) {
        // Arrays this run allocated are released; the caller's own are left as they were.
        if (voronoi) {
            drop_made(vr.points, voronoi->points);
            drop_made(vr.point_attributes, voronoi->point_attributes);
            drop_made(vr.edges, voronoi->edges);
            drop_made(vr.edge_normals, voronoi->edge_normals);
        }
        drop_made(r.points, out->points);
        drop_made(r.point_attributes, out->point_attributes);
        drop_made(r.point_markers, out->point_markers);
        drop_made(r.triangles, out->triangles);
        drop_made(r.triangle_attributes, out->triangle_attributes);
        drop_made(r.segments, out->segments);
        drop_made(r.segment_markers, out->segment_markers);
        drop_made(r.edges, out->edges);
        drop_made(r.edge_markers, out->edge_markers);
        drop_made(r.neighbours, out->neighbours);
        return false;
    }
}

void triangulation_free(TriangulationData* out) {
    Heap& heap = engine_heap();
    heap.free(out->points);
    heap.free(out->point_attributes);
    heap.free(out->point_markers);
    heap.free(out->triangles);
    heap.free(out->triangle_attributes);
    heap.free(out->neighbours);
    heap.free(out->segments);
    heap.free(out->segment_markers);
    heap.free(out->edges);
    heap.free(out->edge_markers);
    heap.free(out->edge_normals);
    out->edge_normals = nullptr;
    out->points = out->point_attributes = nullptr;
    out->point_markers = out->triangles = out->neighbours = nullptr;
    out->triangle_attributes = nullptr;
    out->segments = out->segment_markers = out->edges = out->edge_markers = nullptr;
}

void triangulation_free(TriangulationResultF32* out) {
    Heap& heap = engine_heap();
    heap.free(out->points);
    heap.free(out->point_markers);
    heap.free(out->triangles);
    heap.free(out->neighbours);
    heap.free(out->edges);
    heap.free(out->edge_markers);
    out->points = nullptr;
    out->point_markers = out->triangles = out->neighbours = out->edges = out->edge_markers = nullptr;
}
