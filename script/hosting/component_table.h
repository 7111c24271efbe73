#pragma once
// Entities, component tables and the per-entity kernel convention.
//
// An entity is a small index; the data of one component type lives in a ComponentTable that holds
// one fixed-size element per entity having that component. Kernels (SystemFn) run for one entity
// on the job system's workers and see only the references of their job: ComponentRef entries that
// give a size and a pointer for every value read and written.
#include <cstddef>
#include <cstdint>

#include "script/binding/registries.h"

struct LuaClassDescriptor;

using EntityIndex = uint8_t;
constexpr EntityIndex kNoEntity = 128;
constexpr int32_t kMaxEntities = 128;

constexpr size_t align_up(size_t x, size_t a) { return (x + a - 1) & ~(a - 1); }

// One contiguous block per component type: this header, the element area starting at the first
// address after the header aligned to `alignment`, then one entity byte per slot.
struct ComponentTable {
    static constexpr size_t kHeaderSize = 144;

    int32_t alignment;  // a power of two
    int32_t stride;     // bytes per element
    int32_t count;      // used slots: 0 to count - 1
    int32_t capacity;
    EntityIndex slot_of_entity[kMaxEntities];  // kNoEntity: no element

    // align_up(144, max(a, 4)) + align_up(capacity x stride, a) + capacity.
    static size_t byte_size(int32_t alignment, int32_t stride, int32_t capacity);
    size_t byte_size() const { return byte_size(alignment, stride, capacity); }

    // A new empty table from the engine heap, allocated at its alignment. Null when the heap
    // refuses or the arguments are not a table (alignment not a power of two up to 4096, negative
    // stride or capacity, capacity above 128).
    static ComponentTable* create(int32_t alignment, int32_t stride, int32_t capacity);
    static void destroy(ComponentTable* table);

    // The one element-addressing rule: the first aligned address after the header plus slot x stride.
    uint8_t* element_area() {
        const uintptr_t base = reinterpret_cast<uintptr_t>(this) + kHeaderSize;
        return reinterpret_cast<uint8_t*>(align_up(base, static_cast<size_t>(alignment)));
    }
    const uint8_t* element_area() const { return const_cast<ComponentTable*>(this)->element_area(); }
    uint8_t* slot_element(int32_t slot) { return element_area() + static_cast<size_t>(slot) * stride; }
    EntityIndex* entity_of_slot() {
        return element_area() + align_up(static_cast<size_t>(capacity) * stride, static_cast<size_t>(alignment));
    }
    const EntityIndex* entity_of_slot() const { return const_cast<ComponentTable*>(this)->entity_of_slot(); }

    // The element of entity e; null for kNoEntity, any value above it, or an entity without one.
    void* element(uint32_t e) {
        if (e >= static_cast<uint32_t>(kMaxEntities)) return nullptr;
        const EntityIndex slot = slot_of_entity[e];
        return slot == kNoEntity ? nullptr : slot_element(slot);
    }
    const void* element(uint32_t e) const { return const_cast<ComponentTable*>(this)->element(e); }

    // The element of e, taking the next free slot when e has none. The bytes of a new element are
    // not initialised. Null when e is not an entity or the table is full.
    void* insert(uint32_t e);
    // Removes e's element; the last used slot moves into the hole so that slots stay 0 to count - 1.
    // False when e has no element.
    bool remove(uint32_t e);
    // No used slots; every entity maps to kNoEntity.
    void clear();
};
static_assert(offsetof(ComponentTable, slot_of_entity) == 16 && sizeof(ComponentTable) == 144);

// The class a table's elements were made as: the bound class of the first script insert or typed
// view, kept for the table's life (clearing or emptying it keeps it: a holder reading the elements
// as that class may still hold the table). The header has no word to spare, so the record lives
// beside the table, keyed by its address: `create` and `destroy` drop the record of their address,
// and an owner that places tables in blocks of its own drops (or moves) the records of its tables
// when it frees (or moves) them. Null for a table without one. Safe from any thread.
LuaClassDescriptor* table_element_record(const ComponentTable* table);
// Records d for a table without a record; returns the record that holds afterwards.
LuaClassDescriptor* record_table_element_class(const ComponentTable* table, LuaClassDescriptor* d);
void forget_table_element_class(const ComponentTable* table);
// The table moved from `from` to `to`: so does its record (none at `to` when it had none).
void move_table_element_class(const ComponentTable* from, const ComponentTable* to);

// The fixed list of entities handed to systems and job producers: count, capacity 128, the grow
// step word (0: the list never grows), then the entity bytes.
struct EntityList {
    int32_t count;
    int32_t capacity;
    int64_t grow_step;
    EntityIndex entities[kMaxEntities];

    static EntityList make() { return EntityList{0, kMaxEntities, 0, {}}; }
    // Appends one entity; false (and nothing changed) when the list is full.
    bool push(EntityIndex e) {
        if (count < 0 || count >= kMaxEntities) return false;
        entities[count++] = e;
        return true;
    }
    // Count clamped to 0..128, so that a damaged count never reads past the bytes.
    int32_t size() const { return count < 0 ? 0 : (count > kMaxEntities ? kMaxEntities : count); }
};
static_assert(offsetof(EntityList, entities) == 16 && sizeof(EntityList) == 144);

// One entry of a kernel's input or output list. The size is written as a full 64-bit value;
// kernels compare its low 32 bits.
struct ComponentRef {
    int64_t size;
    void* data;  // null: the entity lacks the value

    int32_t size32() const { return static_cast<int32_t>(static_cast<uint64_t>(size)); }
    template <class T>
    T* as() const {
        return static_cast<T*>(data);
    }
};
static_assert(sizeof(ComponentRef) == 16 && offsetof(ComponentRef, data) == 8);

// The job as its kernel receives it: the job-type descriptor and the 64-bit argument, which
// kernels read as a signed 32-bit integer. The rest of the job follows and belongs to the job
// system.
struct EntityContext {
    JobTypeDescriptor descriptor;
    int64_t argument;

    int32_t argument32() const { return static_cast<int32_t>(static_cast<uint64_t>(argument)); }
    // The argument as an entity: negative values mean no entity.
    EntityIndex entity() const {
        const int32_t v = argument32();
        return v < 0 || v > kNoEntity ? kNoEntity : static_cast<EntityIndex>(v);
    }
};
static_assert(offsetof(EntityContext, argument) == 16 && sizeof(EntityContext) == 24);

// The kernel signature: step in seconds, the job, its inputs, an argument no kernel reads, its
// outputs. Kernels have no direct callers; the job system runs them.
using SystemFn = void (*)(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                          ComponentRef* outputs);

// A job type's static descriptor: the kernel and a type id. Producers copy it into every record;
// the job system runs a record through the kernel its descriptor names.
inline JobTypeDescriptor make_job_type(SystemFn kernel, uint64_t id) {
    return JobTypeDescriptor{{reinterpret_cast<uint64_t>(kernel), id}};
}
inline SystemFn job_type_kernel(const JobTypeDescriptor& d) { return reinterpret_cast<SystemFn>(d.words[0]); }

// Kernel helpers. A present reference whose size differs from the expected one ends the process.
void kernel_check_size(const ComponentRef& ref, int32_t expected);
// Copies the current value of an output from its input, unless both refer to the same memory or
// either is absent; the length is the output's size.
void kernel_copy_output(const ComponentRef& input, const ComponentRef& output);
