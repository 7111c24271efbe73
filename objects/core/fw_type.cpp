/*
 * Keeps the process-wide registry of runtime types and answers what is asked of it: which type a
 * symbol has, whether one type is another, how to cast or create an object. A getter looks the
 * symbol up under the recursive registration lock; on a miss it builds the type with the given
 * factory, enters it in the symbol list and the index table, then runs its init, which can fill in
 * base, interfaces and members. Casts and is-tests walk those links without locking. Creation
 * functions sit in a separate list, keyed by symbol, under the registration lock.
 */
#include "objects/core/fw_type.h"

#include <new>

#include "objects/core/fw_inline_vector.h"
#include "objects/core/fw_object.h"

// Guards only the index table. Registration takes it while already holding the registration lock,
// so code holding this one must not ask for that one.
constinit SlimLock g_fw_type_table_lock;

namespace {

// Registration runs on the start-up thread; the lock is recursive so a type-init may obtain
// further types (its base, its interfaces, its own type) while the core registers it.
std::recursive_mutex& registration_lock() {
    // Allocated once and never deleted, so the lock still works for calls made while static
    // objects are being destroyed.
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

// Types by symbol (symbols are dense, so a plain array serves) and in registration order.
constinit FwList<FwType*> s_by_symbol{};
// The global type table: inline capacity 0, reset by the framework's stop.
constinit FwInlineVector<FwType*, 0> s_table;

struct FactoryEntry {
    FwSymbol symbol;
    FwCreateFunction create;
};
constinit FwList<FactoryEntry> s_factories{};

FwType* lookup_locked(FwSymbol symbol) {
    // Null covers both a number past the end and a gap: registering symbol 5 in a list of 3 adds
    // entries 3, 4 and 5, and 3 and 4 stay null.
    return symbol < s_by_symbol.count ? s_by_symbol[symbol] : nullptr;
}

// Every growth comes before the type is stored: one that cannot be had (std::bad_alloc) leaves
// the type in neither table.
void register_locked(FwType* type) {
    while (s_by_symbol.count <= type->symbol) s_by_symbol.push(nullptr);
    {
        std::lock_guard<SlimLock> guard(g_fw_type_table_lock);
        s_table.push(type);
        type->index = s_table.count - 1;
    }
    s_by_symbol[type->symbol] = type;
}

}  // namespace

void FwTypeInitContext::set_base(FwType* base) const {
    if (FwClassType* c = class_type()) c->base_type = base;
}

FwClassType* FwTypeInitContext::class_type() const {
    if (!type) return nullptr;
    const FwTypeShape s = type->shape();
    // The shape is checked before the downcast because value and enum types come through here too;
    // for those the answer is null and set_base does nothing.
    return (s == FwTypeShape::kClass || s == FwTypeShape::kInterface) ? static_cast<FwClassType*>(type) : nullptr;
}

bool FwClassType::accepts(const FwType* other) const {
    if (!other) return false;
    // The object type takes every class and interface, even one whose base chain does not lead to
    // it; value and enum shapes are refused.
    if (this == fw_core_object_type()) {
        const FwTypeShape s = other->shape();
        return s == FwTypeShape::kClass || s == FwTypeShape::kInterface;
    }
    return fw_type_is(other, this);
}

bool FwEnumType::box_value(int32_t identity, FwObject** out) const {
    *out = nullptr;
    // The first entry with the value decides. False means an unknown value, no box function, or a
    // box function that gave null.
    for (const FwEnumEntry& e : entries) {
        if (e.value == identity) {
            *out = box_function ? box_function(identity) : nullptr;
            return *out != nullptr;
        }
    }
    return false;
}

FwType* fw_type_get_by_symbol(FwSymbol symbol, FwTypeFactory factory, FwTypeInit init) {
    std::lock_guard<std::recursive_mutex> guard(registration_lock());
    // A type already registered is returned as it is, and the factory and init passed are ignored.
    // During an init the same thread can get the type half filled here, while other threads wait
    // for the lock.
    if (FwType* found = lookup_locked(symbol)) return found;
    if (!factory) return nullptr;
    FwType* type = factory(symbol);
    if (!type) return nullptr;
    // Must precede the registration, which uses the symbol as the list position.
    type->symbol = symbol;
    // Registered before the init runs: a getter re-entered from the init finds it.
    register_locked(type);
    if (init) {
        FwTypeInitContext context{type};
        init(&context);
    }
    return type;
}

FwType* fw_type_get_by_name(const char* name, FwTypeFactory factory, FwTypeInit init) {
    return fw_type_get_by_symbol(fw_symbol_from_name(name), factory, init);
}

FwType* fw_type_find(FwSymbol symbol) {
    std::lock_guard<std::recursive_mutex> guard(registration_lock());
    return lookup_locked(symbol);
}

FwType* fw_type_construct(void* memory, FwSymbol symbol, bool is_interface) {
    // Builds in the caller's memory without checking it, so the callers test for null first.
    return new (memory) FwClassType(symbol, is_interface);
}

FwType* fw_type_factory_class(FwSymbol symbol) {
    void* memory = fw_mem_alloc(kFwClassTypeSize);
    return memory ? fw_type_construct(memory, symbol, false) : nullptr;
}

FwType* fw_type_factory_interface(FwSymbol symbol) {
    void* memory = fw_mem_alloc(kFwClassTypeSize);
    return memory ? fw_type_construct(memory, symbol, true) : nullptr;
}

FwType* fw_type_factory_value(FwSymbol symbol) {
    void* memory = fw_mem_alloc(sizeof(FwValueType));
    return memory ? new (memory) FwValueType(symbol) : nullptr;
}

FwType* fw_enum_type_construct(FwSymbol symbol, FwEnumBoxFunction box) {
    void* memory = fw_mem_alloc(sizeof(FwEnumType));
    return memory ? new (memory) FwEnumType(symbol, box) : nullptr;
}

void fw_type_init_empty(FwTypeInitContext*) {}

void fw_type_init_base_object(FwTypeInitContext* context) { context->set_base(fw_core_object_type()); }

const char* fw_type_name(const FwType* type) { return type ? fw_symbol_text(type->symbol) : ""; }

namespace {
FwClassType* as_class(FwType* type) {
    FwTypeInitContext c{type};
    return c.class_type();
}
const FwClassType* as_class(const FwType* type) { return as_class(const_cast<FwType*>(type)); }
}  // namespace

void fw_type_add_interface(FwType* type, FwType* interface_type, int32_t offset) {
    // The offset is the distance in bytes from the object's start to its part for this interface;
    // fw_dynamic_cast adds it.
    if (FwClassType* c = as_class(type)) c->interfaces.push({interface_type, offset});
}

void fw_type_add_member(FwType* type, FwMemberRecord* record) {
    if (FwClassType* c = as_class(type); c && record) c->members.push(record);
}

void fw_type_add_event_member(FwType* type, FwMemberRecord* record) {
    if (FwClassType* c = as_class(type); c && record) c->members.push(record);
}

bool fw_type_is(const FwType* type, const FwType* ancestor) {
    if (!type || !ancestor) return false;
    // A type counts as its own ancestor. Each interface is searched with its own bases and
    // interfaces, so these links must never form a cycle: visited types are not remembered.
    for (const FwType* t = type; t; t = t->base()) {
        if (t == ancestor) return true;
        if (const FwClassType* c = as_class(t)) {
            for (const FwInterfaceEntry& e : c->interfaces) {
                if (fw_type_is(e.type, ancestor)) return true;
            }
        }
    }
    return false;
}

void* fw_dynamic_cast(const FwType* type, FwObject* object) {
    if (!type || !object) return nullptr;
    if (type == fw_core_object_type()) return object;
    for (const FwType* t = object->get_type(); t; t = t->base()) {
        if (t == type) return object;
        if (const FwClassType* c = as_class(t)) {
            for (const FwInterfaceEntry& e : c->interfaces) {
                // With the object at 0x1000 and an entry offset of 16 the result is 0x1010. The
                // listed entry's offset also serves when the match is an ancestor of that
                // interface. A match on the base chain returns the object's address unchanged.
                if (fw_type_is(e.type, type)) return reinterpret_cast<char*>(object) + e.offset;
            }
        }
    }
    return nullptr;
}

FwFactoryChangeHook g_fw_factory_change_hook = nullptr;

void fw_register_factory(FwType* type, FwCreateFunction create) {
    if (!type) return;
    std::lock_guard<std::recursive_mutex> guard(registration_lock());
    if (FwClassType* c = as_class(type)) c->create = create;
    // Replacing an existing entry keeps one per symbol, which fw_unregister_factory relies on when
    // it stops at the first match.
    bool found = false;
    for (FactoryEntry& e : s_factories) {
        if (e.symbol == type->symbol) {
            e.create = create;
            found = true;
            break;
        }
    }
    if (!found) s_factories.push({type->symbol, create});
    // Runs after the list and the class agree, with the registration lock still held.
    if (g_fw_factory_change_hook) g_fw_factory_change_hook(type->symbol, create);
}

void fw_unregister_factory(FwSymbol symbol) {
    std::lock_guard<std::recursive_mutex> guard(registration_lock());
    for (uint32_t i = 0; i < s_factories.count; ++i) {
        if (s_factories[i].symbol == symbol) {
            s_factories.remove_at(i);
            break;
        }
    }
    if (FwClassType* c = as_class(lookup_locked(symbol))) c->create = nullptr;
    // Called with null even when the symbol had no factory.
    if (g_fw_factory_change_hook) g_fw_factory_change_hook(symbol, nullptr);
}

FwObject* fw_create_object(FwSymbol symbol) {
    FwCreateFunction create = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(registration_lock());
        for (const FactoryEntry& e : s_factories) {
            if (e.symbol == symbol) create = e.create;
        }
    }
    // Called after the lock is released, so creating an object does not hold up registration on
    // other threads.
    return create ? create() : nullptr;
}

bool fw_has_factory(FwSymbol symbol) {
    std::lock_guard<std::recursive_mutex> guard(registration_lock());
    for (const FactoryEntry& e : s_factories)
        if (e.symbol == symbol) return true;
    return false;
}

FwType* fw_core_object_type() {
    static FwType* s_type;
    // The empty init matters: fw_type_init_base_object would make this type its own base, and
    // walks up the chain would not end.
    return fw_type_cached(s_type, "Object", fw_type_factory_class, fw_type_init_empty);
}

FwType* fw_core_object_interface_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IObject", fw_type_factory_interface, fw_type_init_empty);
}

// Readers hold the lock only for the read of one entry.
FwType* fw_type_at(uint32_t index) {
    std::lock_guard<SlimLock> guard(g_fw_type_table_lock);
    // The table can change between fw_type_count and this call, so an index past the end gives
    // null.
    return index < s_table.count ? s_table[index] : nullptr;
}

uint32_t fw_type_count() {
    std::lock_guard<SlimLock> guard(g_fw_type_table_lock);
    return s_table.count;
}

void fw_type_table_reset() {
    std::lock_guard<SlimLock> guard(g_fw_type_table_lock);
    // Empties only the index table; the symbol list and the factories keep their entries.
    s_table.reset();
}
