#pragma once
// Value converters used by data bindings: a binding hands a converter a source value (usually a
// box) and an optional parameter and receives a new value. A conversion answers true when it
// applied (the previous object in `out` released, the new value stored) and false, leaving `out`
// alone, when the value is not of the kind it converts.
//
// Also: the boxed variant value and its text form, the boxes of insets with their text form,
// and the converter types that layout documents name.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"

// The base type of every converter type (cached).
FwType* fw_converter_base_type();
void fw_converter_type_init(FwTypeInitContext* c);

// The interface a binding calls.
class FwValueConverterInterface : public FwInterface {
public:
    static FwType* type();
    virtual bool convert(FwObject* value, FwObject* unused, FwObject* parameter, FwObject** out) = 0;
    virtual bool convert_back(FwObject*, FwObject*, FwObject*, FwObject**) { return false; }

protected:
    ~FwValueConverterInterface() = default;
};

class FwValueConverter : public FwObject, public FwValueConverterInterface {
public:
    FW_OBJECT_WITH_INTERFACES
};

// State values the converters produce: 1 for true and 2 for false by default.
class BoolToStateConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject*, FwObject** out) override;
    bool convert_back(FwObject* value, FwObject*, FwObject*, FwObject** out) override;
    int32_t get_true_state() const { return true_state; }
    void set_true_state(int32_t v) { true_state = v; }
    int32_t get_false_state() const { return false_state; }
    void set_false_state(int32_t v) { false_state = v; }
    int32_t true_state = 2;
    int32_t false_state = 2;
};

class BoolToDefaultStateConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject*, FwObject** out) override;
};

class CloneConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject*, FwObject** out) override;
};

// {kind 1, the parameter's time span} for true with a time-span parameter, else {kind 1, 0}.
class BoolToKindValueConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
};

// A duration of the parameter's time span for true with a time-span parameter, else of 0 seconds.
class BoolToSpanConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject* parameter, FwObject** out) override;
};

// The boxed values of an enumeration box's type, in declaration order.
class EnumValuesConverter final : public FwValueConverter {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool convert(FwObject* value, FwObject*, FwObject*, FwObject** out) override;
};

// The eight-byte value type is the time span; its box and the 16-byte boxes built from it.
FwType* fw_type_boxed_value8();
// The core's duration from a time span or from seconds.
FwDuration fw_duration_from_span(FwTimeSpan span);
FwDuration fw_duration_from_seconds(double seconds);
FwBoxedDuration* fw_box_span(const FwDuration& value);

// {kind, float, eight bytes}: kind 0 nothing, 1 a float, 2 an eight-byte value.
struct FwVariantValue {
    int32_t kind;
    float number;
    int64_t value;
};
static_assert(sizeof(FwVariantValue) == 16);
FwType* fw_type_variant_value();
FwType* fw_type_boxed_variant();

class FwBoxedVariant final : public FwBox {
public:
    explicit FwBoxedVariant(const FwVariantValue& v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_variant(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    FwVariantValue value;
};
FwBoxedVariant* fw_box_variant(const FwVariantValue& value);
constexpr float kFwVariantTextScale = 100.0f;

// Insets boxes: equality counts a NaN as equal to anything; the text form has one, two or four
// numbers.
FwType* fw_type_boxed_insets();
class FwBoxedInsets final : public FwBox {
public:
    explicit FwBoxedInsets(const FwInsetsValue& v) : value(v) {}
    FwType* get_type() const override { return fw_type_boxed_insets(); }
    bool equals(FwObject* other) override;
    void to_text(FwString* out) override;
    FwInsetsValue value;
};
FwBoxedInsets* fw_box_insets(const FwInsetsValue& value);
void fw_insets_to_text(const FwInsetsValue& value, FwString* out);
// The inverse: one number (all four), two (left = right, top = bottom) or four, separated by
// commas or spaces; anything else leaves *out alone and answers false.
bool fw_insets_from_text(const char* text, FwInsetsValue* out);
// printf-style formatting into a string, replacing (append false) or appending; the string grows
// to fit.
void fw_string_format(FwString* out, bool append, const char* pattern, ...);

// The converter and markup types that layout documents name (registered by name, lazily).
FwType* fw_named_converter_type(uint32_t index);
uint32_t fw_named_converter_type_count();
const char* fw_named_converter_type_name(uint32_t index);
