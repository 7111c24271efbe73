// The versus panel's texts, options, selection, input bindings and script class.
#include "ui/elements/versus_panel.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "online/player_service.h"
#include "platform/input/input_actions.h"
#include "platform/text/text_table.h"
#include "script/binding/kept_values.h"
#include "script/binding/modules/input_sources.h"
#include "script/binding/script_state.h"

// Holds the state of a two-sided screen: texts, badges, a list of options with one selection, and
// the input devices that drive it. Scripts fill it through the bound methods; update then tests
// the owner table's input event against each binding, turns it into moves, toggles and confirms,
// and reports them through on_change and on_confirm. Those callbacks run in the middle of the loop
// and may change the panel. Script references last until dispose, the names until destruction.
LuaBoundClass g_ui_versus_panel_class;
LuaBoundClass g_ui_input_binding_class;

void UiVersusPanel::init_texts() {
    // The shared empty name needs an added reference, while the handle from intern is stored as it
    // comes, here and in set_text. Each slot owns one reference, which the destructor releases.
    NameHandle* empty = StringPool::instance().empty();
    for (NameHandle** slot : {&left_name, &right_name, &left_detail, &right_detail, &left_line, &centre_line,
                              &right_line}) {
        *slot = name_add_ref(empty);
    }
    title = StringPool::instance().intern(kVersusTitle);
}

UiVersusPanel::UiVersusPanel(UiEnvironment* environment)
    : UiNode(environment, 512, 2048) {
    init_texts();
    if (width_ratio != 0.0f || width_offset != 1920.0f) set_width(0.0f, 1920.0f);
    if (height_ratio != 0.0f || height_offset != 1080.0f) set_height(0.0f, 1080.0f);
    if (environment) {
        player_service = static_cast<PlayerService*>(environment->find(kPlayerServiceName));
        input_service = static_cast<InputActionContext*>(environment->find(kUiInputContextName));
    }
}

UiVersusPanel::~UiVersusPanel() {
    name_release(title);
    binding_count = 0;
    for (NameHandle* n : {left_name, right_name, left_detail, right_detail, left_line, centre_line, right_line}) {
        name_release(n);
    }
    clear_options();
}

// -1 marks a reference as gone, so a second call drops nothing, and update_input and call test for
// it before using a field.
void UiVersusPanel::release_refs() {
    lua_State* L = script_calling_state();
    for (int* field : {&owner_ref, &on_confirm, &on_change}) {
        if (*field >= 0) drop_callback(L, field);
        *field = -1;
    }
}

void UiVersusPanel::dispose() {
    release_refs();
    UiNode::dispose();
}

void UiVersusPanel::set_text(NameHandle*& slot, const char* text) {
    // The new handle is taken before the old one is released, so text may point into the slot's
    // own string. Null counts as an empty text.
    NameHandle* n = StringPool::instance().intern(text ? text : "");
    name_release(slot);
    slot = n;
}

