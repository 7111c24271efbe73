/*
 * Implements three layout panels: one that places a main child and its indexed neighbours for page
 * transitions, one that sizes children in proportion to a value, and one that stacks them
 * downwards from a scroll offset. For the first, layout_children asks a positioner for offsets,
 * writes them to the children as attached properties and requests an arrange, in which
 * arrange_override reads them back. A paged selector reaches that panel only through a table of
 * hooks filled in during static initialisation. The property globals are set when the types are
 * initialised, so a type has to be initialised before its properties are read.
 */
#include "ui/viewmodels/custom_panel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/controls/ui_components.h"

FwProperty* g_fw_prop_panel_offset_x;
FwProperty* g_fw_prop_panel_offset_y;
FwProperty* g_fw_prop_proportional_minimum;
FwProperty* g_fw_prop_proportional_maximum;
FwProperty* g_fw_prop_proportional_value;
FwProperty* g_fw_prop_scroll_offset;

FwType* FwCustomPanel::type() {
    static FwType* s_type;
    // The initialiser calls type() again to attach its data, so the cached pointer has to be set
    // before the initialiser runs.
    return fw_type_cached(s_type, "FwCustomPanel", fw_type_factory_class, init_type);
}

void FwCustomPanel::init_type(FwTypeInitContext* c) {
    c->set_base(FwPanelBase::type());
    FwElementTypeData* table = FwElementTypeData::attach(c, FwCustomPanel::type());
    const uint8_t no = 0;
    // An absent index differs from index 0: a child without one is no page at all and gets no room
    // in the arrange step.
    const FwOptional<int32_t> absent{};
    const float zero = 0.0f;
    fw_register_attached_property(table, &g_fw_prop_panel_offset_x, "OffsetX", fw_type_float_value(),
                                  new FwFloatTraits(), &zero);
    fw_register_attached_property(table, &g_fw_prop_panel_offset_y, "OffsetY", fw_type_float_value(),
                                  new FwFloatTraits(), &zero);
    fw_register_attached_property(table, &g_fw_prop_panel_is_current, "IsCurrent", fw_type_bool_value(),
                                  new FwBoolTraits(), &no);
    fw_register_attached_property(table, &g_fw_prop_panel_relative_position, "RelativePosition",
                                  fw_type_optional_int(), new FwOptionalIntTraits(), &absent);
}

namespace {
bool is_main(FwElement* c) { return FwValue::get_bool(c, g_fw_prop_panel_is_current); }
FwOptional<int32_t> item_index(FwElement* c) {
    return FwProgramValue::get_optional_int(c, g_fw_prop_panel_relative_position);
}
}  // namespace

// The width is that of the widest child, but the height follows the main child alone. A main child
// of 300 by 200 beside an item of 400 by 500 gives 400 by 200; without a main child the height is
// 0.
FwSize FwCustomPanel::measure_override(FwSize available) {
    FwSize size{0.0f, 0.0f};
    for (uint32_t i = 0; i < child_count(); ++i) {
        FwElement* c = child_at(i);
        fw_element_measure(c, available.width, available.height);
        size.width = std::max(size.width, c->desired_width);
        if (is_main(c)) size.height = c->desired_height;  // the last main child wins
    }
    return size;
}

