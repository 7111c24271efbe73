// The entity ordering kernel.
#include "game/types/slots/entity_ordering.h"

#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "game/types/subject.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

namespace {

// Ties an entity to its element in the output table, so that sorting moves these pairs while the
// elements stay in their slots.
struct OrderPair {
    EntityIndex entity;
    uint8_t reserved[7];
    OrderedElement* element;
};
static_assert(sizeof(OrderPair) == 16);

// Two engaged elements compare equal whatever their priority and key, so their mutual order is
// left to the sort. Among the others priority outweighs the key: priority 1 with key 50 goes
// before priority 0 with key 2.
int compare_by_state(const void* pa, const void* pb, void*) {
    const OrderedElement& a = *static_cast<const OrderPair*>(pa)->element;
    const OrderedElement& b = *static_cast<const OrderPair*>(pb)->element;
    const bool ea = a.engaged != 0, eb = b.engaged != 0;
    if (ea && eb) return 0;
    if (ea != eb) return ea ? -1 : 1;
    const bool pa_set = a.priority != 0, pb_set = b.priority != 0;
    if (pa_set != pb_set) return pa_set ? -1 : 1;
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

int compare_by_place(const void* pa, const void* pb, void*) {
    const int32_t a = static_cast<const OrderPair*>(pa)->element->place;
    const int32_t b = static_cast<const OrderPair*>(pb)->element->place;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void swap_pairs(void* a, void* b, size_t, void*) {
    OrderPair t;
    std::memcpy(&t, a, sizeof t);
    std::memcpy(a, b, sizeof t);
    std::memcpy(b, &t, sizeof t);
}
const SortSwap kSwapPairs{swap_pairs};

// Numbering runs even for a single pair, which needs no sort but still has to receive place 0. The
// places go through the pointers straight into the output table.
void sort_and_number(OrderPair* pairs, int32_t n, SortCompare compare) {
    if (n > 1) quicksort_with_swap(pairs, sizeof(OrderPair), compare, &kSwapPairs, 0, n - 1, nullptr);
    for (int32_t i = 0; i < n; ++i) pairs[i].element->place = static_cast<int16_t>(i);
}

}  // namespace

void system_order_entities(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(EntityList));
    kernel_check_size(in[1], sizeof(MatchContext));
    kernel_check_size(in[2], sizeof(Component448));
    if (!in[3].data || !out[0].data) fatal_error("entity ordering: a required table is missing");
    const auto* source = in[3].as<const ComponentTable>();
    kernel_check_size(in[3], static_cast<int32_t>(source->byte_size()));
    kernel_copy_output(in[3], out[0]);
    auto* table = out[0].as<ComponentTable>();
    kernel_check_size(out[0], static_cast<int32_t>(table->byte_size()));
    if (table->stride < static_cast<int32_t>(sizeof(OrderedElement))) fatal_error("entity ordering: the output table's elements are too small");

    const auto* list = in[0].as<const EntityList>();
    const auto* phase = in[2].as<const Component448>();
    const int32_t n = list ? list->size() : 0;
    OrderPair pairs[kMaxEntities];
    // Fills pairs from index 0 and returns the count, so a second call replaces what the first one
    // gathered.
    auto gather = [&](bool only_focus, EntityIndex focus) {
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            const EntityIndex e = list->entities[i];
            if (only_focus && e != focus) continue;
            auto* element = static_cast<OrderedElement*>(table->element(e));
            if (!element) continue;  // no element to order
            pairs[count].entity = e;
            pairs[count].element = element;
            ++count;
        }
        return count;
    };
    int32_t count = 0;
    double focus_number = 0;
    if (phase && phase->phase == kFocusOrderPhase &&
        context_number(in[1].as<const MatchContext>(), context_keys::kFocusEntity, &focus_number)) {
        const int64_t f = static_cast<int64_t>(focus_number);
        // A negative number means no entity; otherwise the low byte is the index, so 5 selects
        // entity 5.
        count = gather(true, f < 0 ? kNoEntity : static_cast<EntityIndex>(f & 0xff));
    }
    // Covers another phase, a context without the focus number, and a focus entity that is not
    // listed or has no element: the whole list is ordered instead.
    if (count == 0) count = gather(false, kNoEntity);
    sort_and_number(pairs, count, compare_by_state);

    const EntityIndex lead = phase ? phase->lead_entities[0] : kNoEntity;
    if (lead == kNoEntity) return;
    // Walks the sorted pairs from the front. Meeting an engaged element before the lead ends the
    // walk, because the lead may not pass it; a lead already at place 0 needs no move.
    for (int32_t i = 0; i < count; ++i) {
        if (pairs[i].entity == lead && pairs[i].element->place != 0) {
            // -1 is below each place just assigned, so sorting by place brings the lead forward
            // and keeps the others in sequence: A 0, B 1, lead 2 becomes lead 0, A 1, B 2. Sorting
            // by state again would undo the move.
            pairs[i].element->place = -1;
            sort_and_number(pairs, count, compare_by_place);
            return;
        }
        if (pairs[i].element->engaged != 0) return;
    }
}

const JobTypeDescriptor g_order_entities_job_type =
    make_job_type(system_order_entities, hash_name32("system_order_entities"));
static const JobTypeRegistration s_order_entities_job(g_order_entities_job_type);
