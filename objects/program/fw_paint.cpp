#include "objects/program/fw_paint.h"

#include <new>

FwProperty* g_fw_prop_paint_colour = nullptr;

FwType* FwPaint::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPaint", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwPropertyObject::type());
        FwPropertyTable* t = FwPropertyTable::attach(c, FwPaint::type());
        const FwColourValue black{0.0f, 0.0f, 0.0f, 1.0f};
        fw_declare_property(t, &g_fw_prop_paint_colour, "Colour", fw_type_colour_value(), new FwColourTraits(), &black,
                            nullptr);
    });
}

FwColourValue FwPaint::colour_of(FwObject* paint) {
    FwColourValue out{0.0f, 0.0f, 0.0f, 1.0f};
    if (paint && g_fw_prop_paint_colour) fw_get_value(paint, g_fw_prop_paint_colour, &out);
    return out;
}

FwPaint* fw_paint_create(void* memory) {
    if (!memory) return nullptr;
    FwPaint* paint = new (memory) FwPaint();
    FwObject::mark_framework_memory(paint);
    return paint;
}

namespace {
const FwTypeRegistration s_paint_type([] { FwPaint::type(); });
}  // namespace