FwSize FwCustomPanel::arrange_override(FwSize final_size) {
    for (uint32_t i = 0; i < child_count(); ++i) {
        FwElement* c = child_at(i);
        // Children that are neither main nor indexed get an empty rectangle, which hides them
        // without removing them. The others get at least the panel's full size, moved by their
        // stored offsets.
        if (is_main(c) || item_index(c).has_value) {
            const float x = FwValue::get_float(c, g_fw_prop_panel_offset_x);
            const float y = FwValue::get_float(c, g_fw_prop_panel_offset_y);
            const float right = x + std::max(final_size.width, c->desired_width);
            const float bottom = y + std::max(final_size.height, c->desired_height);
            fw_element_arrange(c, x, y, right - x, bottom - y);
        } else {
            fw_element_arrange(c, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    return final_size;
}

void FwCustomPanel::layout_children(FwCustomPanel* panel, float value, float spacing,
                                    const FwItemPositioner* positioner) {
    if (!panel || !positioner) return;
    FwElement* main = nullptr;
    std::vector<FwElement*> items;
    for (uint32_t i = 0; i < panel->child_count(); ++i) {
        FwElement* c = panel->child_at(i);
        // A child that is both main and indexed counts as main only and does not add to the item
        // count. With several main children the last one is moved.
        if (is_main(c)) {
            main = c;
        } else if (item_index(c).has_value) {
            items.push_back(c);
        }
    }
    // Reversal and mirrored backwards movement cancel each other: the sign turns negative when
    // exactly one of them holds.
    const bool flip = positioner->is_reversed() != (positioner->mirror() && panel->direction != 0);
    const float sign = flip ? -1.0f : 1.0f;
    const FwTransitionSize cell{spacing + panel->width, spacing + panel->height};
    // The offset at value 0 for a single cell is the step between neighbouring indices, one panel
    // size plus the spacing as the positioner sees it.
    const float unit_x = sign * positioner->offset_x(0.0f, cell);
    const float unit_y = sign * positioner->offset_y(0.0f, cell);
    const auto n = static_cast<float>(items.size());
    const FwTransitionSize total{cell.w * n, cell.h * n};
    if (main) {
        FwValue::set_float(main, g_fw_prop_panel_offset_x, sign * positioner->offset_x(value, total));
        FwValue::set_float(main, g_fw_prop_panel_offset_y, sign * positioner->offset_y(value, total));
        fw_element_apply_scalar(main, positioner->main_scalar(value));
    }
    for (FwElement* item : items) {
        const auto index = static_cast<float>(item_index(item).value);
        // The shared movement plus index steps: with a positive sign, a step of 310 and a movement
        // of -100, index 1 lands at 210 and index -1 at -410.
        FwValue::set_float(item, g_fw_prop_panel_offset_x,
                           sign * positioner->item_offset_x(value, total) + index * unit_x);
        FwValue::set_float(item, g_fw_prop_panel_offset_y,
                           sign * positioner->item_offset_y(value, total) + index * unit_y);
        fw_element_apply_scalar(item, positioner->item_scalar(value));
    }
    // Offsets change only where children stand, not their desired sizes, so an arrange is enough
    // here.
    fw_layout_run_deferred_arrange(panel);
}

// Clearing the index makes the former neighbours collapse in the next arrange, while the main
// child, whose mark is left alone, returns to the origin.
void FwCustomPanel::reset_children(FwCustomPanel* panel) {
    if (!panel) return;
    for (uint32_t i = 0; i < panel->child_count(); ++i) {
        FwElement* c = panel->child_at(i);
        if (item_index(c).has_value) fw_clear_value(c, g_fw_prop_panel_relative_position);
        FwValue::set_float(c, g_fw_prop_panel_offset_x, 0.0f);
        FwValue::set_float(c, g_fw_prop_panel_offset_y, 0.0f);
        c->opacity = 1.0f;  // the value a finished run leaves: nothing stays faded
    }
    fw_layout_run_deferred_measure(panel);
    fw_layout_run_deferred_arrange(panel);
}

FwObject* fw_custom_panel_create() { return fw_new<FwCustomPanel>(); }

// ---- proportional panel -----------------------------------------------------------------------------

FwType* FwProportionalPanel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwProportionalPanel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwPanelBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwProportionalPanel::type());
        const float zero = 0.0f;
        fw_declare_property(t, &g_fw_prop_proportional_minimum, "Minimum", fw_type_float_value(), new FwFloatTraits(),
                            &zero, nullptr);
        fw_declare_property(t, &g_fw_prop_proportional_maximum, "Maximum", fw_type_float_value(), new FwFloatTraits(),
                            &zero, nullptr);
        // Value is attached, so it is stored on the children, while Minimum and Maximum belong to
        // the panel. Both limits default to 0, an empty range, so children have no width until a
        // range is set.
        fw_register_attached_property(t, &g_fw_prop_proportional_value, "Value", fw_type_float_value(),
                                      new FwFloatTraits(), &zero);
    });
}

FwSize FwProportionalPanel::measure_override(FwSize available) {
    FwSize size{0.0f, 0.0f};
    for (uint32_t i = 0; i < child_count(); ++i) {
        FwElement* c = child_at(i);
        fw_element_measure(c, available.width, available.height);
        size.width = std::max(size.width, c->desired_width);
        size.height = std::max(size.height, c->desired_height);
    }
    return size;
}

