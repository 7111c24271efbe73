#pragma once
// Properties: named, typed values that the core stores per object, with per-type metadata
// (default value, change handlers), effective values and change notification. A type declares its
// properties in its type-init: it attaches a `FwPropertyTable` to the type under construction and
// registers each property on it through the property's id slot (one static `FwProperty*` per
// property, null until registered). A second declaration through the same id slot overrides the
// metadata for the declaring type and keeps the handle.
//
// Objects that hold property values derive from `FwPropertyObject` (or return a store from
// `FwObject::value_store`). The effective value of a property on an object is its local value when
// one was set, else the default of the most specific metadata along the object's type chain.
// `fw_set_value` compares, stores and notifies only on a real change: first the metadata's
// handlers (object, args), then the object's `on_property_changed`.
//
// Declaring a property in a type-init:
//     static FwProperty* s_width;
//     void Panel::init_type(FwTypeInitContext* c) {
//         c->set_base(FwPropertyObject::type());
//         FwPropertyTable* table = FwPropertyTable::attach(c, Panel::type());
//         const float zero = 0.0f;
//         fw_declare_property(table, &s_width, "Width", new FwFloatTraits(), &zero, &Panel::on_width, 0);
//     }
// and setting it: FwValue::set_float(panel, s_width, 12.0f).
#include <cstdint>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_list.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"
#include "objects/core/fw_value.h"

class FwProperty;

// What change handlers receive after the object: a reserved word, pointers to the old and new
// values in the value type's own representation, and the property.
struct FwPropertyChangedArgs {
    uintptr_t reserved;
    const void* old_value;
    const void* new_value;
    FwProperty* property;
};

using FwPropertyChangedHandler = void (*)(FwObject* object, const FwPropertyChangedArgs& args);
using FwPropertyChangedDelegate = FwDelegate<void(FwObject*, const FwPropertyChangedArgs&)>;
using FwPropertyChangedEvent = FwEvent<void(FwObject*, const FwPropertyChangedArgs&)>;
// The plain-function delegate (kind 1) of a change handler.
inline FwPropertyChangedDelegate fw_function_delegate(FwPropertyChangedHandler handler) {
    return FwPropertyChangedDelegate::from_function(handler);
}

// Default value, its traits and the change handlers.
class FwPropertyMetadata final : public FwObject {
public:
    FwPropertyMetadata(FwValueTraits* traits, const void* default_value);
    ~FwPropertyMetadata() override;
    FwValueTraits* traits;  // owned
    void* default_value;    // traits-constructed copy
    FwPropertyChangedEvent changed;
    uint8_t prepared = 0;
    // Options the declaring type gives the core with the metadata (kept as given; 0 by default).
    uint32_t options = 0;
    uint8_t option_flag = 0;
};

// Makes metadata (taking the traits) with a copy of the default; *out holds one reference (null
// when the allocation fails).
void fw_metadata_create(FwPropertyMetadata** out, FwValueTraits* traits, const void* default_value);
// The same, with the options word and flag stored in the metadata.
void fw_metadata_create_with_options(FwPropertyMetadata** out, FwValueTraits* traits, const void* default_value,
                                     uint32_t options, uint8_t option_flag);
// Adds a copy of the delegate to the metadata's handlers.
void fw_metadata_add_callback(FwPropertyMetadata* metadata, const FwPropertyChangedDelegate* delegate);

class FwProperty final : public FwObject {
public:
    FwProperty(FwSymbol name, FwValueTraits* traits, FwType* value_type, FwType* owner,
               FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags);
    ~FwProperty() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The metadata for objects of `object_type`: the override of the nearest type on its chain,
    // else the metadata the property was registered with.
    FwPropertyMetadata* metadata_for(const FwType* object_type) const;
    const char* name_text() const { return fw_symbol_text(name); }

    struct Override {
        FwType* type;
        FwPropertyMetadata* metadata;  // one reference
        uint32_t flags;
    };

    FwSymbol name;
    uint32_t flags;
    FwValueTraits* traits;  // owned
    FwType* value_type;
    FwType* owner;
    FwPropertyMetadata* metadata;  // one reference
    uintptr_t reserved;
    FwList<Override> overrides{};
};

