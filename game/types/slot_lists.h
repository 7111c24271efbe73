#pragma once
// Ranked slot lists: per side and per criterion, the side's entities ranked by the smallest
// criterion value over their candidate item ranges, with the item and the path distance there.
#include <cstddef>
#include <cstdint>

#include "game/types/fixed_lists.h"
#include "game/types/services/world_inputs.h"

struct EntitySlotRef {
    EntityIndex id;
    float distance;
    float path_distance;
    int32_t item;
    int32_t item_end;
};
static_assert(sizeof(EntitySlotRef) == 20 && offsetof(EntitySlotRef, item) == 12);

struct EntityValueRef {
    EntityIndex id;
    float value_a;
    float value_b;
    int32_t item;
};
static_assert(sizeof(EntityValueRef) == 16);

template <typename Entry>
struct RankedLists4 {
    static constexpr int32_t kPerList = 11;
    CountedItemList<Entry, kPerList> lists[4];
    static void init(RankedLists4* r) {
        for (auto& l : r->lists) l.init();
    }
    void clear() {
        for (auto& l : lists) l.clear();
    }
};
using EntitySlotLists4 = RankedLists4<EntitySlotRef>;
using EntityValueLists4 = RankedLists4<EntityValueRef>;
using SideSlotLists = SidePair<EntitySlotLists4>;

// The lists' order: the smaller item first, a negative item counting as the largest; equal items
// by the smaller distance.
bool slot_order(const EntitySlotRef& a, const EntitySlotRef& b);

// Inputs: 0 Word16 (size only), 1 SidePair<EntityList>, 2 table of FloatListPair80, 3 table of
// SegmentSet, 4 the previous SideSlotLists. Output 0: SideSlotLists.
void slot_rank_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

extern const JobTypeDescriptor g_slot_rank_job_type;
extern LuaBoundClass g_entity_slot_ref_class;
extern LuaBoundClass g_entity_slot_lists_class;
extern LuaBoundClass g_entity_value_ref_class;
extern LuaBoundClass g_entity_value_lists_class;
