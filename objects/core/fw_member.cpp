/*
 * Reads, writes and boxes one member of an object through a record whose kind selects either a
 * byte offset or a getter and setter. `get` and `set` move raw values through untyped pointers,
 * while `get_box`, `set_from_box` and `takes` work with boxed objects on top of the same kinds.
 * The add functions take a type's init context and put new records in that type's tables, which
 * `fw_type_find_member` searches from the derived type towards its bases. The last part builds
 * generic types named after their element, passing the element to the init callback through a
 * thread-local.
 */
#include "objects/core/fw_member.h"

#include <cstdio>
#include <new>

FwMemberRecord::FwMemberRecord(FwMemberKind kind, FwSymbol n, FwType* vt) : name(n), value_type(vt), kind_(kind) {}

// The record owns its traits and one reference to each annotation. The annotations are released
// before the list, because the loop still reads the list's storage.
FwMemberRecord::~FwMemberRecord() {
    delete traits;
    for (FwObject* o : annotations) o->release();
    annotations.release();
}

// An accessor without a setter is read-only and so is an event; plain fields are writable.
// `set_from_box` returns early on this answer.
bool FwMemberRecord::read_only() const {
    switch (kind_) {
        case FwMemberKind::kFloatAccessor:
        case FwMemberKind::kIntAccessor:
        case FwMemberKind::kStateAccessor:
        case FwMemberKind::kByteAccessor:
        case FwMemberKind::kStringAccessor:
        case FwMemberKind::kObjectAccessor:
        case FwMemberKind::kValueAccessor:
            return setter.function == nullptr;
        case FwMemberKind::kEvent:
            return true;
        default:
            return false;
    }
}

// The offset counts bytes from the FwObject pointer itself, so it must be measured from that base.
// Accessors and events have no address and give null; `get` and `set` fetch the address up front
// but use it only in their field cases.
void* FwMemberRecord::field_address(FwObject* object) const {
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kStateField:
        case FwMemberKind::kBoolField:
        case FwMemberKind::kStringField:
        case FwMemberKind::kObjectField:
            return reinterpret_cast<char*>(object) + offset;
        default:
            return nullptr;
    }
}

namespace {
// Moves the object pointer to the subobject the function expects as its `this`: an adjustment of
// 16 passes the address 16 bytes past the FwObject.
void* adjusted(FwObject* object, const FwMemberFunction& f) { return reinterpret_cast<char*>(object) + f.adjustment; }
template <typename R>
R call_getter(FwObject* object, const FwMemberFunction& f) {
    // The cast hides the real signature, so R has to match what the getter returns. The function
    // pointer is not tested, so an accessor needs a getter before it is read.
    return reinterpret_cast<R (*)(void*)>(f.function)(adjusted(object, f));
}
template <typename V>
void call_setter(FwObject* object, const FwMemberFunction& f, V value) {
    // A null setter makes the call do nothing, which is how `set` on a read-only accessor leaves
    // the object unchanged.
    if (f.function) reinterpret_cast<void (*)(void*, V)>(f.function)(adjusted(object, f), value);
}
}  // namespace

// `out` must fit the kind: 4 bytes for float, int and state, 1 byte for bool, a constructed
// FwString for text, an FwObject pointer for objects, and a value of the traits' type for value
// accessors. Object pointers come out without an added reference.
void FwMemberRecord::get(FwObject* object, void* out) const {
    void* field = field_address(object);
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kStateField:
            std::memcpy(out, field, 4);
            break;
        case FwMemberKind::kBoolField:
            std::memcpy(out, field, 1);
            break;
        case FwMemberKind::kStringField:
            static_cast<FwString*>(out)->assign(*static_cast<FwString*>(field));
            break;
        case FwMemberKind::kObjectField:
            *static_cast<FwObject**>(out) = *static_cast<FwObject**>(field);
            break;
        case FwMemberKind::kFloatAccessor: {
            const float v = call_getter<float>(object, getter);
            std::memcpy(out, &v, 4);
            break;
        }
        case FwMemberKind::kIntAccessor:
        case FwMemberKind::kStateAccessor: {
            const int32_t v = call_getter<int32_t>(object, getter);
            std::memcpy(out, &v, 4);
            break;
        }
        case FwMemberKind::kByteAccessor: {
            const uint8_t v = call_getter<bool>(object, getter) ? 1 : 0;
            std::memcpy(out, &v, 1);
            break;
        }
        case FwMemberKind::kStringAccessor: {
            const char* text = call_getter<const char*>(object, getter);
            // A getter may return null for no text, which is stored as the empty string with
            // length 0.
            static_cast<FwString*>(out)->assign(text ? text : "", text ? static_cast<uint32_t>(std::strlen(text)) : 0);
            break;
        }
        case FwMemberKind::kObjectAccessor:
            *static_cast<FwObject**>(out) = call_getter<FwObject*>(object, getter);
            break;
        case FwMemberKind::kValueAccessor:
            // The getter returns the address of the value, and the traits copy from there. Without
            // traits, `out` is left untouched, as it is for events.
            if (traits) traits->assign(out, call_getter<const void*>(object, getter));
            break;
        case FwMemberKind::kEvent:
            break;
    }
}

