#pragma once
// The shared shape of the small data panels: the services they find in the environment, the
// panel image set by name and painted by the image painter, the counted handles they hold (each
// released when replaced or disposed), the shared texts (keyed texts, the integer format, the
// countdown) and the one registration form of their script classes.
#include <cstdint>
#include <new>
#include <span>

#include "host/os/time.h"
#include "script/binding/lua_class.h"
#include "script/binding/named_resource_service.h"
#include "ui/core/ui_panel_element.h"

// The constant colour the panels and nodes draw their texts and pictures in.
constexpr Colour32 kUiPanelColour{0xF4, 0xF4, 0xF4, 0xFF};

// The colour of a style id (transparent white outside the table).
Colour32 ui_panel_style(const UiContext* ctx, int32_t id);
// A filled rectangle in a style colour.
void ui_panel_fill(DrawList2D* list, UiContext* ctx, float x, float y, float w, float h, int32_t style, float alpha);

// ---- shared texts
// The keyed text of a key, as a new reference (a key without text gives its own text).
NameHandle* ui_keyed_text(const char* key);
// The keyed text of a key in variant 0 or 1, as a new reference.
NameHandle* ui_keyed_text_variant(const char* key, int32_t variant);
// The shared integer format, as a new reference.
NameHandle* ui_int_text(int32_t value);
// printf into a new interned name (cut at 1024 bytes).
NameHandle* ui_format_name(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces the name in the slot by `owned` (a reference the call takes over).
void ui_name_take(NameHandle*& slot, NameHandle* owned);
// Replaces the name in the slot by the interned text.
void ui_name_set(NameHandle*& slot, const char* text);
const char* ui_name_text(const NameHandle* name);
// Text is the empty name (or null).
bool ui_name_empty(const NameHandle* name);
int32_t ui_line_breaks(const NameHandle* name);

// v with its fraction dropped, saturated to the int32 range (NaN gives 0).
int32_t ui_float_to_int(float v);

// The second count's share of a sum: second / sum, `when_empty` when the sum is 0 (never NaN).
float ui_count_share(float second, float sum, float when_empty);

// ---- countdowns
// The panels' time scaling: microseconds to seconds.
constexpr double kUiCountdownTime = 1e-6;
// Whole seconds from now (the platform clock) to the date read as a local calendar time, through
// the time scaling (times 1,000,000, scaled in double precision, narrowed to float, truncated);
// saturated to the int32 range, 0 for a date the calendar cannot convert.
int32_t ui_countdown_seconds(const host::SystemTime& date);
// A span of D seconds in whole hours and days, the one form of every countdown and age text: the
// hours format with D / 3600 while D / 86400 is below 2, else the days format with D / 86400 and
// (D mod 86400) / 3600.
void ui_days_hours_text(int64_t seconds, char* out, size_t size);
constexpr const char* kUiHoursFormat = "%lldh";
constexpr const char* kUiDaysFormat = "%lldd %lldh";
// The time left of D seconds (ui_days_hours_text). A new reference.
NameHandle* ui_countdown_text(int32_t seconds);
// How long ago a time `age_seconds` old was (ui_days_hours_text); a time still to come reads 0.
void ui_age_text(int64_t age_seconds, char* out, size_t size);

// ---- counted handles
inline bool ui_handle_ready(const NamedResourceHandle* h) { return h && h->is_loaded(); }
// Releases the handle (through its owner) and clears the slot.
inline void ui_handle_release(NamedResourceHandle*& slot) {
    named_resource_release(slot);
    slot = nullptr;
}
// Stores `fresh` (a reference the call takes over), releasing the handle it replaces.
inline void ui_handle_take(NamedResourceHandle*& slot, NamedResourceHandle* fresh) {
    NamedResourceHandle* old = slot;
    slot = fresh;
    named_resource_release(old);
}
// The handle's pixel size, 0 for null.
float ui_handle_width(const NamedResourceHandle* h);
float ui_handle_height(const NamedResourceHandle* h);
// The whole texture of a handle as a plain quad.
int32_t ui_draw_picture(DrawList2D* list, const NamedResourceHandle* h, float x, float y, float w, float h_,
                        Colour32 colour, float alpha);

// The services every panel and node of this family takes from its environment, and its image.
struct UiPanelServices {
    void init(UiEnvironment* environment);
    // The texture service's handle for a name (a reference for the caller); null without a service.
    NamedResourceHandle* acquire(const char* name) const;
    void set_image(const char* name) { ui_handle_take(image, acquire(name)); }
    void release() { ui_handle_release(image); }

    NamedResourceService* texture_service = nullptr;
    void* graphic_service = nullptr;  // the vector renderer, kept for the environment's graphics
    NamedResourceHandle* image = nullptr;
};

// What a panel's painter hook paints.
enum class UiPanelPainter : uint8_t {
    kImageOrBase,        // the image as a shape-4 quad, else the base painter with piece 20
    kImageOnly,          // the image, else nothing
    kImageOrBaseUnlessState,  // the image, else the base painter while the state flag is clear
    kBand,               // style colour 105 always
    kBandUnlessState,    // style colour 105 while the state flag is clear
    kNone,
};
constexpr int32_t kUiPanelBasePiece = 20;
constexpr int32_t kUiPanelBandStyle = 105;

// A small data panel: a UiPanelElement with the services, the image and its painter.
class UiDataPanel : public UiPanelElement {
public:
    UiDataPanel() = default;
    UiDataPanel(UiEnvironment* environment, UiPanelPainter painter);
    ~UiDataPanel() override;
    // The node's disposal, then the image is released.
    void dispose() override;
    void paint_panel(DrawList2D* list, UiContext* ctx, float x, float y, float w, float h, float cut_a, float cut_b,
                     float alpha, bool state) override;
    // A grid cell holding the panel draws it through the panel drawing hook (scale 1, the cell's
    // selection as the state flag).
    bool draw_in_cell(DrawList2D* list, float x, float y, float w, float h, float opacity, bool selected) override {
        return draw_panel(nullptr, list, context, x, y, w, h, 1.0f, 0.0f, 0.0f, opacity, selected);
    }

    UiPanelServices services;
    UiPanelPainter painter = UiPanelPainter::kNone;
};

// ---- the one registration form of the panels' script classes
template <typename T>
void ui_panel_construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) T(env))->adopt_script_reference();
}
// A class on `base` (the panel element, or the node for the nodes), held by reference, made by
// scripts from one environment argument.
template <typename T>
LuaClassSpec ui_panel_class(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                            void (*members)(LuaClassBuilder&) = nullptr,
                            LuaBoundClass* base = &g_ui_panel_element_class) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = base,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = ui_node_push_callback,
                        .construct = ui_panel_construct<T>,
                        .ctor_arg_count = 1,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = ui_class_identity<T>,
                        .methods = methods,
                        .members = members};
}
// set_image(texture name) of any class with a `services` member.
template <typename T, LuaBoundClass& Bound>
int ui_panel_set_image(lua_State* L) {
    lua_self<T>(L, Bound)->services.set_image(luaL_checkstring(L, 2));
    return 0;
}
// An optional argument: present when neither nil nor absent.
inline bool ui_arg_present(lua_State* L, int arg) { return !lua_isnoneornil(L, arg); }
