#pragma once
// Framework types. The core makes one `FwType` per name and keeps it for the process. Program code
// never builds a type eagerly: a lazy getter asks the core for the type by name or symbol, handing
// it a factory (which allocates the type object) and a type-init callback (which sets the base
// type, declares interfaces and members and attaches property tables). The core runs the factory
// and the init once per name; a getter re-entered from that init gets the type under
// construction. Getters cache the type in a static; every module lists its ensure functions in
// the `TypeRegistry` (`FwTypeRegistration`), which the framework's start-up runs once.
//
// Shapes: class and interface types (`FwClassType`, at most 104 bytes), value types (16 bytes:
// table and symbol), generic types (24 bytes: table, symbol, element type) and enumerations.
//
// Typical class:
//     FwType* MyThing::type() {
//         static FwType* s_type;
//         return fw_type_cached(s_type, "MyThing", fw_type_factory_class, MyThing::init_type);
//     }
//     void MyThing::init_type(FwTypeInitContext* c) { c->set_base(FwScriptObject::type()); ... }
//     static FwTypeRegistration s_reg([] { MyThing::type(); });
#include <cstdint>
#include <mutex>

#include "objects/core/fw_list.h"
#include "objects/core/fw_symbol.h"
#include "script/binding/registries.h"
#include "script/binding/static_locks.h"

class FwObject;
class FwMemberRecord;
class FwPropertyTable;
class FwProperty;
struct FwTypeInitContext;

enum class FwTypeShape : uint8_t { kClass, kInterface, kValue, kGeneric, kEnum };

class FwType {
public:
    FwType(FwSymbol s) : symbol(s) {}
    virtual FwTypeShape shape() const = 0;
    // Type compatibility: whether a value of type `other` may be stored where this type is
    // expected (the same type, a derived class, a class implementing this interface).
    virtual bool accepts(const FwType* other) const { return other == this; }
    // The base type (class and interface types only).
    virtual FwType* base() const { return nullptr; }

    // Declares a float field member on the type under construction (fw_member.h).
    static void add_float_member(FwTypeInitContext* context, const char* name, int32_t offset);

    FwSymbol symbol;
    // Position in the global type table (registration order).
    uint32_t index = 0;

protected:
    ~FwType() = default;  // types are never released
};

// Value types: the kinds of values that properties and members hold.
class FwValueType final : public FwType {
public:
    using FwType::FwType;
    FwTypeShape shape() const override { return FwTypeShape::kValue; }
};
static_assert(sizeof(FwValueType) == 16);

struct FwInterfaceEntry {
    FwType* type;
    int32_t offset;  // byte offset of the interface inside objects of the type
};

using FwCreateFunction = FwObject* (*)();

class FwClassType final : public FwType {
public:
    FwClassType(FwSymbol s, bool is_interface) : FwType(s), is_interface_(is_interface) {}
    FwTypeShape shape() const override { return is_interface_ ? FwTypeShape::kInterface : FwTypeShape::kClass; }
    bool accepts(const FwType* other) const override;
    FwType* base() const override { return base_type; }

    FwType* base_type = nullptr;
    FwList<FwInterfaceEntry> interfaces{};
    FwList<FwMemberRecord*> members{};         // owned; event members included
    FwList<FwObject*> attachments{};           // one reference each
    FwPropertyTable* property_table = nullptr; // the first property table attached, if any
    FwCreateFunction create = nullptr;         // from fw_register_factory

private:
    bool is_interface_;
};
constexpr size_t kFwClassTypeSize = 104;
static_assert(sizeof(FwClassType) <= kFwClassTypeSize);

// Generic types (containers and pointers of an element type). Three kinds, each with its own name
// pattern; the element type is set by the kind's init callback.
class FwGenericType : public FwType {
public:
    using FwType::FwType;
    FwTypeShape shape() const override { return FwTypeShape::kGeneric; }
    virtual int32_t generic_kind() const = 0;
    FwType* element = nullptr;

protected:
    ~FwGenericType() = default;
};
template <int32_t Kind>
class FwGenericTypeOf final : public FwGenericType {
public:
    using FwGenericType::FwGenericType;
    int32_t generic_kind() const override { return Kind; }
};
static_assert(sizeof(FwGenericTypeOf<0>) == 24);

// Enumerations: a list of {value, name symbol} entries in declaration order.
struct FwEnumEntry {
    int32_t value;
    FwSymbol name;
};
static_assert(sizeof(FwEnumEntry) == 8);

using FwEnumBoxFunction = FwObject* (*)(int32_t value);

