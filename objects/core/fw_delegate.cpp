/*
 * Implements the handler list that an event switches to when a second handler is added, working
 * only through each delegate's table and so independent of the signature. Raises are bracketed by
 * begin and end calls that count nesting in the record. While that depth is above zero, removal
 * only empties a slot, so indexes held by a running raise stay valid; the gaps are closed when the
 * depth returns to zero.
 */
#include "objects/core/fw_delegate.h"

namespace {
// The capacity word of a fresh vector is 0x01000002: inline, with room for two. A heap block
// stores its bare capacity, which leaves the top byte zero and so reads as not inline.
constexpr uint32_t kInlineFlag = 0x01000000u;
constexpr uint32_t kCapacityMask = 0x00FFFFFFu;

void init_vector(FwDelegateVector* v) {
    v->data = v->inline_room;
    v->count = 0;
    v->capacity_word = kInlineFlag | 2;
}

void destroy_all(FwDelegateVector* v, const FwDelegateTable* empty) {
    for (uint32_t i = v->count; i-- > 0;) {
        v->data[i].table->destroy(&v->data[i], 0);
        v->data[i].table = empty;
    }
    v->count = 0;
}
}  // namespace

FwEventRecord::FwEventRecord(const FwDelegateTable* empty) : empty_table(empty) {
    init_vector(&handlers);
    handlers.inline_room[0].table = empty;
    handlers.inline_room[1].table = empty;
}

FwEventRecord::~FwEventRecord() {
    destroy_all(&handlers, empty_table);
    if (!handlers.is_inline()) fw_mem_free(handlers.data);
}

bool fw_delegate_vector_grow(FwDelegateVector* v, uint32_t minimum, const FwDelegateTable* empty) {
    const uint32_t capacity = v->capacity();
    // Doubles, or takes the minimum if that is larger: capacity 2 becomes 4, or 5 when 5 is asked
    // for. A size above 24 bits would spill into the flag byte, so it is refused. Both failure
    // returns leave the vector untouched.
    uint32_t grown = capacity ? capacity * 2 : 1;
    if (minimum > grown) grown = minimum;
    if (grown > kCapacityMask) return false;
    FwDelegateStorage* block = static_cast<FwDelegateStorage*>(fw_mem_alloc(sizeof(FwDelegateStorage) * grown));
    if (!block) return false;
    for (uint32_t i = 0; i < v->count; ++i) v->data[i].table->move_into(&v->data[i], &block[i]);
    for (uint32_t i = v->count; i-- > 0;) {
        v->data[i].table->destroy(&v->data[i], 0);
        v->data[i].table = empty;
    }
    if (!v->is_inline()) fw_mem_free(v->data);
    v->capacity_word = grown;
    v->data = block;
    return true;
}

void fw_delegate_vector_assign(FwDelegateVector* v, const FwDelegateStorage* first, const FwDelegateStorage* last,
                               const FwDelegateTable* empty) {
    const uint32_t n = static_cast<uint32_t>(last - first);
    if (v->count < n && v->capacity() < n) {
        // The old handlers are to be replaced anyway, so they go first and the growth has nothing
        // to move. If it fails, the vector stays empty.
        destroy_all(v, empty);
        if (!fw_delegate_vector_grow(v, n, empty)) return;
    }
    const uint32_t common = v->count < n ? v->count : n;
    for (uint32_t i = 0; i < common; ++i) {
        if (&v->data[i] == &first[i]) continue;
        fw_delegate_destroy_in_place(&v->data[i]);
        first[i].table->copy_into(&first[i], &v->data[i]);
    }
    if (v->count < n) {
        for (uint32_t i = v->count; i < n; ++i) first[i].table->copy_into(&first[i], &v->data[i]);
    } else {
        for (uint32_t i = v->count; i-- > n;) fw_delegate_destroy_in_place(&v->data[i]);
    }
    v->count = n;
}

