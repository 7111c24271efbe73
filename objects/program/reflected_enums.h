#pragma once
// The program's enumerations known to the framework as types (ReflectedEnumA to ReflectedEnumM):
// each has an enumeration type whose values are added in a declaration order of its own, a boxed
// type "Boxed<name>", boxing, value-to-text and text-to-boxed operations. Ten of them (B to K)
// also have a converter type "Converter<name>" whose instances turn texts and integers into boxed
// values of the enumeration.
#include <cstdint>
#include <cstring>

#include "objects/core/fw_core.h"

// The cached types of one enumeration (null until first requested, never cleared).
struct ReflectedEnumCache {
    FwType* type;
    FwType* boxed;
    FwType* converter;
};

// An enumeration as data: value names by value (0, 1, ...), the order values are declared in, and
// the enumeration's own factory and init (its boxes know their enumeration).
struct ReflectedEnumDescription {
    const char* type_name;
    const char* const* names;
    const int32_t* order;
    uint32_t count;
    ReflectedEnumCache* cache;
    FwTypeFactory factory;
    FwTypeInit init;
};

// Every reflected enumeration, written once.
#define REFLECTED_ENUM_LIST(X) X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M)
// The enumerations with a converter type, in the order their converters are registered.
#define REFLECTED_ENUM_CONVERTER_LIST(X) X(B) X(C) X(F) X(G) X(H) X(I) X(K) X(D) X(E) X(J)

#define REFLECTED_ENUM_DECLARE(L) extern const ReflectedEnumDescription kReflectedEnum##L;
REFLECTED_ENUM_LIST(REFLECTED_ENUM_DECLARE)
#undef REFLECTED_ENUM_DECLARE

// A boxed value of one enumeration: the header, then the value.
class FwBoxedReflectedEnum final : public FwBox {
public:
    FwBoxedReflectedEnum(const ReflectedEnumDescription* d, int32_t v) : description(d), value(v) {}
    FwType* get_type() const override;
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    bool enum_value(int32_t* out) const override {
        *out = value;
        return true;
    }
    const ReflectedEnumDescription* description;
    int32_t value;
};

// The enumeration type (lazily registered by name; values added in declaration order).
FwType* reflected_enum_type(const ReflectedEnumDescription& d);
// Its boxed type "Boxed<name>" (the class-type factory, base the core object type).
FwType* reflected_enum_boxed_type(const ReflectedEnumDescription& d);
// A new boxed value (one reference) or null; no range check is made.
FwObject* fw_box_enum(const ReflectedEnumDescription& d, int32_t value);
// The value's name written into `out` (reset to empty with 23 characters of inline room; empty
// when the value has no name).
FwString* fw_enum_value_text(const ReflectedEnumDescription& d, FwString* out, const int32_t* value);
// Parses a value name; on success the slot holds a new boxed value (null when boxing failed)
// and the previous object is released; on failure the slot is left alone.
bool fw_enum_text_to_boxed(const ReflectedEnumDescription& d, const char* text, FwObject** slot);

// ---- converters -------------------------------------------------------------------------------

constexpr const char kFwConverterPrefix[] = "Converter<";
static_assert(sizeof(kFwConverterPrefix) - 1 == 10);

// The base class of every converter type.
FwType* fw_enum_converter_base_type();

// An instance: the header, then the enumeration's type.
class FwEnumConverter final : public FwObject {
public:
    FwEnumConverter(const ReflectedEnumDescription* d, FwType* t) : description(d), enum_type(t) {}
    FwType* get_type() const override;
    // Text to a boxed value (fw_enum_text_to_boxed); integers to boxed values.
    bool convert_text(const char* text, FwObject** slot) const;
    FwObject** box(FwObject** out, int32_t value) const;
    const ReflectedEnumDescription* description;
    FwType* enum_type;
};

// The symbol of "Converter<" + the type's name + ">" (cut to 511 characters).
FwSymbol fw_enum_converter_symbol(const FwType* enum_type);
// The converter type of the enumeration (registered on first request, cached).
FwType* fw_enum_converter_type(const ReflectedEnumDescription& d);

// Creation functions of the ten converters (null when the allocation fails).
#define REFLECTED_ENUM_CREATE_DECLARE(L) FwObject* fw_enum_converter_create_##L();
REFLECTED_ENUM_CONVERTER_LIST(REFLECTED_ENUM_CREATE_DECLARE)
#undef REFLECTED_ENUM_CREATE_DECLARE

// Property values of a reflected enumeration: its int32.
class FwReflectedEnumTraits final : public FwValueTraits {
public:
    explicit FwReflectedEnumTraits(const ReflectedEnumDescription& d) : d_(d) {}
    FwValueTraits* clone() const override { return new FwReflectedEnumTraits(d_); }
    FwType* value_type() const override { return reflected_enum_type(d_); }
    uint32_t value_size() const override { return 4; }
    void construct_copy(void* s, const void* v) const override { std::memcpy(s, v, 4); }
    void destroy(void*) const override {}
    void assign(void* t, const void* v) const override { std::memcpy(t, v, 4); }
    bool equals_value(const void* a, const void* b) const override { return std::memcmp(a, b, 4) == 0; }
    FwObject* box(const void* v) const override { return fw_box_enum(d_, *static_cast<const int32_t*>(v)); }
    bool unbox(FwObject* box, void* target) const override;
    bool is_boxed(FwObject* object) const override;

private:
    const ReflectedEnumDescription& d_;
};