FwSize FwProportionalPanel::arrange_override(FwSize final_size) {
    const float minimum = FwValue::get_float(this, g_fw_prop_proportional_minimum);
    const float maximum = FwValue::get_float(this, g_fw_prop_proportional_maximum);
    for (uint32_t i = 0; i < child_count(); ++i) {
        FwElement* c = child_at(i);
        // With a range of 0 to 200, a value of 50 and a panel 400 wide, this gives 50 * 400 / 200
        // = 100.
        const float t =
            (FwValue::get_float(c, g_fw_prop_proportional_value) - minimum) * final_size.width / (maximum - minimum);
        // An empty range or a width that is no finite number (or too large for a whole number)
        // gives the child no width.
        float w = 0.0f;
        const float rounded = t > 0.0f ? t + kRounding : t - kRounding;
        // The bound is the largest float below 2^31; converting a value outside the int32_t range
        // would be undefined. A NaN from 0 / 0 passes through the rounding and is stopped here.
        if (std::isfinite(rounded) && std::fabs(rounded) < 2147483520.0f) {
            w = static_cast<float>(static_cast<int32_t>(rounded));
        }
        // The children all start at the left edge and take the full height, so they overlap
        // instead of following one another.
        fw_element_arrange(c, 0.0f, 0.0f, w, final_size.height);
    }
    return final_size;
}

// ---- offset stack panel -------------------------------------------------------------------------------

void fw_declare_scroll_offset(FwPropertyTable* table) {
    const float zero = 0.0f;
    // Every declaring type is recorded as an owner; the first declaration creates the property.
    fw_register_attached_property(table, &g_fw_prop_scroll_offset, "ScrollOffset", fw_type_float_value(),
                                  new FwFloatTraits(), &zero);
}

FwType* FwOffsetStackPanel::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwOffsetStackPanel", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwPanelBase::type());
        // Declaring through the shared function lets other types use the same ScrollOffset
        // property instead of one of their own.
        fw_declare_scroll_offset(FwElementTypeData::attach(c, FwOffsetStackPanel::type()));
    });
}

// Takes all the room offered, whatever the children need; they are measured only so that the
// arrange step has their desired heights.
FwSize FwOffsetStackPanel::measure_override(FwSize available) {
    for (uint32_t i = 0; i < child_count(); ++i) fw_element_measure(child_at(i), available.width, available.height);
    return available;
}

FwSize FwOffsetStackPanel::arrange_override(FwSize final_size) {
    // A negative offset moves the content up: with -50 and two children 100 high, they start at
    // -50 and 50. Nothing is clamped to the panel's height.
    float y = FwValue::get_float(this, g_fw_prop_scroll_offset);
    for (uint32_t i = 0; i < child_count(); ++i) {
        FwElement* c = child_at(i);
        const float h = c->desired_height;
        // Subtracting the rounded sum makes the height match the top of the next child, so float
        // rounding leaves no gap between them.
        fw_element_arrange(c, 0.0f, y, final_size.width, (y + h) - y);
        y += h;
    }
    return final_size;
}

namespace {
// The paged selector drives the first custom panel below it.
bool is_custom_panel(FwElement* element) { return element && element->get_type() == FwCustomPanel::type(); }
// The cast is unchecked. It holds because the search accepts only elements whose type is exactly
// FwCustomPanel; a derived type would not be found.
FwCustomPanel* as_panel(FwElement* panel) { return static_cast<FwCustomPanel*>(panel); }

// The constant exists only to run this assignment during static initialisation. The named fields
// have to stay in the order PagedPanelHooks declares them. The layout and reset hooks accept a
// null panel, but set_backwards needs a real one.
[[maybe_unused]] const bool s_paged_panel_hooks_installed = [] {
    g_paged_panel_hooks = PagedPanelHooks{
        .find = [](FwElement* selector) { return ui_find_descendant(selector, &is_custom_panel); },
        .layout_children =
            [](FwElement* panel, float value, float spacing, const FwItemPositioner* positioner) {
                FwCustomPanel::layout_children(as_panel(panel), value, spacing, positioner);
            },
        .reset_children = [](FwElement* panel) { FwCustomPanel::reset_children(as_panel(panel)); },
        .set_backwards = [](FwElement* panel, bool backwards) { as_panel(panel)->direction = backwards ? 1 : 0; },
    };
    return true;
}();

// Asking for each type runs its initialiser, which creates the properties behind the globals at
// the top.
const FwTypeRegistration s_type([] {
    FwCustomPanel::type();
    FwProportionalPanel::type();
    FwOffsetStackPanel::type();
});
}  // namespace