class FwEnumType final : public FwType {
public:
    FwEnumType(FwSymbol s, FwEnumBoxFunction box) : FwType(s), box_function(box) {}
    FwTypeShape shape() const override { return FwTypeShape::kEnum; }
    // Stores a new reference to the boxed value of that identity in *out; false (out null) when
    // the enumeration has no such value or the box could not be made.
    virtual bool box_value(int32_t identity, FwObject** out) const;

    FwEnumEntry* values() const { return entries.data; }
    uint32_t value_count() const { return entries.count; }

    FwList<FwEnumEntry> entries{};
    FwEnumBoxFunction box_function;
};

// The record a type-init callback receives: its first word is the type under construction.
struct FwTypeInitContext {
    FwType* type;
    void set_base(FwType* base) const;
    FwClassType* class_type() const;
};

using FwTypeFactory = FwType* (*)(FwSymbol symbol);
using FwTypeInit = void (*)(FwTypeInitContext* context);

// The registered type of the symbol, else factory(symbol), registered, then init(new type) once.
// A null factory result returns null and registers nothing.
FwType* fw_type_get_by_symbol(FwSymbol symbol, FwTypeFactory factory, FwTypeInit init);
FwType* fw_type_get_by_name(const char* name, FwTypeFactory factory, FwTypeInit init);
// The registered type of a symbol, or null (no factory is run).
FwType* fw_type_find(FwSymbol symbol);

// The lazy-getter shape: the static when set, else the core's type, stored in the static.
inline FwType* fw_type_cached(FwType*& cache, const char* name, FwTypeFactory factory, FwTypeInit init) {
    if (!cache) cache = fw_type_get_by_name(name, factory, init);
    return cache;
}

// Factories.
FwType* fw_type_construct(void* memory, FwSymbol symbol, bool is_interface);
FwType* fw_type_factory_class(FwSymbol symbol);
FwType* fw_type_factory_interface(FwSymbol symbol);
FwType* fw_type_factory_value(FwSymbol symbol);
// An enumeration type whose values box with `box` (see fw_value.h for the template).
FwType* fw_enum_type_construct(FwSymbol symbol, FwEnumBoxFunction box);

// The program-wide type-init that does nothing, and the one that sets the base object type.
void fw_type_init_empty(FwTypeInitContext* context);
void fw_type_init_base_object(FwTypeInitContext* context);

const char* fw_type_name(const FwType* type);
void fw_type_add_interface(FwType* type, FwType* interface_type, int32_t offset);
// The type owns the record from then on.
void fw_type_add_member(FwType* type, FwMemberRecord* record);
void fw_type_add_event_member(FwType* type, FwMemberRecord* record);
// Appends a record to the type's attachment list with a reference of the type's own; null is
// ignored. A property table (or element type data) becomes the type's property table.
void fw_type_attach_table(FwType* type, FwObject* record);
// Searches the type and its bases.
FwProperty* fw_type_find_property(const FwType* type, FwSymbol name);
FwMemberRecord* fw_type_find_member(const FwType* type, FwSymbol name);

// True when `type` is `ancestor` or derives from it (or implements it, for interfaces).
bool fw_type_is(const FwType* type, const FwType* ancestor);

// The object as `type`: the object itself for its class and bases, the interface's address for
// a declared interface, else null.
void* fw_dynamic_cast(const FwType* type, FwObject* object);
template <typename T>
T* fw_cast(FwObject* object) {
    return static_cast<T*>(fw_dynamic_cast(T::type(), object));
}

// Class factories: creation functions by type.
void fw_register_factory(FwType* type, FwCreateFunction create);
void fw_unregister_factory(FwSymbol symbol);
// Observer of factory changes, for tests: called after each registration (with its function) and
// each removal (with null), under the registration lock.
using FwFactoryChangeHook = void (*)(FwSymbol symbol, FwCreateFunction create);
extern FwFactoryChangeHook g_fw_factory_change_hook;
// A new object of the registered class (count 1), or null.
FwObject* fw_create_object(FwSymbol symbol);
// Whether a creation function is registered for the class.
bool fw_has_factory(FwSymbol symbol);

// The core's own types (the `fw_core_type_getter` family).
FwType* fw_core_object_type();     // base of every framework class
FwType* fw_core_object_interface_type();  // the object interface of script-visible objects

// The global type table in registration order. `g_fw_type_table_lock` is held only for the read
// (or append) of one entry. The framework's stop empties the table (types themselves survive).
extern SlimLock g_fw_type_table_lock;
FwType* fw_type_at(uint32_t index);
uint32_t fw_type_count();
void fw_type_table_reset();

// One `TypeRegistry` entry, appended by a static initialiser.
struct FwTypeRegistration {
    int32_t slot = -1;
    explicit FwTypeRegistration(EnsureTypeFunction ensure, std::source_location where = std::source_location::current()) {
        g_type_registry.add(ensure, &slot, where);
    }
};