// `in` has the same layout per kind as `out` in `get`. Values are stored as given: neither the
// number bound nor an object's type is checked at this level.
void FwMemberRecord::set(FwObject* object, const void* in) const {
    void* field = field_address(object);
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kStateField:
            std::memcpy(field, in, 4);
            break;
        case FwMemberKind::kBoolField:
            std::memcpy(field, in, 1);
            break;
        case FwMemberKind::kStringField:
            static_cast<FwString*>(field)->assign(*static_cast<const FwString*>(in));
            break;
        case FwMemberKind::kObjectField: {
            FwObject*& slot = *static_cast<FwObject**>(field);
            FwObject* value = *static_cast<FwObject* const*>(in);
            // Storing the pointer already held needs no change to the reference counts.
            if (slot == value) break;
            // The new value is retained and put in the slot before the old one is released.
            // Releasing the old object may destroy it, and with it a reference that kept the new
            // value alive; code run by that destruction also finds the slot already updated.
            if (value) value->add_ref();
            FwObject* old = slot;
            slot = value;
            if (old) old->release();
            break;
        }
        case FwMemberKind::kFloatAccessor: {
            float v;
            std::memcpy(&v, in, 4);
            call_setter<float>(object, setter, v);
            break;
        }
        case FwMemberKind::kIntAccessor:
        case FwMemberKind::kStateAccessor: {
            int32_t v;
            std::memcpy(&v, in, 4);
            call_setter<int32_t>(object, setter, v);
            break;
        }
        case FwMemberKind::kByteAccessor:
            call_setter<bool>(object, setter, *static_cast<const uint8_t*>(in) != 0);
            break;
        case FwMemberKind::kStringAccessor:
            // The setter receives a pointer into the caller's string, so one that keeps the text
            // beyond the call has to copy it.
            call_setter<const char*>(object, setter, static_cast<const FwString*>(in)->c_str());
            break;
        case FwMemberKind::kObjectAccessor:
            call_setter<FwObject*>(object, setter, *static_cast<FwObject* const*>(in));
            break;
        case FwMemberKind::kValueAccessor:
            call_setter<const void*>(object, setter, in);
            break;
        case FwMemberKind::kEvent:
            break;
    }
}

// Reads through `get` where the value has a fixed size and wraps the result. Null comes back for
// an event, a null object, an enumeration without a box function and a value accessor without
// traits.
FwObject* FwMemberRecord::get_box(FwObject* object) const {
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kFloatAccessor: {
            float v;
            get(object, &v);
            return fw_box_float(v);
        }
        case FwMemberKind::kStateField:
        case FwMemberKind::kStateAccessor: {
            int32_t v;
            get(object, &v);
            return FwBoxedState::make(v);
        }
        case FwMemberKind::kIntAccessor: {
            int32_t v;
            get(object, &v);
            // An int accessor may carry an enumeration as its value type. The box then comes from
            // that enumeration's own function, so that `set_from_box`, which casts to the
            // enumeration's boxed type, can recognise it.
            if (value_type && value_type->shape() == FwTypeShape::kEnum) {
                FwObject* box = nullptr;
                auto* e = static_cast<FwEnumType*>(value_type);
                if (e->box_function) box = e->box_function(v);
                return box;
            }
            return fw_box_int(v);
        }
        case FwMemberKind::kBoolField:
        case FwMemberKind::kByteAccessor: {
            uint8_t v;
            get(object, &v);
            return fw_box_bool(v != 0);
        }
        case FwMemberKind::kStringField:
        case FwMemberKind::kStringAccessor: {
            FwString23 text;
            get(object, &text);
            return fw_box_string(text.data(), text.length);
        }
        case FwMemberKind::kObjectField:
        case FwMemberKind::kObjectAccessor: {
            FwObject* v = nullptr;
            get(object, &v);
            // `get` hands out a borrowed pointer, so a reference is added here for the caller to
            // release.
            if (v) v->add_ref();
            return v;
        }
        case FwMemberKind::kValueAccessor:
            // Boxes straight from the getter's address instead of calling `get`, which would need
            // a temporary of a size known only to the traits.
            return traits ? traits->box(call_getter<const void*>(object, getter)) : nullptr;
        case FwMemberKind::kEvent:
            return nullptr;
    }
    return nullptr;
}

