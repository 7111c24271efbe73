#pragma once
// The list item kinds: label, colour swatch, icon label, divider and header rows, and the slider
// and stepper rows that report a value from a press on their track. Each kind differs from the
// list item base in a few fields and its drawing; the label's aligned text and the track-to-value
// rule of the two number rows are written once and shared.
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "ui/viewmodels/colour_rgb.h"
#include "ui/widgets/ui_list_item.h"
#include "ui/widgets/ui_widget_constants.h"

constexpr float kSwatchFraction = 0.6f;
constexpr int32_t kIconLabelNoSprite = 834;
// Slider and stepper layout.
constexpr float kItemGap = 4.0f;
constexpr float kValueTextRoom = 140.0f;
constexpr float kCompareTextRoom = 220.0f;
constexpr float kPercentTextRoom = 60.0f;
constexpr float kTrackHeight = 20.0f;
constexpr float kFillHeight = 14.0f;
constexpr float kPercentEpsilon = 0.0001f;
constexpr float kBadgeAtlasPixels = 1536.0f;
constexpr float kLabelDrop = 4096.0f;
constexpr float kLineFraction = 0.2f;
constexpr float kDetailFraction = 0.4f;
constexpr float kArrowDrop = 1.2f;
constexpr float kEdgeGap = 12.0f;
constexpr uint32_t kBarFillColour = 0xFF30C0F0u;
constexpr const char* kIntegerFormat = "%d";
constexpr const char* kSliderFormatCompare = "%g > %g / %g";
constexpr const char* kSliderFormatNamed = "%s %g / %g";
constexpr const char* kSliderFormatPlain = "%g / %g";
constexpr const char* kStepperLabelKey = "ui_stepper_label";
constexpr const char* kStepperLabelFormat = "%s %d";

// How a text sits in its row: centred beats right-aligned; half_inset halves the left inset.
struct UiTextPlacement {
    uint8_t centre_text = 0;
    uint8_t half_inset = 0;
    uint8_t align_right = 0;
};

// The shared aligned text of label rows; returns the inset it used.
float ui_draw_aligned_text(const UiListItem& item, const UiTextPlacement& place, const UiItemRow& row, bool highlighted);

// The track-to-value answer of number rows: a press left of the track gives 0, past its end
// `maximum`, between them the part of the track times `maximum`.
float ui_track_value(float pointer_x, float track_left, float track_length, float maximum);
int32_t ui_track_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, float track_left,
                       float track_length, float maximum);

class UiLabelItem : public UiListItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override;
    int32_t value = 0;
    UiTextPlacement place;
};

class UiColourSwatchItem : public UiListItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override;
    ColourRgb swatch{255, 255, 255};
    uint8_t flag_a = 0;
    uint8_t flag_b = 0;
    UiTextPlacement place;
};

class UiIconLabelItem : public UiListItem {
public:
    ~UiIconLabelItem() override;
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) override;
    int32_t sprite = kIconLabelNoSprite;
    NameHandle* prefix = name_add_ref(g_empty_name);
    NameHandle* suffix = name_add_ref(g_empty_name);
};

class UiDividerItem : public UiListItem {
public:
    UiDividerItem() { enabled = 0; }
    bool draw(const UiItemRow& row, bool highlighted) override;
};

class UiHeaderItem : public UiListItem {
public:
    UiHeaderItem() { enabled = 0; }
    bool draw(const UiItemRow& row, bool highlighted) override;
    uint8_t centre = 0;
    uint8_t header_kind = 27;
    int32_t colour = 344;
};

class UiSliderItem : public UiListItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) override;
    int32_t handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool over_this,
                         const UiItemRow& row) override;
    // The value text (empty when none is shown).
    std::string value_text() const;
    float inset_of(float inset) const { return half_inset ? inset * 0.5f : inset; }
    float track_length() const { return track_width + 6.0f; }
    // The track's left edge for drawing (centred layout honoured) or for the overlay.
    float track_x(const UiItemRow& row, bool for_overlay) const;

    float cap_value = 0.0f;
    float compare_value = -1.0f;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float track_width = 161.0f;
    uint8_t show_name = 1;
    uint8_t show_value = 0;
    uint8_t value_with_name = 0;
    uint8_t centre = 0;
    uint8_t show_percent = 0;
    uint8_t half_inset = 0;
    uint8_t use_minimum = 0;
};

class UiStepperItem : public UiListItem {
public:
    ~UiStepperItem() override;
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) override;
    int32_t handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool over_this,
                         const UiItemRow& row) override;
    float inset_of(float inset) const { return half_inset ? inset * 0.5f : inset; }
    // The right end of the 100-pixel label box.
    float label_right(const UiItemRow& row) const;

    float text_column = 100.0f;
    float cap_value = -1.0f;
    float aux_value_a = -1.0f;
    float aux_value_b = -1.0f;
    float compare_value = -1.0f;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float track_width = 261.0f;
    float badge_number = -1.0f;
    uint8_t half_inset = 0;
    uint8_t use_minimum = 0;
    float bar_fraction = 0.0f;
    NameHandle* bar_caption = name_add_ref(g_empty_name);
};

// The one registration form of item kinds: a constructor without arguments (the script holds the
// first reference), the dispatch identity of an instance, the list item class as parent.
template <typename T>
void ui_construct_item_kind(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    (new (object) T())->adopt_script_reference();
}
extern LuaBoundClass* const kUiItemKindPrerequisites[3];
template <typename T, LuaBoundClass& C>
LuaClassSpec ui_item_kind_spec(const char* name, void (*members)(LuaClassBuilder&), std::span<const LuaMethod> methods = {},
                               std::span<const LuaProperty> properties = {},
                               std::span<LuaBoundClass* const> prerequisites = kUiItemKindPrerequisites) {
    return LuaClassSpec{.name = name,
                        .bound = &C,
                        .base = &g_ui_list_item_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 16,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_list_item_push_callback,
                        .construct = ui_construct_item_kind<T>,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .methods = methods,
                        .properties = properties,
                        .members = members,
                        .prerequisites = prerequisites};
}

extern LuaBoundClass g_ui_label_item_class;
extern LuaBoundClass g_ui_colour_swatch_item_class;
extern LuaBoundClass g_ui_icon_label_item_class;
extern LuaBoundClass g_ui_divider_item_class;
extern LuaBoundClass g_ui_header_item_class;
extern LuaBoundClass g_ui_slider_item_class;
extern LuaBoundClass g_ui_stepper_item_class;
extern LuaBoundClass g_ui_header_kind_enum;
extern LuaBoundClass g_colour_rgb_class;
