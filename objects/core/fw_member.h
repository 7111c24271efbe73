#pragma once
// Member records: the reflected members of a framework type. A type-init makes each record and
// hands it to its type (`fw_type_add_member`), which owns it from then on. A record knows the
// member's name, its value type and how to reach the value: at a byte offset inside the object
// (field records) or through a getter and a setter of the object's class (accessor records).
// Values move raw (through a buffer of the value's size) or boxed (as framework objects).
//
// Accessors are plain functions over the object address plus a this-adjustment; `fw_getter<&C::m>`
// and `fw_setter<&C::m>` make them from member functions:
//     FwMemberRecord::add_float_accessor(c, "Opacity", fw_getter<&Node::opacity>(), fw_setter<&Node::set_opacity>());
#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "objects/core/fw_delegate.h"
#include "objects/core/fw_list.h"
#include "objects/core/fw_object.h"
#include "objects/core/fw_string.h"
#include "objects/core/fw_type.h"
#include "objects/core/fw_value.h"

enum class FwMemberKind : uint8_t {
    kFloatField,
    kStateField,
    kBoolField,
    kStringField,
    kObjectField,
    kFloatAccessor,
    kIntAccessor,
    kStateAccessor,
    kByteAccessor,
    kStringAccessor,
    kObjectAccessor,
    kEvent,
    // A value of a plain value type through its traits: the getter returns the value's address,
    // the setter takes one (four-float colours and other small records).
    kValueAccessor,
};

// A getter or setter: function and this-adjustment (a missing setter is all zero).
struct FwMemberFunction {
    void* function;
    int32_t adjustment;
};

class FwMemberRecord {
public:
    FwMemberRecord(FwMemberKind kind, FwSymbol name, FwType* value_type);
    virtual ~FwMemberRecord();
    FwMemberRecord(const FwMemberRecord&) = delete;
    FwMemberRecord& operator=(const FwMemberRecord&) = delete;

    FwMemberKind kind() const { return kind_; }
    bool read_only() const;

    // Raw access through a buffer of the value's size (bool 1, int/state/float 4, FwString for
    // strings, FwObject* for objects). `set` must not be called on a read-only record.
    virtual void get(FwObject* object, void* out) const;
    virtual void set(FwObject* object, const void* in) const;
    // A new reference (shared boolean boxes get a reference added); null when none can be made.
    virtual FwObject* get_box(FwObject* object) const;
    virtual void set_from_box(FwObject* object, FwObject* value) const;
    // Whether `set_from_box` would store the value as it is: a box of the member's value (null
    // stores the zero value, or no object), or an object of the member's class; a number of a float
    // member only when it lies within `number_bound`. For anything else it stores a zero value
    // (value accessors: nothing), so a writer that must not lose what the member holds asks first.
    bool takes(FwObject* value) const;
    // Address of the field (field records only; null otherwise).
    void* field_address(FwObject* object) const;

    // Field records.
    static FwMemberRecord* init_float(FwMemberRecord* memory, FwSymbol name, int32_t offset);
    static FwMemberRecord* init_core_type(FwMemberRecord* memory, FwSymbol name, int32_t offset);  // state
    static FwMemberRecord* init_bool(FwMemberRecord* memory, FwSymbol name, int32_t offset);
    static FwMemberRecord* init_string(FwMemberRecord* memory, FwSymbol name, int32_t offset);
    static FwMemberRecord* init_object(FwMemberRecord* memory, FwSymbol name, int32_t offset, FwType* object_type);
    // Allocate, initialise and add (the type owns the record); return it.
    static FwMemberRecord* add_field(FwTypeInitContext* c, FwMemberKind kind, const char* name, int32_t offset,
                                     FwType* object_type = nullptr);
    // Accessor records; the value type of object accessors is given (often a generic type).
    static FwMemberRecord* add_accessor(FwTypeInitContext* c, FwMemberKind kind, const char* name,
                                        FwMemberFunction getter, FwMemberFunction setter,
                                        FwType* value_type = nullptr);
    static FwMemberRecord* add_state_accessor(FwTypeInitContext* c, FwMemberRecord** out, const char* name,
                                              FwMemberFunction getter, FwMemberFunction setter);
    static FwMemberRecord* create_with_accessors(FwTypeInitContext* c, FwMemberRecord** out, const char* name,
                                                 FwMemberFunction getter, FwMemberFunction setter);
    // A value accessor over `traits` (taken; the record owns them): getter `const V* (C::*)() const`,
    // setter `void (C::*)(const V*)`.
    static FwMemberRecord* add_value_accessor(FwTypeInitContext* c, const char* name, FwValueTraits* traits,
                                              FwMemberFunction getter, FwMemberFunction setter);
    // Attaches an annotation holding the text's symbol.
    static void annotate(FwMemberRecord* record, const char* text);

