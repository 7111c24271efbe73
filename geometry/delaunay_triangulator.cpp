// Delaunay triangulator (see delaunay_triangulator.h). One template over the real type holds the
// whole run; the two entries instantiate it for float and double.
//
// Triangles are records in a block store. A handle names one edge of one triangle: the record
// and an orientation o in 0..2, packed into one word (records are 8-byte aligned). For
// orientation o the edge runs from corner next(o) to corner prev(o), and corner o is the apex.
// Neighbour slot o holds the handle of the same edge seen from the triangle on its other side.
// The outside triangle is a sentinel that stands for "no triangle".
#include "geometry/delaunay_triangulator.h"

#include <cstring>
#include <utility>

#include "geometry/exact_predicates.h"
#include "script/binding/heap.h"

namespace {

constexpr int32_t kInputVertex = 0;
constexpr int32_t kSegmentVertex = 1;
constexpr int32_t kFreeVertex = 2;
constexpr int32_t kDeadVertex = -32768;
constexpr int32_t kDroppedVertex = -32767;

// Thrown by the stages that find the mesh inconsistent; the entry catches it, frees the run and
// reports failure.
struct TriangulatorAbort {};

[[noreturn, maybe_unused]] void triangulator_abort() { throw TriangulatorAbort{}; }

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

struct Segment;

template <typename Real>
struct Triangle {
    uintptr_t neighbour[3];
    Vertex<Real>* corner[3];
    uintptr_t segment[3];  // Segment address | side; bit 1 of segment[0] is the infection mark
    Vertex<Real>* midpoint[3];
    double attribute;
    int32_t number;
    int32_t pad;
};

// Two links to the neighbouring pieces of one segment, its end points, the triangles on its two
// sides, and its boundary marker.
struct Segment {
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
    Segment* null_segment = nullptr;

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
        std::memset(outside, 0, sizeof(T));
        for (int i = 0; i < 3; ++i) outside->neighbour[i] = H{outside, 0}.encode();
        outside->number = -1;
        if (opt.use_segments) {
            segments.init(sizeof(Segment), 508, 8);
            segments_ready = true;
            null_segment = static_cast<Segment*>(engine_heap().allocate(sizeof(Segment), 16));
            std::memset(null_segment, 0, sizeof(Segment));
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
    static bool less_xy(const V* a, const V* b) {
        return a->xy[0] < b->xy[0] || (a->xy[0] == b->xy[0] && a->xy[1] < b->xy[1]);
    }
    static bool less_axis(const V* a, const V* b, int axis) {
        const int other = 1 - axis;
        return a->xy[axis] < b->xy[axis] || (a->xy[axis] == b->xy[axis] && a->xy[other] < b->xy[other]);
    }

    void sort_xy(V** a, int64_t n) {
        for (;;) {
            if (n == 2) {
                if (less_xy(a[1], a[0])) std::swap(a[0], a[1]);
                return;
            }
            if (n < 2) return;
            const V* pivot = a[random_below(static_cast<uint64_t>(n))];
            const V pv = *pivot;
            int64_t left = -1, right = n;
            while (left < right) {
                do ++left; while (left <= right && less_xy(a[left], &pv));
                do --right; while (left <= right && less_xy(&pv, a[right]));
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

    void median_split(V** a, int64_t n, int64_t median, int axis) {
        for (;;) {
            if (n == 2) {
                if (less_axis(a[1], a[0], axis)) std::swap(a[0], a[1]);
                return;
            }
            if (n < 2) return;
            const V pv = *a[random_below(static_cast<uint64_t>(n))];
            int64_t left = -1, right = n;
            while (left < right) {
                do ++left; while (left <= right && less_axis(a[left], &pv, axis));
                do --right; while (left <= right && less_axis(&pv, a[right], axis));
                if (left < right) std::swap(a[left], a[right]);
            }
            if (left > median) {
                n = left;
            } else if (right < median - 1) {
                a += right + 1;
                n = n - right - 1;
                median -= right + 1;
            } else {
                return;
            }
        }
    }

    void alternate_axes(V** a, int64_t n, int axis) {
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
        V** sorted = static_cast<V**>(engine_heap().allocate(sizeof(V*) * static_cast<size_t>(n), 16));
        int64_t m = 0;
        vertices.traversal_init();
        while (V* v = static_cast<V*>(vertices.traverse()))
            if (v->kind != kDeadVertex) sorted[m++] = v;
        sort_xy(sorted, m);
        int64_t kept = m > 0 ? 1 : 0;
        for (int64_t i = 1; i < m; ++i) {
            if (sorted[i]->xy[0] == sorted[kept - 1]->xy[0] && sorted[i]->xy[1] == sorted[kept - 1]->xy[1]) {
                sorted[i]->kind = kDroppedVertex;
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
        H farleft, farright;
        recurse(sorted, kept, 0, farleft, farright);
        engine_heap().free(sorted);
        return remove_ghosts(farleft);
    }

    // --- output -----------------------------------------------------------------------------
    template <typename E>
    static E* array_for(E* given, int64_t count) {
        if (given) return given;
        return static_cast<E*>(engine_heap().allocate(sizeof(E) * static_cast<size_t>(count > 0 ? count : 1), 16));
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

    Segment* segment_on(const H& h) const {
        return reinterpret_cast<Segment*>(h.t->segment[h.o] & ~uintptr_t(3));
    }

    void write_edges(int32_t*& out, int32_t*& markers, bool with_markers) {
        out = array_for(out, 2ll * edges);
        if (with_markers) markers = array_for(markers, edges);
        int64_t i = 0;
        triangles.traversal_init();
        while (T* t = static_cast<T*>(triangles.traverse())) {
            if (dead(t)) continue;
            for (int o = 0; o < 3; ++o) {
                H h{t, o};
                H other = h.sym();
                if (other.t != outside && other.t < t) continue;
                if (i >= edges) return;  // cannot happen with a consistent mesh
                out[2 * i] = h.org()->number;
                out[2 * i + 1] = h.dest()->number;
                if (with_markers) {
                    if (opt.use_segments) {
                        Segment* s = segment_on(h);
                        markers[i] = s == null_segment ? 0 : s->marker;
                    } else {
                        markers[i] = other.t == outside ? 1 : 0;
                    }
                }
                ++i;
            }
        }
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

    void write_segments(int32_t*& out, int32_t*& markers, bool with_markers, int32_t count) {
        out = array_for(out, 2ll * count);
        if (with_markers) markers = array_for(markers, count);
        int64_t i = 0;
        segments.traversal_init();
        while (Segment* s = static_cast<Segment*>(segments.traverse())) {
            if (!s->live) continue;
            out[2 * i] = static_cast<V*>(s->end[0])->number;
            out[2 * i + 1] = static_cast<V*>(s->end[1])->number;
            if (with_markers) markers[i] = s->marker;
            ++i;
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

bool delaunay_triangulate_f32(const float* points, int32_t count, TriangulationResultF32* out) {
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
        TriangulationResultF32 r = *out;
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
        return false;
    }
}

bool delaunay_triangulate_f64(const char* switches, const TriangulationData* in, TriangulationData* out) {
    TriangulationData r = *out;
    try {
        Triangulator<double> tr;
        tr.k = compute_predicate_constants<double>();
        tr.seed = 1;
        parse_triangulate_switches_f64(switches, &tr.opt);
        const TriangulatorOptions& o = tr.opt;
        const int32_t count = in->point_count > 0 ? in->point_count : 0;
        const int32_t attrs = in->point_attribute_count > 0 ? in->point_attribute_count : 0;
        if (attrs == 0) tr.opt.weighted = 0;
        tr.setup_vertices(count, attrs);
        read_points<double>(tr, in->points, in->point_attributes, in->point_markers, count);
        tr.setup_triangles();
        tr.hull_edges = tr.triangulate_divconq();
        tr.compute_edge_count();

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
            const bool carve = o.segment_input && r.triangle_count > 0;
            r.holes = o.segment_input ? in->holes : nullptr;
            r.holes_count = carve ? in->holes_count : 0;
            r.regions = o.segment_input ? in->regions : nullptr;
            r.regions_count = carve ? in->regions_count : 0;
        }
        if (o.edge_output) tr.write_edges(r.edges, r.edge_markers, markers);
        if (o.neighbour_output) tr.write_neighbours(r.neighbours);
        *out = r;
        return true;
    } catch (const TriangulatorAbort&) {
        // Arrays this run allocated are released; the caller's own are left as they were.
        auto drop = [](auto* mine, auto* theirs) {
            if (mine && mine != theirs) engine_heap().free(mine);
        };
        drop(r.points, out->points);
        drop(r.point_attributes, out->point_attributes);
        drop(r.point_markers, out->point_markers);
        drop(r.triangles, out->triangles);
        drop(r.triangle_attributes, out->triangle_attributes);
        drop(r.segments, out->segments);
        drop(r.segment_markers, out->segment_markers);
        drop(r.edges, out->edges);
        drop(r.edge_markers, out->edge_markers);
        drop(r.neighbours, out->neighbours);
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