void fw_event_add_handler(FwEventRecord* record, const FwDelegateStorage* delegate) {
    if (!record || !fw_delegate_is_bound(delegate)) return;
    FwDelegateVector* v = &record->handlers;
    if (v->count >= v->capacity() && !fw_delegate_vector_grow(v, 0, record->empty_table)) return;
    delegate->table->copy_into(delegate, &v->data[v->count]);
    v->count += 1;
}

void fw_event_remove_handler(FwEventRecord* record, const FwDelegateStorage* delegate) {
    if (!record || !fw_delegate_is_bound(delegate)) return;
    FwDelegateVector* v = &record->handlers;
    for (uint32_t i = 0; i < v->count; ++i) {
        FwDelegateStorage* h = &v->data[i];
        if (h->table->equals(h, delegate)) {
            fw_delegate_destroy_in_place(h);
            record->purge_pending = 1;
            break;
        }
    }
    if (record->raise_depth == 0 && record->purge_pending == 1) fw_event_purge_unbound(record);
}

void fw_event_purge_unbound(FwEventRecord* record) {
    FwDelegateVector* v = &record->handlers;
    uint32_t i = 0;
    while (i < v->count) {
        if (fw_delegate_is_bound(&v->data[i])) {
            ++i;
            continue;
        }
        fw_delegate_destroy_in_place(&v->data[i]);
        // Shifts the later handlers down, which keeps their order: A, empty, C becomes A, C with
        // count 2. The index i stays put because the next handler now sits there.
        for (uint32_t j = i + 1; j < v->count; ++j) {
            // A list's move_into overwrites the record pointer without releasing it, so the
            // destination is destroyed first.
            fw_delegate_destroy_in_place(&v->data[j - 1]);
            v->data[j].table->move_into(&v->data[j], &v->data[j - 1]);
        }
        v->count -= 1;
        fw_delegate_destroy_in_place(&v->data[v->count]);
    }
    record->purge_pending = 0;
}

void fw_event_begin_raise(FwEventRecord* record) {
    // The extra reference keeps the record alive if a handler destroys the event it was called
    // from.
    record->add_ref();
    record->raise_depth += 1;
}

void fw_event_end_raise(FwEventRecord* record) {
    record->raise_depth -= 1;
    if (record->raise_depth == 0 && record->purge_pending == 1) fw_event_purge_unbound(record);
    // Comes last because it may drop the final reference and destroy the record.
    record->release();
}

FwEventRecord* fw_event_record_copy(const FwEventRecord* source, const FwDelegateTable* empty) {
    FwEventRecord* copy = fw_new<FwEventRecord>(empty);
    if (copy && source) {
        fw_delegate_vector_assign(&copy->handlers, source->handlers.data,
                                  source->handlers.data + source->handlers.count, empty);
    }
    return copy;
}

void fw_single_delegate_add(FwDelegateStorage* self, const FwDelegateStorage* other) {
    if (!fw_delegate_is_bound(other)) return;
    const FwDelegateTable* list = self->table->list_table;
    const FwDelegateTable* empty = self->table->empty_table;
    // Without a record the slot keeps its single handler rather than losing both.
    FwEventRecord* record = fw_new<FwEventRecord>(empty);
    if (!record) return;
    FwDelegateStorage held;
    // The held handler is copied out before its slot is overwritten; the slot then takes over the
    // reference that fw_new returned.
    self->table->copy_into(self, &held);
    self->table->destroy(self, 0);
    self->table = list;
    self->as<FwEventRecord*>() = record;
    // The handler held so far stays first.
    fw_event_add_handler(record, &held);
    fw_event_add_handler(record, other);
    held.table->destroy(&held, 0);
}

void fw_single_delegate_remove(FwDelegateStorage* self, const FwDelegateStorage* other) {
    if (!fw_delegate_is_bound(other)) return;
    if (!self->table->equals(self, other)) return;
    fw_delegate_destroy_in_place(self);
}