// A value that does not convert still writes something for most kinds: 0, false, empty text or
// null. Value accessors differ and keep what they had. The number bound is not applied here: with
// a bound of 0 to 1, a boxed 5 is stored as 5, although `takes` answers false for it.
void FwMemberRecord::set_from_box(FwObject* object, FwObject* value) const {
    if (read_only()) return;
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kFloatAccessor: {
            float v = 0.0f;
            // Set again on failure, so that 0 is stored whatever the failed unbox left in `v`.
            if (!FwFloatTraits().unbox(value, &v)) v = 0.0f;
            set(object, &v);
            break;
        }
        case FwMemberKind::kStateField:
        case FwMemberKind::kStateAccessor: {
            int32_t v = 0;
            if (!FwStateTraits().unbox(value, &v)) v = 0;
            set(object, &v);
            break;
        }
        case FwMemberKind::kIntAccessor: {
            int32_t v = 0;
            if (value_type && value_type->shape() == FwTypeShape::kEnum) {
                // A box of the member's enumeration gives its value; anything else stores 0.
                if (value && fw_dynamic_cast(fw_type_boxed_of(value_type), value)) {
                    if (!static_cast<const FwBox*>(value)->enum_value(&v)) v = 0;
                }
            } else if (!FwIntTraits().unbox(value, &v)) {
                v = 0;
            }
            set(object, &v);
            break;
        }
        case FwMemberKind::kBoolField:
        case FwMemberKind::kByteAccessor: {
            uint8_t v = 0;
            if (!FwBoolTraits().unbox(value, &v)) v = 0;
            set(object, &v);
            break;
        }
        case FwMemberKind::kStringField:
        case FwMemberKind::kStringAccessor: {
            FwString23 text;
            if (!FwStringTraits().unbox(value, &text)) text.clear();
            set(object, &text);
            break;
        }
        case FwMemberKind::kObjectField:
        case FwMemberKind::kObjectAccessor: {
            // The declared object type comes first. A record made without one has it null and
            // falls back to its value type, which `init_object` sets to the core object type.
            FwType* type = object_type ? object_type : value_type;
            FwObject* cast = nullptr;
            if (value && type) {
                // Generic pointer types cast to their element type.
                FwType* target = type->shape() == FwTypeShape::kGeneric ? static_cast<FwGenericType*>(type)->element : type;
                // When the cast fails `cast` stays null, so an object of the wrong type clears the
                // member instead of leaving the old one in place.
                if (fw_dynamic_cast(target, value)) cast = value;
            }
            FwPtr<FwObject> hold(cast);
            set(object, &cast);
            break;
        }
        case FwMemberKind::kValueAccessor: {
            // A value that is not a box of the member's type changes nothing.
            if (!traits) break;
            alignas(16) unsigned char buffer[64];
            // Larger values do not fit the stack buffer and leave the member as it is; a value of
            // exactly 64 bytes still goes through.
            if (traits->value_size() > sizeof(buffer)) break;
            const void* current = call_getter<const void*>(object, getter);
            // The buffer starts as a copy of the current value, so unbox writes over a constructed
            // object and `destroy` has a valid one to end whether or not unbox succeeds.
            traits->construct_copy(buffer, current);
            // The setter runs only after a successful unbox.
            if (traits->unbox(value, buffer)) set(object, buffer);
            traits->destroy(buffer);
            break;
        }
        case FwMemberKind::kEvent:
            break;
    }
}