// The per-type table properties are registered on. `FwElementTypeData` begins the same way.
class FwPropertyTable : public FwObject {
public:
    explicit FwPropertyTable(FwType* owner_type) : owner(owner_type) {}
    ~FwPropertyTable() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Creates the table for `owner` (the type under construction, from the class's own getter),
    // attaches it to the context's type and returns it (held by the type); null on failure.
    static FwPropertyTable* attach(FwTypeInitContext* context, FwType* owner);

    // Register operations: (table, id slot, name, metadata, flags). The first call creates the
    // property and stores its handle in the id slot; later calls override the metadata.
    static void register_string_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    static void register_text512_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    static void register_bool_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m,
                                       uint32_t flags = 0);
    static void register_int_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m,
                                      uint32_t flags = 0);
    static void register_float_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m,
                                        uint32_t flags = 0, uintptr_t reserved = 0);
    static void register_object_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m,
                                         uint32_t flags = 0);
    // Object property whose values must be of `value_type` (a class or interface type).
    static void register_class_typed_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                              FwType* value_type, FwPropertyMetadata* m, uint32_t flags = 0);
    static void register_tagged_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    // A property whose value is a framework type (FwTypeTraits; null for none).
    static void register_type_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    // Any value type with its traits (enumerations use this with `FwEnumTraits`).
    static void register_property(FwPropertyTable* t, FwProperty** id, const char* name, FwType* value_type,
                                  FwValueTraits* traits, FwPropertyMetadata* m, uint32_t flags = 0,
                                  uintptr_t reserved = 0);
    // Object property of the core object type.
    static void register_core_typed_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                             FwPropertyMetadata* m, uint32_t flags = 0);

    // Named registrations of the program's value kinds; they are defined with those kinds in
    // objects/program/fw_values.cpp and go through register_property like every other.
    // Four-float value (FwFloat4Value).
    static void register_class_typed_property_b(FwPropertyTable* t, FwProperty** id, const char* name,
                                                FwPropertyMetadata* m, uint32_t flags = 0);
    // Reference to an element (FwElement).
    static void register_element_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    // Presence value (int32 of the presence enumeration).
    static void register_presence_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                           FwPropertyMetadata* m, uint32_t flags = 0);
    // Attached bool: the first call creates the record; every call records the table's owner type
    // with its metadata as an owner of the property.
    static void register_attached_bool_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                FwPropertyMetadata* m);
    // Reference to a controllable timeline (FwTimeline); flags 0. Defined with the program's kinds.
    static void register_core_type_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                            FwPropertyMetadata* m);

    // Enumerations of the interaction library (defined there, objects/interaction/fw_triggers.cpp),
    // each with its enumeration traits and flags 0: the comparison operator, the key code and the
    // modifier mask.
    static void register_comparison_operator_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                                      FwPropertyMetadata* m);
    static void register_key_property(FwPropertyTable* t, FwProperty** id, const char* name, FwPropertyMetadata* m);
    static void register_modifier_property(FwPropertyTable* t, FwProperty** id, const char* name,
                                           FwPropertyMetadata* m);

    FwType* owner;
    uintptr_t word = 0;
    FwList<FwProperty*> properties{};  // one reference each, in registration order
};

// A property-table-shaped per-type record for element classes: the property table followed by
// two further groups the core fills.
class FwElementTypeData final : public FwPropertyTable {
public:
    using FwPropertyTable::FwPropertyTable;
    ~FwElementTypeData() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static FwElementTypeData* attach(FwTypeInitContext* context, FwType* owner);

    uintptr_t word_b = 0;
    FwList<FwObject*> list_b{};
    uintptr_t word_c = 0;
    FwList<FwObject*> list_c{};
};

// Names one of the type's own properties (attached before the property table).
class FwPropertyNameRecord final : public FwObject {
public:
    explicit FwPropertyNameRecord(FwSymbol n) : name(n) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static FwPropertyNameRecord* attach(FwTypeInitContext* context, const char* name);
    FwSymbol name;
};

// ---- core operations --------------------------------------------------------------------------

