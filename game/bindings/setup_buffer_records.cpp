// Setup buffer records: member-wise construction and copies, and the holder's slot exchange.
#include "game/bindings/setup_buffer_records.h"

#include <cstring>
#include <limits>

// Copies setup records field by field, gives them their starting values, and moves a holder's
// transform state to and from a tagged slot. Assigning a record ends in its buffer set, where the
// graphic map and payloads are copied and the items then renamed for the destination. The holder
// embeds one record, shares two counted objects and borrows a scene node, which attach must supply
// before read_slot can succeed.
Bytes8K* copy_bytes8k_range(const Bytes8K* first, const Bytes8K* last, Bytes8K* destination) {
    // An empty range returns the destination unchanged. The ranges must not overlap, since each
    // block goes through memcpy.
    for (; first != last; ++first, ++destination) std::memcpy(destination, first, sizeof(Bytes8K));
    return destination;
}

SetupEnginePart::SetupEnginePart() : vectors{}, word_a(0), word_b(0), word_c(0), byte_d(kInitialByte), tail{} {}

SetupBufferSet::SetupBufferSet() : optional_word(0), has_optional_word(0) {}

void SetupBufferSet::assign(SetupBufferSet& destination, const SetupBufferSet& source) {
    const bool distinct = &destination != &source;
    SetupEnginePart& de = destination.engine;
    const SetupEnginePart& se = source.engine;
    std::memcpy(de.vectors, se.vectors, sizeof de.vectors);
    de.word_a = se.word_a;
    de.word_b = se.word_b;
    de.word_c = se.word_c;
    de.byte_d = se.byte_d;
    if (distinct) std::memmove(de.tail, se.tail, sizeof de.tail);

    // The map: its inline slots and its fields.
    GraphicSet19& dg = destination.graphics;
    const GraphicSet19& sg = source.graphics;
    if (distinct) {
        std::memcpy(dg.slot_map.slots, sg.slot_map.slots, sizeof dg.slot_map.slots);
        dg.slot_map.fields = sg.slot_map.fields;
        copy_bytes8k_range(sg.payloads, sg.payloads + GraphicSet19::kEntries, dg.payloads);
    }
    // Has to follow the map copy: the slots arrive as raw bytes, so until this runs they may still
    // hold addresses inside the source's buffers.
    dg.name_items();

    destination.has_optional_word = source.has_optional_word;
    // Without a source word the destination keeps its old one, so optional_word means something
    // only while has_optional_word is set.
    if (source.has_optional_word) destination.optional_word = source.optional_word;
}

SetupBufferRecord::SetupBufferRecord()
    : lead{}, word(0), scale(6.0f), items{}, limit(666.0f), offset(0.0f), words_a{},
      bound_lo(std::numeric_limits<float>::infinity()), bound_hi(std::numeric_limits<float>::infinity()),
      bias(0.0f), words_b{}, flag(0) {}

void SetupBufferRecord::assign(SetupBufferRecord& destination, const SetupBufferRecord& source) {
    std::memcpy(destination.lead, source.lead, sizeof destination.lead);
    destination.word = source.word;
    destination.scale = source.scale;
    if (&destination != &source) std::memcpy(destination.items, source.items, sizeof destination.items);
    destination.limit = source.limit;
    destination.offset = source.offset;
    for (int i = 0; i < 11; ++i) destination.words_a[i] = source.words_a[i];
    destination.bound_lo = source.bound_lo;
    destination.bound_hi = source.bound_hi;
    destination.bias = source.bias;
    for (int i = 0; i < 13; ++i) destination.words_b[i] = source.words_b[i];
    SetupBufferSet::assign(destination.buffers, source.buffers);
    destination.flag = source.flag;
}

SetupSlot* TaggedSlotTable::find(uint32_t tag) {
    for (int32_t i = 0; i < kSlots; ++i)
        if (tags[i] == tag) return &slots[i];
    return nullptr;
}

SetupRecordHolder::SetupRecordHolder() : reserved_{} {}

SetupRecordHolder::~SetupRecordHolder() {
    if (helper_) helper_->release();
    if (embedded_) embedded_->release();
    record_.buffers.graphics.clear();
}

// Each new reference is taken before the old one is dropped. Attaching the same helper again at a
// count of 1 goes 1, 2, 1; the other order would reach 0 and delete it. A null argument leaves
// that member empty, and the node is stored without a reference.
void SetupRecordHolder::attach(SetupSceneNode* node, SetupSharedObject* helper, SetupSharedObject* embedded) {
    node_ = node;
    if (helper) helper->add_ref();
    if (helper_) helper_->release();
    helper_ = helper;
    if (embedded) embedded->add_ref();
    if (embedded_) embedded_->release();
    embedded_ = embedded;
}

bool SetupRecordHolder::write_slot(TaggedSlotTable& table) const {
    SetupSlot* slot = table.find(kSetupSlotTag);
    if (!slot) return false;
    for (int v = 0; v < 5; ++v) std::memcpy(slot->vectors[v], state_vectors[v].values, sizeof slot->vectors[v]);
    for (int i = 0; i < 3; ++i) slot->ints[i] = state_ints[i];
    // The last int and the marker come from the helper, not from the holder's own state; the
    // slot's reserved and pad bytes keep what they had.
    slot->ints[3] = helper_ ? helper_->exported_int : 0;
    slot->marker = helper_ ? helper_->exported_byte : 0;
    return true;
}

bool SetupRecordHolder::read_slot(TaggedSlotTable& table) {
    SetupSlot* slot = table.find(kSetupSlotTag);
    if (!slot || !node_) return false;
    // The slot goes to the node only; state_vectors and state_ints are not updated from it.
    node_->apply_slot(*slot, transform_value);
    current_transform = &cached_transform;
    node_->transform_for(transform_value, cached_transform);
    return true;
}