// Tells, without touching an object, whether a boxed value suits the member, so a caller can
// refuse it before `set_from_box` stores a fallback. It does not consult `read_only`, so true does
// not by itself mean that a write will happen.
bool FwMemberRecord::takes(FwObject* value) const {
    switch (kind_) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kFloatAccessor: {
            // The bound includes both ends: with 0 to 1, a boxed 1.0 is taken and 1.5 is not.
            float v = 0.0f;
            // NaN fails both comparisons, the infinities the bound.
            return FwFloatTraits().unbox(value, &v) && v >= number_bound.lowest && v <= number_bound.highest;
        }
        case FwMemberKind::kStateField:
        case FwMemberKind::kStateAccessor: {
            int32_t v = 0;
            return FwStateTraits().unbox(value, &v);
        }
        case FwMemberKind::kIntAccessor: {
            int32_t v = 0;
            // Null is accepted for an enumeration, and `set_from_box` stores it as 0. Testing null
            // first also keeps the cast and the enum read away from it.
            if (value_type && value_type->shape() == FwTypeShape::kEnum)
                return !value || (fw_dynamic_cast(fw_type_boxed_of(value_type), value) &&
                                  static_cast<const FwBox*>(value)->enum_value(&v));
            return FwIntTraits().unbox(value, &v);
        }
        case FwMemberKind::kBoolField:
        case FwMemberKind::kByteAccessor: {
            uint8_t v = 0;
            return FwBoolTraits().unbox(value, &v);
        }
        case FwMemberKind::kStringField:
        case FwMemberKind::kStringAccessor: {
            FwString23 text;
            return FwStringTraits().unbox(value, &text);
        }
        case FwMemberKind::kObjectField:
        case FwMemberKind::kObjectAccessor: {
            // Null is a valid value for an object member: it clears it.
            if (!value) return true;
            FwType* type = object_type ? object_type : value_type;
            if (type && type->shape() == FwTypeShape::kGeneric) type = static_cast<FwGenericType*>(type)->element;
            // With no type to check against, only the null handled above is taken.
            return type && fw_dynamic_cast(type, value);
        }
        // Null is refused here, unlike for objects, because a value accessor has no empty state to
        // store.
        case FwMemberKind::kValueAccessor: return traits && value && traits->is_boxed(value);
        case FwMemberKind::kEvent: return false;
    }
    return false;
}

namespace {
// Builds the record in memory the caller supplies, which must be large enough and aligned for it.
// Unlike the add functions, this does not enter the record in a type's table.
FwMemberRecord* init_field(FwMemberRecord* memory, FwMemberKind kind, FwSymbol name, FwType* vt, int32_t offset) {
    FwMemberRecord* r = new (memory) FwMemberRecord(kind, name, vt);
    r->offset = offset;
    return r;
}
// The default value type for a kind. Objects, value accessors and events share the core object
// type.
FwType* value_type_of(FwMemberKind kind) {
    switch (kind) {
        case FwMemberKind::kFloatField:
        case FwMemberKind::kFloatAccessor:
            return fw_type_float_value();
        case FwMemberKind::kStateField:
        case FwMemberKind::kStateAccessor:
            return fw_type_state_enum();
        case FwMemberKind::kBoolField:
        case FwMemberKind::kByteAccessor:
            return fw_type_bool_value();
        case FwMemberKind::kStringField:
        case FwMemberKind::kStringAccessor:
            return fw_type_string_value();
        case FwMemberKind::kIntAccessor:
            return fw_type_int_value();
        default:
            return fw_core_object_type();
    }
}
}  // namespace

FwMemberRecord* FwMemberRecord::init_float(FwMemberRecord* m, FwSymbol n, int32_t o) {
    return init_field(m, FwMemberKind::kFloatField, n, fw_type_float_value(), o);
}
// Makes a state field: 4 bytes, read and written as a 32-bit integer and boxed as a FwBoxedState.
FwMemberRecord* FwMemberRecord::init_core_type(FwMemberRecord* m, FwSymbol n, int32_t o) {
    return init_field(m, FwMemberKind::kStateField, n, fw_type_state_enum(), o);
}
FwMemberRecord* FwMemberRecord::init_bool(FwMemberRecord* m, FwSymbol n, int32_t o) {
    return init_field(m, FwMemberKind::kBoolField, n, fw_type_bool_value(), o);
}
FwMemberRecord* FwMemberRecord::init_string(FwMemberRecord* m, FwSymbol n, int32_t o) {
    return init_field(m, FwMemberKind::kStringField, n, fw_type_string_value(), o);
}
// A null object type is kept as null in the record while the value type becomes the core object
// type, so the conversions then cast against that.
FwMemberRecord* FwMemberRecord::init_object(FwMemberRecord* m, FwSymbol n, int32_t o, FwType* object_type) {
    FwMemberRecord* r = init_field(m, FwMemberKind::kObjectField, n, object_type ? object_type : fw_core_object_type(), o);
    r->object_type = object_type;
    return r;
}