void fw_property_prepare(FwPropertyMetadata* metadata);
// Keeps a reference to the property; returns its handle.
FwProperty* fw_property_register(FwPropertyTable* table, FwProperty* property);
void fw_property_override_metadata(FwPropertyTable* table, FwProperty* property, FwPropertyMetadata* metadata,
                                   uintptr_t zero, uint32_t flags);
// Records the table's owner type as an owner of an existing property: its metadata becomes the
// property's metadata for that type and the types below it, and the property is listed in the
// table (once) so that lookups by name from the type find it.
void fw_property_add_owner(FwPropertyTable* table, FwProperty* property, FwPropertyMetadata* metadata);
// Builds a property in memory from the framework allocator; takes the traits.
FwProperty* fw_property_construct(void* memory, FwSymbol name, FwValueTraits* traits, FwType* value_type,
                                  FwType* owner, FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags);
// The general creator of object-reference properties; *out holds one reference or null.
FwProperty** fw_property_create(FwProperty** out, const char* name, FwType* value_type, FwType* owner,
                                FwPropertyMetadata* metadata, uintptr_t reserved, uint32_t flags);

// The whole declaration protocol for one property: metadata with the default (copied) and the
// handler (optional), registration (or override), release of the temporaries. Takes the traits.
void fw_declare_property(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                         FwValueTraits* traits, const void* default_value, FwPropertyChangedHandler handler,
                         uint32_t flags = 0);
// The same protocol through one of the named register operations, which picks the value type and
// the property's traits; `metadata_traits` (taken) are the metadata's.
using FwPropertyRegisterFunction = void (*)(FwPropertyTable*, FwProperty**, const char*, FwPropertyMetadata*);
void fw_declare_property(FwPropertyTable* table, FwProperty** id, const char* name, FwPropertyRegisterFunction reg,
                         FwValueTraits* metadata_traits, const void* default_value, FwPropertyChangedHandler handler);

// The framework-wide type key: a type value (FwTypeTraits) naming the type an object's look is
// keyed by. It belongs to no single type: the first declaration creates it (no type by default,
// settable on any object that holds properties); each declaring type adds itself as an owner with
// itself as the default, so an instance answers its nearest declaring type without storing a value.
extern FwProperty* g_fw_prop_type_key;
constexpr const char kFwTypeKeyName[] = "TypeKey";
// Declares the type key on a type's table with `own_type` as that type's default.
void fw_declare_type_key_property(FwPropertyTable* table, FwType* own_type);

// Whether the property may be set on the object now (the object holds properties and its type is
// the property's owner or derives from it).
bool fw_property_check(FwObject* object, FwProperty* property);
// Whether values of `value_type` fit the property.
bool fw_property_check_type(FwObject* object, FwType* value_type, FwProperty* property);
// Whether the object *value (null allowed) fits the property.
bool fw_property_check_object(FwObject* object, FwObject** value, FwProperty* property);

// The core's argument block of a set.
struct FwSetValueArgs {
    FwObject* object;
    FwProperty* property;
    void* old_value;        // receives the previous effective value (may be null)
    const void* new_value;  // the value to set (a FwObject* slot when is_reference)
    void* effective_value;  // receives the effective value after the set (may be null)
    uint8_t byte;
    void* pointer_a;
    void* pointer_b;
    uint32_t flags;
    uint8_t is_reference;
};

// Compares, stores, updates the effective value and raises the change handlers when it changed.
// Returns true when the effective value changed.
bool fw_set_value(const FwSetValueArgs& args);
// fw_set_value of `value` (in the property's representation) with no old-value slot and the
// caller's byte, words and flags passed through.
bool fw_set_value_defaulted(FwObject* object, FwProperty* property, const void* value, uint8_t byte = 0,
                            void* pointer_a = nullptr, void* pointer_b = nullptr, uint32_t flags = 0);
