#pragma once
// The framework's paint: a drawing brush whose colour is a property, so that controls can forward
// a colour of their own into it and everything drawn with the paint follows.
#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"

// The paint's colour (four floats, default (0, 0, 0, 1)); null until the paint type exists.
extern FwProperty* g_fw_prop_paint_colour;

class FwPaint final : public FwPropertyObject {
public:
    FwPaint() { type(); }  // the colour's id exists before the first write
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwColourValue colour() { return colour_of(this); }
    static FwColourValue colour_of(FwObject* paint);
};

// Constructs a paint in `memory` (from the framework allocator); null memory gives null.
FwPaint* fw_paint_create(void* memory);