    FwSymbol name;
    FwType* value_type;
    FwList<FwObject*> annotations{};  // one reference each
    int32_t offset = 0;               // field records and event members
    FwMemberFunction getter{};
    FwMemberFunction setter{};
    FwType* object_type = nullptr;    // object fields: the type values are cast to
    FwValueTraits* traits = nullptr;  // value accessors: the value's traits (owned)
    // The numbers a float member takes from a document line or an action: finite, from `lowest`
    // to `highest` (every finite number unless its type-init narrows it).
    struct NumberBound {
        float lowest, highest;
    };
    NumberBound number_bound{-FLT_MAX, FLT_MAX};

private:
    FwMemberKind kind_;
};

// Records the position of an event field inside instances; instance memory is never touched.
void fw_type_add_event_member_at(FwTypeInitContext* c, const char* name, int32_t offset);
FwMemberRecord* fw_type_find_member(const FwType* type, FwSymbol name);

// The annotation object attached to member records.
class FwMemberAnnotation final : public FwObject {
public:
    explicit FwMemberAnnotation(FwSymbol s) : symbol(s) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwSymbol symbol;
};

// Byte offset of a field of a class that is not standard-layout (framework classes have virtual
// functions), measured on unconstructed storage; for field member records and script fields.
template <typename C, typename F>
int32_t fw_field_offset(F C::*field) {
    alignas(C) static unsigned char probe[sizeof(C)];
    C* c = reinterpret_cast<C*>(probe);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(&(c->*field)) - probe);
}

// Getter and setter thunks over member functions. A record calls every accessor through one plain
// signature per kind of value it hands out (FwAccessorValue): numbers as float or int32_t, flags as
// bool, texts as const char*, framework objects as FwObject*, any other value by its address; the
// thunk converts between that and the member function's own types.
template <typename T>
struct FwAccessorValue {
    using Plain = std::remove_cvref_t<T>;
    static constexpr bool kObject =
        std::is_pointer_v<Plain> && std::is_base_of_v<FwObject, std::remove_cv_t<std::remove_pointer_t<Plain>>>;
    static constexpr bool kText = std::is_same_v<Plain, const char*> || std::is_same_v<Plain, char*>;
    using type = std::conditional_t<
        std::is_same_v<Plain, bool>, bool,
        std::conditional_t<
            std::is_floating_point_v<Plain>, float,
            std::conditional_t<std::is_integral_v<Plain> || std::is_enum_v<Plain>, int32_t,
                               std::conditional_t<kText, const char*, std::conditional_t<kObject, FwObject*, const void*>>>>>;
    // A value handed out by address is a pointer or a reference; a record by value has no address.
    static_assert(std::is_arithmetic_v<Plain> || std::is_enum_v<Plain> || std::is_pointer_v<Plain> ||
                      std::is_reference_v<T>,
                  "an accessor hands out a number, a flag, a text, an object or the address of a value");
    static type to(T v) {
        if constexpr (std::is_reference_v<T>) return &v;
        else return static_cast<type>(v);
    }
    static T from(type v) {
        if constexpr (std::is_reference_v<T>) return *static_cast<const Plain*>(v);
        else if constexpr (kObject) return static_cast<Plain>(v);
        else if constexpr (std::is_pointer_v<Plain>) return static_cast<Plain>(const_cast<void*>(static_cast<const void*>(v)));
        else return static_cast<T>(v);
    }
};
template <auto Method>
struct FwMemberThunk;
template <typename C, typename R, R (C::*Method)() const>
struct FwMemberThunk<Method> {
    static typename FwAccessorValue<R>::type call(void* object) {
        return FwAccessorValue<R>::to((static_cast<C*>(object)->*Method)());
    }
};
template <typename C, typename R, R (C::*Method)()>
struct FwMemberThunk<Method> {
    static typename FwAccessorValue<R>::type call(void* object) {
        return FwAccessorValue<R>::to((static_cast<C*>(object)->*Method)());
    }
};
template <typename C, typename V, void (C::*Method)(V)>
struct FwMemberThunk<Method> {
    static void call(void* object, typename FwAccessorValue<V>::type value) {
        (static_cast<C*>(object)->*Method)(FwAccessorValue<V>::from(value));
    }
};
template <auto Method>
FwMemberFunction fw_getter() {
    return {reinterpret_cast<void*>(&FwMemberThunk<Method>::call), 0};
}
template <auto Method>
FwMemberFunction fw_setter() {
    return {reinterpret_cast<void*>(&FwMemberThunk<Method>::call), 0};
}

// Generic types: three kinds with their name patterns (one place for the element type's name).
constexpr const char* kFwGenericPatterns[3] = {"Ptr<%s>", "List<%s>", "Command<%s>"};
// The generic type of `kind` over `element`, registered on first use.
FwType* fw_type_generic(int32_t kind, FwType* element);
// The command interface type and the value type of command members: Ptr<Command<ICommand>>.
FwType* fw_type_command_interface();
FwType* fw_type_command_member();
FwSymbol* fw_symbol_of_generic_name(FwSymbol* out);
