#include "ui/viewmodels/custom_panel.h"

FwProperty* g_fw_prop_panel_is_current;
FwProperty* g_fw_prop_panel_relative_position;
FwProperty* g_fw_prop_panel_offset_x;
FwProperty* g_fw_prop_panel_offset_y;

FwType* FwCustomPanel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomPanel", fw_type_factory_class, init_type);
}

void FwCustomPanel::init_type(FwTypeInitContext* c) {
    c->set_base(FwPanelBase::type());
    FwElementTypeData* table = FwElementTypeData::attach(c, FwCustomPanel::type());
    const uint8_t no = 0;
    const FwOptional<int32_t> absent{};
    const float zero = 0.0f;
    fw_register_attached_property(table, &g_fw_prop_panel_is_current, "IsCurrent", fw_type_bool_value(),
                                  new FwBoolTraits(), &no);
    fw_register_attached_property(table, &g_fw_prop_panel_relative_position, "RelativePosition",
                                  fw_type_optional_int(), new FwOptionalIntTraits(), &absent);
    fw_register_attached_property(table, &g_fw_prop_panel_offset_x, "OffsetX", fw_type_float_value(),
                                  new FwFloatTraits(), &zero);
    fw_register_attached_property(table, &g_fw_prop_panel_offset_y, "OffsetY", fw_type_float_value(),
                                  new FwFloatTraits(), &zero);
}

void FwCustomPanel::layout_children(FwCustomPanel* panel, float p, float gap, FwTransition* transition) {
    if (!panel || !transition) return;
    const uint32_t n = panel->child_count();
    uint32_t collected = 0;
    for (uint32_t i = 0; i < n; ++i) {
        FwElement* c = panel->child_at(i);
        if (FwValue::get_bool(c, g_fw_prop_panel_is_current) ||
            FwProgramValue::get_optional_int(c, g_fw_prop_panel_relative_position).has_value) {
            ++collected;
        }
    }
    const float spread = gap * static_cast<float>(collected);
    const FwTransitionSize size{panel->width + spread, panel->height + spread};
    const bool follows = FwValue::get_bool(transition, g_fw_prop_transition_follows_direction);
    const bool flip = transition->direction() != (follows && panel->direction != 0);
    const float sign = flip ? -1.0f : 1.0f;
    for (uint32_t i = 0; i < n; ++i) {
        FwElement* c = panel->child_at(i);
        float x = 0.0f;
        float y = 0.0f;
        if (FwValue::get_bool(c, g_fw_prop_panel_is_current)) {
            x = transition->incoming_x(p, size);
            y = transition->incoming_y(p, size);
            c->opacity = transition->incoming_opacity(p);
        } else {
            const FwOptional<int32_t> position = FwProgramValue::get_optional_int(c, g_fw_prop_panel_relative_position);
            if (!position.has_value) continue;
            // Further leaving containers queue behind the first by one step each.
            const float step_x = transition->outgoing_x(0.0f, size) - transition->incoming_x(0.0f, size);
            const float step_y = transition->outgoing_y(0.0f, size) - transition->incoming_y(0.0f, size);
            x = transition->outgoing_x(p, size) + static_cast<float>(position.value) * step_x;
            y = transition->outgoing_y(p, size) + static_cast<float>(position.value) * step_y;
            c->opacity = transition->outgoing_opacity(p);
        }
        FwValue::set_float(c, g_fw_prop_panel_offset_x, sign * x);
        FwValue::set_float(c, g_fw_prop_panel_offset_y, sign * y);
    }
}

void FwCustomPanel::reset_children(FwCustomPanel* panel) {
    if (!panel) return;
    for (uint32_t i = 0; i < panel->child_count(); ++i) {
        FwElement* c = panel->child_at(i);
        const bool leaving = FwProgramValue::get_optional_int(c, g_fw_prop_panel_relative_position).has_value;
        if (!leaving && !FwValue::get_bool(c, g_fw_prop_panel_is_current)) continue;
        FwValue::set_float(c, g_fw_prop_panel_offset_x, 0.0f);
        FwValue::set_float(c, g_fw_prop_panel_offset_y, 0.0f);
        c->opacity = 1.0f;
        if (leaving) fw_clear_value(c, g_fw_prop_panel_relative_position);
    }
    if (panel->measure_invalid || panel->arrange_invalid) {
        fw_element_invalidate_measure(panel);
        fw_element_invalidate_arrange(panel);
    }
}

FwObject* fw_custom_panel_create() { return fw_new<FwCustomPanel>(); }

namespace {
const FwTypeRegistration s_type([] { FwCustomPanel::type(); });
}  // namespace