FwMemberRecord* FwMemberRecord::add_field(FwTypeInitContext* c, FwMemberKind kind, const char* name, int32_t offset,
                                          FwType* object_type) {
    // The object type replaces the default value type only for object fields; for other kinds it
    // is merely stored in the record.
    FwType* vt = kind == FwMemberKind::kObjectField && object_type ? object_type : value_type_of(kind);
    FwMemberRecord* r = new FwMemberRecord(kind, fw_symbol_from_name(name), vt);
    r->offset = offset;
    r->object_type = object_type;
    fw_type_add_member(c->type, r);
    return r;
}

// A value type passed here overrides the kind's default. Passing an enumeration with the int kind
// is what turns on the enumeration branches of `get_box`, `set_from_box` and `takes`.
FwMemberRecord* FwMemberRecord::add_accessor(FwTypeInitContext* c, FwMemberKind kind, const char* name,
                                             FwMemberFunction getter, FwMemberFunction setter, FwType* value_type) {
    FwMemberRecord* r =
        new FwMemberRecord(kind, fw_symbol_from_name(name), value_type ? value_type : value_type_of(kind));
    r->getter = getter;
    r->setter = setter;
    fw_type_add_member(c->type, r);
    return r;
}

// The record takes ownership of the traits and deletes them in its destructor, so they must come
// from `new` and belong to one record only. With null traits, boxing gives null and `set_from_box`
// changes nothing.
FwMemberRecord* FwMemberRecord::add_value_accessor(FwTypeInitContext* c, const char* name, FwValueTraits* traits,
                                                   FwMemberFunction getter, FwMemberFunction setter) {
    FwMemberRecord* r = new FwMemberRecord(FwMemberKind::kValueAccessor, fw_symbol_from_name(name),
                                           traits ? traits->value_type() : fw_core_object_type());
    r->traits = traits;
    r->getter = getter;
    r->setter = setter;
    fw_type_add_member(c->type, r);
    return r;
}

// The record is entered in the type's table first, then its address goes both to `out` and to the
// caller, so `out` must not be null.
FwMemberRecord* FwMemberRecord::add_state_accessor(FwTypeInitContext* c, FwMemberRecord** out, const char* name,
                                                   FwMemberFunction getter, FwMemberFunction setter) {
    *out = add_accessor(c, FwMemberKind::kStateAccessor, name, getter, setter);
    return *out;
}

// Makes a string accessor: the getter must return a `const char*` and the setter must take one.
FwMemberRecord* FwMemberRecord::create_with_accessors(FwTypeInitContext* c, FwMemberRecord** out, const char* name,
                                                      FwMemberFunction getter, FwMemberFunction setter) {
    *out = add_accessor(c, FwMemberKind::kStringAccessor, name, getter, setter);
    return *out;
}

FwType* FwMemberAnnotation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "MemberAnnotation", fw_type_factory_class, fw_type_init_base_object);
}

// Attaches a text to a record, which then owns the annotation. If the annotation cannot be created
// or the record is null, nothing is attached and no error is raised; a list that cannot grow
// throws instead.
void FwMemberRecord::annotate(FwMemberRecord* record, const char* text) {
    FwMemberAnnotation* a = fw_new<FwMemberAnnotation>(fw_symbol_from_buffer(text));
    if (!a || !record) {
        if (a) a->release();
        return;
    }
    if (!record->annotations.try_push(a)) {  // takes over the creation reference
        // The failed push did not take the reference, so it is dropped here before the throw.
        a->release();
        throw std::bad_alloc();
    }
}

void FwType::add_float_member(FwTypeInitContext* c, const char* name, int32_t offset) {
    FwMemberRecord::add_field(c, FwMemberKind::kFloatField, name, offset);
}

