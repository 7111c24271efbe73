#pragma once
// Fixed-capacity inline lists and the small bound records built from them: lists of four-float
// items, of index pairs and of floats. path_distance_kernel fills an entity's FloatListPair80 with
// its distances to a GroundPath.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/types/ground_path.h"
#include "script/binding/value_classes.h"

namespace fixed_list_constants {
inline constexpr float kDistEpsilon = 1e-8f;
}

// Count, capacity, 8 reserved bytes, then the elements. Appending to a full list gives no slot.
template <typename T, int32_t N>
struct CountedItemList {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    T items[N];

    void init() {
        std::memset(this, 0, sizeof *this);
        capacity = N;
    }
    void clear() { count = 0; }
    T* append() { return count >= 0 && count < N && count < capacity ? &items[count++] : nullptr; }
    // The count clamped to the list's room, so a damaged count never reads past the items.
    int32_t size() const { return count < 0 ? 0 : (count > N ? N : count); }
};

// Items of the second four-float class, the list 16-byte aligned.
struct alignas(16) ItemList80 : CountedItemList<Float4ValueB, 80> {};
static_assert(sizeof(ItemList80) == 1296 && alignof(ItemList80) == 16 && offsetof(ItemList80, items) == 16);

using FloatList80 = CountedItemList<float, 80>;
struct FloatListPair80 {
    FloatList80 lists[2];
    static void init(FloatListPair80* p) {
        p->lists[0].init();
        p->lists[1].init();
    }
};
static_assert(sizeof(FloatListPair80) == 672);

using PairList5 = CountedItemList<IndexPair, 5>;
static_assert(sizeof(PairList5) == 56);

struct alignas(16) SegmentSet {
    ItemList80 items;
    PairList5 lists[6];  // two, then the four further lists
    static void init(SegmentSet* s) {
        std::memset(s, 0, sizeof *s);
        s->items.init();
        for (PairList5& l : s->lists) l.init();
    }
};
static_assert(sizeof(SegmentSet) == 1632);

struct alignas(16) SegmentSet4 {
    ItemList80 items;
    PairList5 lists[4];
    int64_t time;
    static void init(SegmentSet4* s) {
        std::memset(s, 0, sizeof *s);
        s->items.init();
        for (PairList5& l : s->lists) l.init();
        s->time = -1;
    }
};
static_assert(sizeof(SegmentSet4) == 1536);

struct FloatRecord8 {
    float values[8];
};

// Inputs: 0 GroundPath, 1 EntityList (the entry at the job's argument names the entity), 2 the
// ground positions table. Output 0: the table of FloatListPair80 (the entity's element is written).
void path_distance_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Fills `out` with the distances from A to the path: list 1 to each segment (the first sample
// itself first), list 2 to each sample.
void path_distances(const GroundPath* path, const float* a, FloatListPair80* out);

extern const JobTypeDescriptor g_path_distance_job_type;
extern LuaBoundClass g_index_pair_class;
extern LuaBoundClass g_item_list80_class;
extern LuaBoundClass g_float_list_pair80_class;
extern LuaBoundClass g_segment_set_class;
extern LuaBoundClass g_segment_set4_class;
extern LuaBoundClass g_float_record8_class;