// Copies the effective value into `out` (constructed storage of the value's representation).
bool fw_get_value(FwObject* object, FwProperty* property, void* out);
// Address of the object's local value (made from the effective value when absent); null when the
// object holds no properties. `size` must be the value's size.
void* fw_property_storage(FwObject* object, FwProperty* property, uint32_t size);
// Drops the local value; notifies when the effective value changes.
void fw_clear_value(FwObject* object, FwProperty* property);
// Whether the object holds a local value for the property.
bool fw_has_local_value(FwObject* object, FwProperty* property);

// Per-object storage of local values.
class FwValueStore {
public:
    FwValueStore() = default;
    FwValueStore(const FwValueStore&) = delete;
    FwValueStore& operator=(const FwValueStore&) = delete;
    ~FwValueStore();

    static constexpr uint32_t kInlineBytes = 32;
    struct Entry {
        FwProperty* property;
        void* heap;  // value storage when larger than the inline room
        alignas(8) unsigned char inline_value[kInlineBytes];
        void* value() { return heap ? heap : inline_value; }
    };

    Entry* find(const FwProperty* property) const {
        for (uint32_t i = 0; i < entries_.count; ++i) {
            if (entries_.data[i].property == property) return &entries_.data[i];
        }
        return nullptr;
    }
    // A new entry holding a copy of `value`, or null.
    Entry* add(FwProperty* property, const void* value);
    void remove(const FwProperty* property);
    uint32_t size() const { return entries_.count; }

private:
    FwList<Entry> entries_{};
};

// Base of framework objects that hold property values.
class FwPropertyObject : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwValueStore* value_store() override { return &values_; }

private:
    FwValueStore values_;
};

// ---- typed setters and getters ----------------------------------------------------------------

// Setters check the handle (0 is reported at line 49 and nothing is set), then whether the property
// may be set on the object and takes values of this type (silently ignored when not), then ask the
// core to set the value.
struct FwValue {
    static constexpr int32_t kAssertLine = 49;

    static void set_string(FwObject* object, FwProperty* property, const char* text);
    static void set_text512(FwObject* object, FwProperty* property, const char* text);
    static void set_object(FwObject* object, FwProperty* property, FwObject* value);
    static void set_boxed(FwObject* object, FwProperty* property, FwObject* value);
    static void set_bool(FwObject* object, FwProperty* property, bool value);
    static void set_float(FwObject* object, FwProperty* property, float value);
    static void set_int(FwObject* object, FwProperty* property, int32_t value);
    // int32 values typed by an enumeration (or another 32-bit value type).
    static void set_enum(FwObject* object, FwProperty* property, FwType* value_type, int32_t value);
    static void set_tagged(FwObject* object, FwProperty* property, const FwTaggedValue& value);
    static void set_insets(FwObject* object, FwProperty* property, const FwInsetsValue* value);
    // A type value (null clears the value to no type, which is a value like any other).
    static void set_type_value(FwObject* object, FwProperty* property, FwType* value);

    static void set_string_impl(FwObject* object, FwProperty* property, const char* text);
    static void set_object_impl(FwObject* object, FwProperty* property, FwObject* value, uint32_t flags);
    static void set_boxed_impl(FwObject* object, FwProperty* property, FwObject* value);
    static void set_tagged_impl(FwObject* object, FwProperty* property, const FwTaggedValue& value);
    static void set_bool_impl(FwObject* object, FwProperty* property, bool value, uint32_t flags);
    static void set_float_impl(FwObject* object, FwProperty* property, float value);
    static void set_int32_impl(FwObject* object, FwProperty* property, FwType* value_type, int32_t value);

    // Effective values (the type's zero value for a null handle or an object without properties).
    static bool get_bool(FwObject* object, FwProperty* property);
    static float get_float(FwObject* object, FwProperty* property);
    static int32_t get_int(FwObject* object, FwProperty* property);
    static FwTaggedValue get_tagged(FwObject* object, FwProperty* property);
    static FwInsetsValue get_insets(FwObject* object, FwProperty* property);
    // The effective type value; null also for a property that does not hold types.
    static FwType* get_type_value(FwObject* object, FwProperty* property);
    // A new reference, or null.
    static FwObject* get_object(FwObject* object, FwProperty* property);
    // Copies the text into `out` (any inline room).
    static void get_string(FwObject* object, FwProperty* property, FwString* out);
};