// Only the low byte of side counts: 1, and likewise 257, is left, anything else right. The buffer
// cuts names at 260 bytes, and upper-casing goes byte by byte.
void UiVersusPanel::set_name(int32_t side, const char* text) {
    char buffer[261];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    for (char* c = buffer; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    set_text((side & 0xFF) == 1 ? left_name : right_name, buffer);
}

void UiVersusPanel::clear_options() {
    for (UiVersusOption& o : options) name_release(o.key);
    options.clear();
}

// Expects nargs arguments on top of the stack and removes them even when no callback is set, so
// callers need no clean-up. Pass the member itself, not a copy, because push_callback is given its
// address. An error in the callback passes through to the caller, since lua_call is unprotected.
void UiVersusPanel::call(lua_State* L, const int& field, int nargs) {
    if (!L) return;
    if (field == -1 || !push_callback(L, &field)) {
        lua_pop(L, nargs);
        return;
    }
    if (!lua_isfunction(L, -1)) {
        luaL_error(L, "function expected for a versus panel callback, got %s", luaL_typename(L, -1));
        return;
    }
    lua_insert(L, -1 - nargs);
    lua_call(L, nargs, 0);
}

void UiVersusPanel::move_selection(lua_State* L, int32_t delta) {
    const int32_t n = static_cast<int32_t>(options.size());
    if (!selection_enabled || n < 1) return;
    // Leaving the no-selection state does not step from the old index: with three options a
    // negative delta picks index 0, any other picks index 2.
    if (no_selection) {
        no_selection = 0;
        selected_index = delta < 0 ? 0 : n - 1;
    } else {
        // Wraps at both ends: with n = 3, index 0 and delta -1 give (0 + 3 - 1) % 3 = 2. The
        // second + n handles deltas below -n, where the remainder is negative: delta -5 gives -2,
        // then 1. The 64-bit sum keeps a large delta from overflowing. An index left over from a
        // longer list also comes back into range.
        selected_index = static_cast<int32_t>(((int64_t{selected_index} + n + delta) % n + n) % n);
    }
    call(L, on_change, 0);
}

// selected_index is kept, so toggling twice returns to the same option. selection_enabled is
// checked by the caller, not here.
void UiVersusPanel::toggle_selection(lua_State* L) {
    no_selection = no_selection ? 0 : 1;
    call(L, on_change, 0);
}

// Refuses a full list and a device that is already bound; two bindings on one device would both
// act on the same event and move the selection twice.
bool UiVersusPanel::add_binding(const InputDeviceId& source, int32_t option_mask) {
    if (binding_count >= kVersusMaxBindings) return false;
    for (int32_t i = 0; i < binding_count; ++i) {
        if (bindings[i].input_source.same_device(source)) return false;
    }
    UiInputBinding b;
    b.input_source = source;
    b.option_mask = option_mask;
    bindings[binding_count++] = b;
    return true;
}

void UiVersusPanel::update_input(lua_State* L, float dt) {
    // Whole microseconds; a step that is not a sane finite time adds nothing.
    const double us = static_cast<double>(dt) * 1000000.0;
    // A NaN fails the first comparison, and the upper bound keeps the cast inside int64_t. A dt of
    // 0.016 adds 16000.
    if (us >= 0.0 && us < 9.0e15) elapsed_us += static_cast<int64_t>(us);
    // The owner table, looked up once for every binding and held on the stack below what the
    // bindings' callbacks are given (a callback that disposes the panel lets it go for the rest).
    const int owner = L && binding_count > 0 && owner_ref != -1 && push_callback(L, &owner_ref) ? lua_gettop(L) : 0;
    // Runs backwards because a dropped binding is replaced by the last one: with three bindings,
    // dropping index 0 moves in index 2, which has had its turn. Going forwards would skip the
    // moved one for this update.
    for (int32_t i = binding_count - 1; i >= 0; --i) {
        UiInputBinding& b = bindings[i];
        b.frame_flag = 0;
        // A player id of -1 ties the binding to no player, so it is not dropped here. Others go as
        // soon as the player's entry or device is missing, even while their input is disabled.
        if (b.player_id != -1) {
            ActiveDeviceEntry* entry = player_service ? player_service->active_devices.find_by_id(b.player_id) : nullptr;
            if (!entry || !player_service->has_device(entry)) {
                // The owner has to be told first: b is a reference to this slot, which the next
                // line overwrites.
                if (b.owner) b.owner->deactivate(false);
                bindings[i] = bindings[binding_count - 1];
                --binding_count;
                continue;
            }
        }
        if (!b.input_enabled || !L) continue;
        // The owner table's input state; a missing entry (or owner) counts as no input.
        const InputEvent* event = nullptr;
        if (owner && owner_ref != -1 && lua_istable(L, owner)) {
            lua_getfield(L, owner, kVersusInputStateKey);
            event = static_cast<const InputEvent*>(LuaBinding::test_native(L, &g_input_event_class.descriptor, -1));
            lua_pop(L, 1);  // the owner table keeps the value alive
        }
        if (!event) continue;
        // Copied because on_change can run between the tests below and change the table or its
        // event; the remaining tests must still see the same input.
        const InputEvent state = *event;
        const InputDeviceId source = b.input_source;
        auto fired = [&](uint8_t action) {
            return input_event_has_action(&source, &state, input_service, action, kDimAlpha);
        };
        // Back wins if both directions fire. Confirm is tested last, so it reports the selection
        // after a move or toggle in the same update.
        if (fired(kVersusActionBack)) move_selection(L, -1);
        else if (fired(kVersusActionForward)) move_selection(L, 1);
        if ((fired(kVersusActionToggleA) || fired(kVersusActionToggleB)) && selection_enabled) toggle_selection(L);
        if (fired(kVersusActionConfirm)) {
            // Scripts count options from 1, so index 2 is passed as 3, and 0 means no selection.
            lua_pushinteger(L, no_selection ? 0 : selected_index + 1);
            call(L, on_confirm, 1);
        }
    }
    if (owner) lua_settop(L, owner - 1);
}

void UiVersusPanel::update(float dt) { update_input(script_calling_state(), dt); }

// ---------------------------------------------------------------------------------------------
// Script classes.
namespace {

void binding_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_input_source_id_class>("input_source", offsetof(UiInputBinding, input_source))
        .field_readonly("player_id", &UiInputBinding::player_id)
        .field_readonly("option_mask", &UiInputBinding::option_mask)
        .add_bool_field_readonly("input_enabled", offsetof(UiInputBinding, input_enabled));
}
LuaBoundClass* const kBindingPrerequisites[] = {&g_input_source_id_class};
const LuaClassSpec kBindingSpec = lua_value_class<UiInputBinding>(
    {.name = "UiInputBinding",
     .bound = &g_ui_input_binding_class,
     .alignment = 8,
     .members = binding_members,
     .prerequisites = kBindingPrerequisites});
LUA_REGISTER_CLASS(kBindingSpec);

UiVersusPanel* panel_self(lua_State* L) {
    auto* p = static_cast<UiVersusPanel*>(LuaBinding::to_native(L, &g_ui_versus_panel_class.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, "UiVersusPanel expected");
    return p;
}


int panel_set_name(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    const int32_t side = lua_check_int32(L, 2);
    p->set_name(side, luaL_checkstring(L, 3));
    return 0;
}
int panel_set_detail(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    const int32_t side = lua_check_int32(L, 2);
    p->set_text((side & 0xFF) == 1 ? p->left_detail : p->right_detail, luaL_checkstring(L, 3));
    return 0;
}
int panel_set_lines(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    // All three are checked before the first is stored, so a bad argument leaves the lines
    // unchanged.
    const char* a = luaL_checkstring(L, 2);
    const char* b = luaL_checkstring(L, 3);
    const char* c = luaL_checkstring(L, 4);
    p->set_text(p->left_line, a);
    p->set_text(p->centre_line, b);
    p->set_text(p->right_line, c);
    return 0;
}
int panel_set_badges(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    const int32_t side = lua_check_int32(L, 2);
    const int32_t r0 = lua_check_int32(L, 3);
    const int32_t r1 = lua_check_int32(L, 4);
    const int base = (side & 0xFF) == 1 ? 0 : 2;
    p->badges[base] = r0;
    p->badges[base + 1] = r1;
    return 0;
}
int panel_add_option(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    // Both arguments are checked before intern runs, because a Lua error after it would lose the
    // reference. The option then owns that reference until clear_options.
    const char* key = luaL_checkstring(L, 2);
    const int32_t value = lua_check_int32(L, 3);
    p->options.push_back(UiVersusOption{StringPool::instance().intern(key), value});
    return 0;
}
int panel_clear_options(lua_State* L) {
    panel_self(L)->clear_options();
    return 0;
}
// One setter per flag, the member chosen at compile time. A missing argument, nil or false clears
// the flag; anything else, 0 included, sets it.
template <uint8_t UiVersusPanel::*Field>
int set_flag(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    p->*Field = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int panel_is_selection_enabled(lua_State* L) {
    lua_pushboolean(L, panel_self(L)->selection_enabled);
    return 1;
}
int panel_reset_selection(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    p->no_selection = 1;
    p->selected_index = 0;
    return 0;
}
// add_binding{player_index = i} or add_binding{input_source = id}, with an optional options list.
int panel_add_binding(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    InputDeviceId source{};
    bool have = false;
    // A player index takes precedence: if one is given, input_source is not read, even when the
    // index finds no record and the result is nil.
    lua_getfield(L, 2, kVersusPlayerIndexKey);
    if (!lua_isnil(L, -1)) {
        const int32_t index = lua_check_int32(L, -1);
        PlayerServiceRecord* r = p->player_service ? p->player_service->record_at(index) : nullptr;
        if (r) {
            source = r->input_source;
            have = true;
        }
    } else {
        lua_getfield(L, 2, kVersusInputSourceKey);
        if (auto* id = static_cast<InputDeviceId*>(LuaBinding::test_native(L, &g_input_source_id_class.descriptor, -1))) {
            source = *id;
            have = true;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // -1 has all 32 bits set and stands when no list is given. The list {1, 3} sets bits 0 and 2,
    // giving 5; an empty list gives 0, and numbers outside 1 to 32 are ignored.
    int32_t mask = -1;
    lua_getfield(L, 2, kVersusMaskKey);
    if (lua_istable(L, -1)) {
        mask = 0;
        const int32_t n = static_cast<int32_t>(lua_objlen(L, -1));
        for (int32_t k = 1; k <= n; ++k) {
            lua_rawgeti(L, -1, k);
            const lua_Integer bit = luaL_checkinteger(L, -1);
            lua_pop(L, 1);
            if (bit >= 1 && bit <= 32) mask |= static_cast<int32_t>(1u << (bit - 1));
        }
    }
    lua_pop(L, 1);
    if (!have || !p->add_binding(source, mask)) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_view(L, g_ui_input_binding_class, &p->bindings[p->binding_count - 1]);
}
int panel_set_title(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    p->set_text(p->title, luaL_checkstring(L, 2));
    return 0;
}
int panel_reset_title(lua_State* L) {
    UiVersusPanel* p = panel_self(L);
    // Reads the text table at the moment of the call, and a missing entry gives an empty title.
    // init_texts uses the constant kVersusTitle instead.
    NameHandle** text = text_lookup(kVersusTitleKey);
    p->set_text(p->title, text && *text ? (*text)->c_str() : "");
    return 0;
}

constexpr LuaMethod kPanelMethods[] = {
    {"set_name", panel_set_name},
    {"set_detail", panel_set_detail},
    {"set_lines", panel_set_lines},
    {"set_badges", panel_set_badges},
    {"add_option", panel_add_option},
    {"clear_options", panel_clear_options},
    {"set_selection_enabled", set_flag<&UiVersusPanel::selection_enabled>},
    {"is_selection_enabled", panel_is_selection_enabled},
    {"set_choice_locked", set_flag<&UiVersusPanel::choice_locked>},
    {"reset_selection", panel_reset_selection},
    {"set_title_highlight", set_flag<&UiVersusPanel::title_highlight>},
    {"add_binding", panel_add_binding},
    {"set_title", panel_set_title},
    {"reset_title", panel_reset_title},
    {"set_show_header", set_flag<&UiVersusPanel::show_header>},
    {"set_show_details", set_flag<&UiVersusPanel::show_details>},
    {"set_hide_badges", set_flag<&UiVersusPanel::hide_badges>},
    {"set_show_detail_texts", set_flag<&UiVersusPanel::show_detail_texts>},
    {"set_show_marker", set_flag<&UiVersusPanel::show_marker>},
    {"set_show_band", set_flag<&UiVersusPanel::show_band>},
};

void panel_members(LuaClassBuilder& b) {
    // The callbacks go through helpers because their fields hold references, not plain numbers a
    // script could assign. owner_ref is left out, as it is set at construction.
    b.add_member("on_confirm", &UiVersusPanel::on_confirm, ui_set_callback_member, ui_push_callback_member)
        .add_member("on_change", &UiVersusPanel::on_change, ui_set_callback_member, ui_push_callback_member)
        .field("marker_width", &UiVersusPanel::marker_width)
        .field("marker_x", &UiVersusPanel::marker_x)
        .field("plate_top_ratio", &UiVersusPanel::plate_top_ratio);
}

void construct_panel(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    // Checked before the placement new, so a wrong owner argument raises an error with no panel
    // built.
    luaL_checktype(L, first + 1, LUA_TTABLE);
    auto* panel = new (object) UiVersusPanel(env);
    panel->adopt_script_reference();
    // The new instance is on top; the owner table lies in its own table, where an owner that
    // refers back to the panel is collected with it.
    if (panel->keep_callback(L, -1, &panel->owner_ref, first + 1)) panel->owner_ref = 1;
}

LuaBoundClass* const kPanelPrerequisites[] = {&g_ui_input_binding_class, &g_input_event_class};

const LuaClassSpec kPanelSpec{.name = "UiVersusPanel",
                              .bound = &g_ui_versus_panel_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiVersusPanel>,
                              .bound_part_offset = lua_bound_part_offset<UiVersusPanel>(),
                              .push = ui_node_push_callback,
                              .construct = construct_panel,
                              .ctor_arg_count = 2,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiVersusPanel>,
                              .methods = kPanelMethods,
                              .members = panel_members,
                              .prerequisites = kPanelPrerequisites};
LUA_REGISTER_CLASS(kPanelSpec);

}  // namespace
