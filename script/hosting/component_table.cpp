/*
 * Stores elements densely with two maps that mirror each other, slot_of_entity and entity_of_slot,
 * so no lookup has to search. insert takes the slot numbered count, remove fills its hole from the
 * last slot, and both change the maps and count together. Beside the tables, one map guarded by a
 * mutex ties a table's address to its element class. The table operations take no lock of their
 * own around the slots.
 */
#include "script/hosting/component_table.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

namespace {
struct ElementClassRecords {
    std::mutex mutex;
    std::unordered_map<const ComponentTable*, LuaClassDescriptor*> by_table;
};
// Never destroyed: tables may be destroyed by other objects' static destructors.
ElementClassRecords& element_class_records() {
    static auto* records = new ElementClassRecords;
    return *records;
}
}  // namespace

LuaClassDescriptor* table_element_record(const ComponentTable* table) {
    ElementClassRecords& r = element_class_records();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.by_table.find(table);
    return it == r.by_table.end() ? nullptr : it->second;
}

LuaClassDescriptor* record_table_element_class(const ComponentTable* table, LuaClassDescriptor* d) {
    ElementClassRecords& r = element_class_records();
    std::lock_guard<std::mutex> lock(r.mutex);
    // emplace leaves an existing entry alone, so the first class recorded wins and a later caller
    // gets that one back.
    return r.by_table.emplace(table, d).first->second;
}

void forget_table_element_class(const ComponentTable* table) {
    ElementClassRecords& r = element_class_records();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.by_table.erase(table);
}

void move_table_element_class(const ComponentTable* from, const ComponentTable* to) {
    ElementClassRecords& r = element_class_records();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.by_table.find(from);
    LuaClassDescriptor* d = it == r.by_table.end() ? nullptr : it->second;
    if (it != r.by_table.end()) r.by_table.erase(it);
    // A table without a record must also clear the new address, or a record left there would pass
    // for its own.
    if (d) r.by_table[to] = d;
    else r.by_table.erase(to);
}

size_t ComponentTable::byte_size(int32_t alignment, int32_t stride, int32_t capacity) {
    const size_t a = static_cast<size_t>(alignment);
    // With alignment 64, stride 12 and capacity 10: 192 + 128 + 10 = 330 bytes.
    return align_up(kHeaderSize, a < 4 ? 4 : a) + align_up(static_cast<size_t>(capacity) * static_cast<size_t>(stride), a) +
           static_cast<size_t>(capacity);
}

ComponentTable* ComponentTable::create(int32_t alignment, int32_t stride, int32_t capacity) {
    if (alignment <= 0 || alignment > 4096 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (stride < 0 || capacity < 0 || capacity > kMaxEntities) return nullptr;
    const size_t size = byte_size(alignment, stride, capacity);
    auto* table = static_cast<ComponentTable*>(engine_heap().allocate(size, static_cast<size_t>(alignment)));
    if (!table) return nullptr;
    forget_table_element_class(table);  // a table freed at this address by its owner's block
    table->alignment = alignment;
    table->stride = stride;
    table->count = 0;
    table->capacity = capacity;
    std::memset(table->slot_of_entity, kNoEntity, sizeof table->slot_of_entity);
    // Needs alignment, stride and capacity already set, since entity_of_slot() computes its
    // address from them.
    std::memset(table->entity_of_slot(), kNoEntity, static_cast<size_t>(capacity));
    return table;
}

void ComponentTable::destroy(ComponentTable* table) {
    if (!table) return;
    // Must come before the free: afterwards another thread could get the same address and record a
    // class, which this call would then erase.
    forget_table_element_class(table);
    engine_heap().free(table);
}

void* ComponentTable::insert(uint32_t e) {
    if (e >= static_cast<uint32_t>(kMaxEntities)) return nullptr;
    // Tested before the capacity, so an entity that has an element gets it back even from a full
    // table.
    if (slot_of_entity[e] != kNoEntity) return slot_element(slot_of_entity[e]);
    if (count >= capacity) return nullptr;
    const int32_t slot = count++;
    slot_of_entity[e] = static_cast<EntityIndex>(slot);
    entity_of_slot()[slot] = static_cast<EntityIndex>(e);
    return slot_element(slot);
}

bool ComponentTable::remove(uint32_t e) {
    if (e >= static_cast<uint32_t>(kMaxEntities) || slot_of_entity[e] == kNoEntity) return false;
    const int32_t hole = slot_of_entity[e];
    const int32_t last = count - 1;
    EntityIndex* owners = entity_of_slot();
    // With entities 5, 9, 7 in slots 0 to 2, removing 5 copies 7's element into slot 0 and leaves
    // 7, 9. Pointers to the moved element held from before no longer refer to it.
    if (hole != last) {
        std::memcpy(slot_element(hole), slot_element(last), static_cast<size_t>(stride));
        const EntityIndex moved = owners[last];
        owners[hole] = moved;
        slot_of_entity[moved] = static_cast<EntityIndex>(hole);
    }
    owners[last] = kNoEntity;
    slot_of_entity[e] = kNoEntity;
    count = last;
    return true;
}

void ComponentTable::clear() {
    count = 0;
    std::memset(slot_of_entity, kNoEntity, sizeof slot_of_entity);
    std::memset(entity_of_slot(), kNoEntity, static_cast<size_t>(capacity));
}

void kernel_check_size(const ComponentRef& ref, int32_t expected) {
    if (ref.data && ref.size32() != expected) fatal_error("component table: a reference of the wrong size");
}

void kernel_copy_output(const ComponentRef& input, const ComponentRef& output) {
    if (!input.data || !output.data || input.data == output.data) return;
    // The input must hold at least the output's size in bytes, and the two must not partly
    // overlap, as memcpy requires.
    std::memcpy(output.data, input.data, static_cast<size_t>(static_cast<uint32_t>(output.size32())));
}