// Events have no value type and go in through a separate add function. The offset is only
// recorded: `field_address` gives null for an event.
void fw_type_add_event_member_at(FwTypeInitContext* c, const char* name, int32_t offset) {
    FwMemberRecord* r = new FwMemberRecord(FwMemberKind::kEvent, fw_symbol_from_name(name), nullptr);
    r->offset = offset;
    fw_type_add_event_member(c->type, r);
}

// The search starts at the given type, so a derived member hides a base member of the same name.
// Within one type the first match in the table wins, and a null type gives null.
FwMemberRecord* fw_type_find_member(const FwType* type, FwSymbol name) {
    for (const FwType* t = type; t; t = t->base()) {
        // The context is built only to reach `class_type`. It holds a non-const pointer, hence the
        // cast; nothing is modified through it here.
        FwTypeInitContext c{const_cast<FwType*>(t)};
        const FwClassType* ct = c.class_type();
        // A type without a class part has no members to search, but the walk still goes on to its
        // base.
        if (!ct) continue;
        for (FwMemberRecord* r : ct->members) {
            if (r->name == name) return r;
        }
    }
    return nullptr;
}

// ---- generic types ----------------------------------------------------------------------------

namespace {
// A factory receives nothing but the symbol, so the kind is fixed as a template argument, with one
// instantiation per kind. A failed allocation returns null and constructs nothing.
template <int32_t Kind>
FwType* generic_factory(FwSymbol symbol) {
    void* memory = fw_mem_alloc(sizeof(FwGenericTypeOf<Kind>));
    return memory ? new (memory) FwGenericTypeOf<Kind>(symbol) : nullptr;
}
// Indexed by kind, so the table's size and order must agree with the range check in
// `fw_type_generic`.
constexpr FwTypeFactory kGenericFactories[3] = {generic_factory<0>, generic_factory<1>, generic_factory<2>};

// The element of the type being built, handed from fw_type_generic to the init callback.
thread_local FwType* t_pending_element = nullptr;
// The callback is given only the context, so it picks up the element from the thread-local that
// `fw_type_generic` set around the lookup.
void generic_init(FwTypeInitContext* c) {
    static_cast<FwGenericType*>(c->type)->element = t_pending_element;
}
}  // namespace

// The formatted name serves as the type's identity: the same kind and element give the same symbol
// to look up. A kind outside 0 to 2 or a null element gives null, so nested calls pass a failure
// outwards.
FwType* fw_type_generic(int32_t kind, FwType* element) {
    if (kind < 0 || kind > 2 || !element) return nullptr;
    char buffer[256];
    const char* element_name = fw_type_name(element);
    // The pattern is used as the format string, so each one may consume just the single string
    // argument. The buffer holds 255 characters and the terminator.
    std::snprintf(buffer, sizeof buffer, kFwGenericPatterns[kind], element_name);
    // The previous element is put back after the lookup, so a nested call made while a type is
    // being built does not replace the outer call's element.
    FwType* saved = t_pending_element;
    t_pending_element = element;
    FwType* type = fw_type_get_by_symbol(fw_symbol_from_buffer(buffer), kGenericFactories[kind], generic_init);
    t_pending_element = saved;
    return type;
}

FwType* fw_type_command_interface() {
    static FwType* s_type;
    return fw_type_cached(s_type, "ICommand", fw_type_factory_interface, fw_type_init_empty);
}

FwType* fw_type_command_member() {
    static FwType* s_type;
    // Built from the inside out: kind 2 around the command interface, then kind 0 around that
    // result. Null is not remembered, so a failed attempt is tried again on the next call.
    if (!s_type) s_type = fw_type_generic(0, fw_type_generic(2, fw_type_command_interface()));
    return s_type;
}

// Writes through `out`, which must not be null, and returns the same pointer. If the type could
// not be built, the result is kFwNoSymbol.
FwSymbol* fw_symbol_of_generic_name(FwSymbol* out) {
    FwType* t = fw_type_command_member();
    *out = t ? t->symbol : kFwNoSymbol;
    return out;
}

namespace {
// The command interface and the inner generic type need no entry of their own, because resolving
// the command member type resolves both on the way.
const FwTypeRegistration s_member_types[] = {
    FwTypeRegistration([] { FwMemberAnnotation::type(); }),
    FwTypeRegistration([] { fw_type_command_member(); }),
};
}  // namespace
