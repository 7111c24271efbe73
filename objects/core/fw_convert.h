#pragma once
// The core's value conversion: a converter for a value type turns an object (a box of another
// type, a string box) into a box of that value type, through the source's text. Value types are
// convertible when a text parser is registered for them; enumerations always are (by value name).
// Also the shared unset-value object that stands for "no value seen yet".
#include <cstdint>

#include "objects/core/fw_object.h"
#include "objects/core/fw_type.h"

// A new box of the parsed text (one reference), or null when the text does not parse.
using FwTextParser = FwObject* (*)(const char* text);

// Registers the parser of the value type that `getter` returns (getters run on first lookup).
void fw_register_text_parser(FwType* (*getter)(), FwTextParser parser);
bool fw_type_can_convert(const FwType* value_type);

class FwTypeConverter final : public FwObject {
public:
    explicit FwTypeConverter(FwType* target) : target_type(target) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Replaces *slot by the converted value and answers true; false leaves the slot.
    bool convert(FwObject* value, FwObject** slot) const;
    FwType* target_type;
};

// A new converter for the value type (one reference), or null when the type is not convertible.
FwTypeConverter* fw_type_converter_create(FwType* value_type);

// The shared unset-value object (no reference added).
FwObject* fw_unset_value();
