// The script classes of the root view model and of the slot record table that scripts fill to
// rebuild the root's slot row.
#include <vector>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "script/binding/named_resource_script.h"
#include "ui/viewmodels/root_model.h"
#include "ui/viewmodels/view_model_script.h"

// Lets Lua scripts drive a ViewModelRoot: plain C functions check the script's arguments, call one
// member function of the root and push back a result where there is one. Templates cover the
// common argument shapes, and hand-written functions take the rest. The tables near the end tie
// script names to these functions, class specs gather the tables, and the registrations at the
// bottom hand the specs over. A script can also fill a SlotRecordTable record by record and pass
// it to the root in one sync_slots call. The bound-class globals link the specs to the argument
// checks, which look up a value's class through them.
extern LuaBoundClass g_colour32_class;
LuaBoundClass g_view_model_root_class;
LuaBoundClass g_slot_record_table_class;
LuaBoundClass g_popup_state_enum;
LuaBoundClass g_detail_popup_enum;
LuaBoundClass g_signal_status_enum;
LuaBoundClass g_display_mode_enum;
LuaBoundClass g_caption_choice_enum;
LuaBoundClass g_caption_slot_enum;

namespace {

// ---- slot record table ------------------------------------------------------------------------------

SlotRecordTable* table_arg(lua_State* L, int arg) {
    // The lookup gives null when the argument is not a SlotRecordTable. luaL_typerror then raises
    // a Lua error and does not come back, so callers can use the result without a null test.
    auto* t = static_cast<SlotRecordTable*>(LuaBinding::to_native(L, &g_slot_record_table_class.descriptor, arg, nullptr));
    if (!t) luaL_typerror(L, arg, "SlotRecordTable");
    return t;
}

// A full table keeps its twenty records; the script learns of it through the result.
int table_add(lua_State* L) {
    SlotRecordTable* t = table_arg(L, 1);
    // Script arguments 2 to 6 land in v[0] to v[4]. They are checked before add runs, so a bad
    // fifth number leaves the table as it was.
    int32_t v[5];
    for (int i = 0; i < 5; ++i) v[i] = lua_check_int32(L, 2 + i);
    lua_pushboolean(L, t->add(v[0], v[1], v[2], v[3], v[4]));
    return 1;
}
int table_count(lua_State* L) {
    lua_pushinteger(L, table_arg(L, 1)->count);
    return 1;
}

constexpr LuaMethod kTableMethods[] = {{"add", table_add}};
// The null in the setter's place leaves count without a way to assign it; it changes through add.
constexpr LuaProperty kTableProperties[] = {{"count", table_count, nullptr}};
const LuaClassSpec kSlotRecordTableSpec = lua_constructible_value_class<SlotRecordTable>(
    {.name = "SlotRecordTable",
     .bound = &g_slot_record_table_class,
     .alignment = 4,
     .methods = kTableMethods,
     .properties = kTableProperties});

// ---- enumerations -------------------------------------------------------------------------------------
// Popups A and B; popup C; the signal status (its names are the status control's state prefixes,
// declared 0, 1, 3, 2, 4); the display mode; the caption choices; the caption holders (declared
// in the order of the screen's caption layout).

const LuaEnumValue kPopupStates[] = {{"Hidden", 0}, {"Shown", 1}};
const LuaEnumValue kDetailPopups[] = {{"Off", 0}, {"On", 1}};
const LuaEnumValue kSignalStatuses[] = {{"Unset", 0}, {"Left", 1}, {"Right", 3}, {"Centre", 2}, {"Fill", 4}};
const LuaEnumValue kDisplayModes[] = {{"Mode0", 0}, {"Mode1", 1}, {"Mode2", 2},
                                      {"Mode3", 3}, {"Mode4", 4}, {"Mode5", 5}};
// The # turns the number into a string literal, which the compiler joins to the prefix:
// ENUM_VALUE("Caption", 14) becomes {"Caption14", 14}. Name and value therefore cannot drift
// apart.
#define ENUM_VALUE(prefix, n) {prefix #n, n}
// Thirteen values, 0 to 12. The limit 13 in show_caption_triple must follow if a choice is added.
const LuaEnumValue kCaptionChoices[] = {
    ENUM_VALUE("Choice", 0), ENUM_VALUE("Choice", 1), ENUM_VALUE("Choice", 2),  ENUM_VALUE("Choice", 3),
    ENUM_VALUE("Choice", 4), ENUM_VALUE("Choice", 5), ENUM_VALUE("Choice", 6),  ENUM_VALUE("Choice", 7),
    ENUM_VALUE("Choice", 8), ENUM_VALUE("Choice", 9), ENUM_VALUE("Choice", 10), ENUM_VALUE("Choice", 11),
    ENUM_VALUE("Choice", 12)};
// Holds each of the values 0 to 17 once. The first entry is also the enumeration's default, so a
// reordering must keep Caption0 in front unless the default is meant to change.
const LuaEnumValue kCaptionSlots[] = {
    ENUM_VALUE("Caption", 0),  ENUM_VALUE("Caption", 4),  ENUM_VALUE("Caption", 1),  ENUM_VALUE("Caption", 2),
    ENUM_VALUE("Caption", 3),  ENUM_VALUE("Caption", 5),  ENUM_VALUE("Caption", 6),  ENUM_VALUE("Caption", 7),
    ENUM_VALUE("Caption", 14), ENUM_VALUE("Caption", 8),  ENUM_VALUE("Caption", 9),  ENUM_VALUE("Caption", 10),
    ENUM_VALUE("Caption", 11), ENUM_VALUE("Caption", 12), ENUM_VALUE("Caption", 13), ENUM_VALUE("Caption", 15),
    ENUM_VALUE("Caption", 16), ENUM_VALUE("Caption", 17)};
#undef ENUM_VALUE

// The first array entry becomes the default, so an array must not be empty. The spec keeps a view
// of the array and a pointer into it, not a copy, which is why the arrays are namespace constants
// that live as long as the specs.
constexpr LuaClassSpec enum_spec(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .storage = kLuaStorageEnum,
                        .alignment = 4,
                        .enum_values = values,
                        .enum_default = &values[0]};
}
const LuaClassSpec kPopupStateSpec = enum_spec("PopupState", &g_popup_state_enum, kPopupStates);
const LuaClassSpec kDetailPopupSpec = enum_spec("DetailPopup", &g_detail_popup_enum, kDetailPopups);
const LuaClassSpec kSignalStatusSpec = enum_spec("SignalStatus", &g_signal_status_enum, kSignalStatuses);
const LuaClassSpec kDisplayModeSpec = enum_spec("DisplayMode", &g_display_mode_enum, kDisplayModes);
const LuaClassSpec kCaptionChoiceSpec = enum_spec("CaptionChoice", &g_caption_choice_enum, kCaptionChoices);
const LuaClassSpec kCaptionSlotSpec = enum_spec("CaptionSlot", &g_caption_slot_enum, kCaptionSlots);

// ---- root -----------------------------------------------------------------------------------------------

using R = ViewModelRoot;
// Fetches the root a method was called on. The bindings call it before they read their other
// arguments.
R* self(lua_State* L) { return view_model_self<R>(L, g_view_model_root_class); }

// The limit is exclusive: 5 for the signal status lets 0 to 4 through.
int32_t enum_arg(lua_State* L, int arg, LuaBoundClass& e, int32_t limit) { return view_model_enum_arg(L, arg, e, limit); }
// Follows Lua truth: nil, false and a missing argument give false, while 0 and the empty string
// give true. It raises no error, so a forgotten flag silently reads as false.
bool bool_arg(lua_State* L, int arg) { return lua_toboolean(L, arg) != 0; }


// The setter is a template argument, so each one gets a plain function of its own that fits a
// method table and needs no upvalue.
template <void (R::*Set)(bool)>
int call_bool(lua_State* L) {
    return script_call_member_bool<Set>(L, self(L));
}
// The text pointer belongs to Lua and is good while the string stays on the stack, so a setter
// that keeps the text has to copy it. luaL_checkstring also takes numbers and turns them into
// strings.
template <void (R::*Set)(const char*)>
int call_string(lua_State* L) {
    R* r = self(L);
    (r->*Set)(luaL_checkstring(L, 2));
    return 0;
}
template <void (R::*Set)(int32_t)>
int call_int(lua_State* L) {
    R* r = self(L);
    (r->*Set)(lua_check_int32(L, 2));
    return 0;
}
// The range has kMaxSlots as its upper end but is open downwards, so a negative count is not
// stopped here and reaches set_list_slot_count.
int set_slots(lua_State* L) {
    R* r = self(L);
    r->set_list_slot_count(lua_check_int32(L, 2, INT32_MIN, ViewModelList::kMaxSlots));
    return 0;
}
// Enum is passed as a pointer because a template argument needs an object with a fixed address.
// Count is the exclusive limit and has to match the value list of that enumeration.
template <void (R::*Set)(int32_t), LuaBoundClass* Enum, int32_t Count>
int call_enum(lua_State* L) {
    R* r = self(L);
    (r->*Set)(enum_arg(L, 2, *Enum, Count));
    return 0;
}
// Takes two integers and a flag. A call that leaves out the flag passes false.
template <void (R::*Set)(int32_t, int32_t, bool)>
int call_pair(lua_State* L) {
    R* r = self(L);
    const int32_t x = lua_check_int32(L, 2);
    const int32_t y = lua_check_int32(L, 3);
    (r->*Set)(x, y, bool_arg(L, 4));
    return 0;
}
template <void (R::*Set)(float, float)>
int call_numbers(lua_State* L) {
    R* r = self(L);
    // Read into a local first because C++ does not fix the order in which call arguments are
    // evaluated. With two bad numbers, the error then names argument 2.
    const float s = view_model_float_arg(L, 2);
    (r->*Set)(s, view_model_float_arg(L, 3));
    return 0;
}
template <void (R::*Set)()>
int call_none(lua_State* L) {
    (self(L)->*Set)();
    return 0;
}
// Script arguments are two named resources (2 and 3), two colours (4 and 5) and a text (6). They
// are converted before the setter runs, so an error in a late one leaves the root unchanged.
template <void (R::*Set)(NamedResourceHandle*, NamedResourceHandle*, const uint8_t*, const uint8_t*, const char*)>
int call_style(lua_State* L) {
    R* r = self(L);
    NamedResourceHandle* h1 = named_resource_arg(L, 2);
    NamedResourceHandle* h2 = named_resource_arg(L, 3);
    // Three bytes per colour, in the order r, g, b. The setter gets pointers into this local
    // array, so it must not keep them after it returns.
    uint8_t bytes[2][3];
    for (int i = 0; i < 2; ++i) {
        // Pass 0 reads argument 4 and pass 1 reads argument 5.
        auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 4 + i, nullptr));
        if (!c) luaL_typerror(L, 4 + i, "Colour32");
        bytes[i][0] = c->r;
        bytes[i][1] = c->g;
        bytes[i][2] = c->b;
    }
    const char* text = luaL_checkstring(L, 6);
    (r->*Set)(h1, h2, bytes[0], bytes[1], text);
    return 0;
}

int bind_host(lua_State* L) {
    R* r = self(L);
    // Both objects are optional. The first is fetched in its own statement so that the two lookups
    // run in argument order.
    void* a = LuaBinding::optional_any_native(L, 2);
    r->bind_host(a, LuaBinding::optional_any_native(L, 3));
    return 0;
}
int update(lua_State* L) {
    R* r = self(L);
    r->update(view_model_float_arg(L, 2));
    return 0;
}
int get_flag_f(lua_State* L) {
    lua_pushboolean(L, self(L)->flag_f);
    return 1;
}
int get_slots(lua_State* L) {
    lua_pushinteger(L, self(L)->list_slot_count);
    return 1;
}
int get_mode(lua_State* L) { return LuaBinding::push_enum_value(L, &g_display_mode_enum.descriptor, self(L)->display_mode); }
// The table is handed over by reference and has to be a SlotRecordTable; nil raises the type error
// in table_arg.
int sync_slots(lua_State* L) {
    R* r = self(L);
    r->sync_slots(*table_arg(L, 2));
    return 0;
}
// Arguments 2 to 5 go to the root in the order given, after the four have been checked.
int add_slot_item(lua_State* L) {
    R* r = self(L);
    int32_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = lua_check_int32(L, 2 + i);
    r->add_slot_item(v[0], v[1], v[2], v[3]);
    return 0;
}
int add_text_slot_item(lua_State* L) {
    R* r = self(L);
    const char* text = luaL_checkstring(L, 2);
    const bool flag = bool_arg(L, 3);
    r->add_text_slot_item(text, flag, lua_check_int32(L, 4));
    return 0;
}
// Mode codes 1, 2 and 3 keep their meanings; every other byte selects mode 0.
int set_mode_code(lua_State* L) {
    R* r = self(L);
    const lua_Integer code = luaL_checkinteger(L, 2);
    // The range is tested on the wide integer, before the cast. Otherwise 257 would wrap to 1 and
    // pass for a real mode code.
    luaL_argcheck(L, code >= 0 && code <= 255, 2, "mode code 0-255 expected");
    r->set_mode_code(static_cast<uint8_t>(code));
    return 0;
}
// nil clears the number.
int set_optional_number(lua_State* L) {
    R* r = self(L);
    // Starts with has_value at 0, so a missing argument clears the number just as nil does. A
    // given value has to be an integer; 0 is a number like others and does not clear.
    FwOptional<int32_t> v{};
    if (!lua_isnoneornil(L, 2)) {
        v.has_value = 1;
        v.value = lua_check_int32(L, 2);
    }
    r->set_optional_number(v);
    return 0;
}
int show_caption_text(lua_State* L) {
    R* r = self(L);
    // The caption holder is checked before the text, so a call with both wrong reports argument 2.
    const int32_t index = enum_arg(L, 2, g_caption_slot_enum, R::kHolderCount);
    r->show_caption_text(index, luaL_checkstring(L, 3));
    return 0;
}
int show_caption_triple(lua_State* L) {
    R* r = self(L);
    const char* a = luaL_checkstring(L, 2);
    const char* b = luaL_checkstring(L, 3);
    const char* c = luaL_checkstring(L, 4);
    // The last argument is a caption choice from 0 to 12.
    r->show_caption_triple(a, b, c, enum_arg(L, 5, g_caption_choice_enum, 13));
    return 0;
}
// A list of strings and a list of integers; choices missing from the second list read 0.
int show_caption_list(lua_State* L) {
    R* r = self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    luaL_checktype(L, 3, LUA_TTABLE);
    // lua_objlen gives the raw length without calling a metamethod. In a list with nil gaps it may
    // stop at a gap, and the entries behind it are then not read.
    const uint32_t n = static_cast<uint32_t>(lua_objlen(L, 2));
    const uint32_t m = static_cast<uint32_t>(lua_objlen(L, 3));
    std::vector<NameHandle*> names(n, nullptr);
    std::vector<int32_t> choices(m, 0);
    // The choices are read before the names. No name reference is held yet, so an error in this
    // loop has none to give back.
    for (uint32_t i = 0; i < m; ++i) {
        // Lua lists count from 1, hence i + 1. The value is popped at the end of each pass to keep
        // the stack from growing.
        lua_rawgeti(L, 3, static_cast<int>(i + 1));
        // lua_isnumber also accepts a string that reads as a number, such as "3".
        if (!lua_isnumber(L, -1)) {
            lua_pop(L, 1);
            luaL_argerror(L, 3, "list of integers expected");
        }
        choices[i] = lua_field_int32(L, -1, 3, "choice");
        lua_pop(L, 1);
    }
    for (uint32_t i = 0; i < n; ++i) {
        lua_rawgeti(L, 2, static_cast<int>(i + 1));
        size_t length = 0;
        // The type is tested exactly, so a number is refused here although lua_tolstring would
        // convert it.
        const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
        if (!s) {
            lua_pop(L, 1);
            // luaL_argerror does not return, so the names interned so far have to be given back
            // before it is raised.
            for (NameHandle*& h : names) name_release_and_clear(h);
            luaL_argerror(L, 2, "list of names expected");
        }
        names[i] = StringPool::instance().intern(s, static_cast<uint32_t>(length));
        lua_pop(L, 1);
    }
    // The two counts travel separately because the lists may differ in length. With three names
    // and one choice, n is 3 and m is 1.
    r->show_caption_list(names.data(), n, choices.data(), m);
    // Gives back the references taken by intern. A callee that wants a name beyond this call needs
    // a reference of its own.
    for (NameHandle*& h : names) name_release_and_clear(h);
    return 0;
}
int show_reading(lua_State* L) {
    R* r = self(L);
    const float x = view_model_float_arg(L, 2);
    r->show_reading(x, bool_arg(L, 3));
    return 0;
}
int show_record_choices(lua_State* L) {
    R* r = self(L);
    const int32_t a = lua_check_int32(L, 2);
    const int32_t b = lua_check_int32(L, 3);
    r->show_record_choices(a, b, lua_check_int32(L, 4));
    return 0;
}
int show_detail_codes(lua_State* L) {
    R* r = self(L);
    const bool p = bool_arg(L, 2);
    const int32_t q = lua_check_int32(L, 3);
    const int32_t s = lua_check_int32(L, 4);
    // The flags can be read inside the call because bool_arg raises no error, so their evaluation
    // order does not matter. The integers can fail and are read beforehand.
    r->show_detail_codes(p, q, s, bool_arg(L, 5), bool_arg(L, 6), bool_arg(L, 7));
    return 0;
}
int lock_resting_caption(lua_State* L) {
    // The limit lies one above kNoCaption, whereas set_caption and show_caption_text stop at
    // kHolderCount.
    R* r = self(L);
    // The no-caption value 18 is accepted as an integer as well.
    r->lock_resting_caption(enum_arg(L, 2, g_caption_slot_enum, R::kNoCaption + 1));
    return 0;
}
int raise_signal(lua_State* L) {
    R* r = self(L);
    const int32_t status = enum_arg(L, 2, g_signal_status_enum, 5);
    r->raise_signal(status, bool_arg(L, 3));
    return 0;
}
int set_flag(lua_State* L) {
    R* r = self(L);
    const int32_t unused = lua_check_int32(L, 2);
    const int32_t first = lua_check_int32(L, 3);
    const int32_t second = lua_check_int32(L, 4);
    // Both flags must be present: an explicit nil passes and reads as false, but leaving one out
    // raises an error. bool_arg alone could not tell the two apart.
    luaL_checkany(L, 5);
    luaL_checkany(L, 6);
    r->set_flag(unused, first, second, bool_arg(L, 5), bool_arg(L, 6));
    return 0;
}
int set_detail_group(lua_State* L) {
    R* r = self(L);
    const int32_t x = lua_check_int32(L, 2);
    const int32_t y = lua_check_int32(L, 3);
    const char* text = luaL_checkstring(L, 4);
    r->set_detail_group(x, y, text, bool_arg(L, 5));
    return 0;
}
int reset_fields(lua_State* L) {
    self(L)->reset_fields();
    return 0;
}
// Accepts a text for interface hooks the root does not use.
int ignore_text(lua_State* L) {
    // Called for its check alone, as is luaL_checkstring below; both results are dropped. A wrong
    // receiver or a value that is no text still raises an error.
    self(L);
    luaL_checkstring(L, 2);
    return 0;
}

// Each entry gives name, getter and setter. The limit 6 for display_mode matches Mode0 to Mode5.
constexpr LuaProperty kProperties[] = {
    {"flag_f", get_flag_f, call_bool<&R::set_flag_f>},
    {"slot_count", get_slots, set_slots},
    {"display_mode", get_mode, call_enum<&R::set_display_mode, &g_display_mode_enum, 6>},
};
// The first string is what scripts call and may differ from the member behind it: set_title and
// set_text_d both run R::set_text_d. The limits in the call_enum entries must follow the value
// lists above.
constexpr LuaMethod kMethods[] = {
    {"bind", bind_host},
    {"update", update},
    {"set_paused", call_bool<&R::set_paused>},
    {"set_flag_e", call_bool<&R::set_flag_e>},
    {"reset_slots", call_none<&R::reset_slots>},
    {"sync_slots", sync_slots},
    {"add_slot_item", add_slot_item},
    {"add_text_slot_item", add_text_slot_item},
    {"set_mode_code", set_mode_code},
    {"set_popup_a", call_enum<&R::set_popup_a, &g_popup_state_enum, 2>},
    {"set_popup_b", call_enum<&R::set_popup_b, &g_popup_state_enum, 2>},
    {"set_caption", call_enum<&R::set_caption, &g_caption_slot_enum, R::kHolderCount>},
    {"set_popup_c", call_enum<&R::set_popup_c, &g_detail_popup_enum, 2>},
    {"set_status", call_enum<&R::set_status, &g_signal_status_enum, 5>},
    {"set_optional_number", set_optional_number},
    {"set_flag_a", call_bool<&R::set_flag_a>},
    {"set_flag_b", call_bool<&R::set_flag_b>},
    {"set_flag_d", call_bool<&R::set_flag_d>},
    {"show_caption_text", show_caption_text},
    {"show_caption_triple", show_caption_triple},
    {"show_caption_list", show_caption_list},
    {"show_reading", show_reading},
    {"show_record_choices", show_record_choices},
    {"show_detail_codes", show_detail_codes},
    {"lock_resting_caption", lock_resting_caption},
    {"unlock_resting_caption", call_none<&R::unlock_resting_caption>},
    {"raise_signal", raise_signal},
    {"clear_captions", call_none<&R::clear_captions>},
    {"clear_signal", call_none<&R::clear_signal>},
    {"set_section_a_style", call_style<&R::set_section_a_style>},
    {"set_record_text_a", call_string<&R::set_record_text_a>},
    {"set_record_number_c", call_int<&R::set_record_number_c>},
    {"set_record_number_a", call_int<&R::set_record_number_a>},
    {"set_record_text_b", call_string<&R::set_record_text_b>},
    {"set_flag", set_flag},
    {"set_flag_c", call_bool<&R::set_flag_c>},
    {"set_entry_a_text", call_string<&R::set_entry_a_text>},
    {"set_entry_a_pair", call_pair<&R::set_entry_a_pair>},
    {"set_entry_a_values", call_numbers<&R::set_entry_a_values>},
    {"set_entry_b_text", call_string<&R::set_entry_b_text>},
    {"set_entry_b_pair", call_pair<&R::set_entry_b_pair>},
    {"set_entry_b_values", call_numbers<&R::set_entry_b_values>},
    {"set_section_b_style", call_style<&R::set_section_b_style>},
    {"set_detail_text", call_string<&R::set_detail_text>},
    {"set_detail_group", set_detail_group},
    {"set_detail_values", call_numbers<&R::set_detail_values>},
    {"reset_fields", reset_fields},
    {"set_hint_a", ignore_text},
    {"set_hint_b", ignore_text},
    {"set_hint_c", ignore_text},
    {"set_hint_d", ignore_text},
    {"set_entry_b_formatted", call_string<&R::set_entry_b_formatted>},
    {"set_text_d", call_string<&R::set_text_d>},
    {"set_text_f", call_string<&R::set_text_f>},
    {"set_text_e", call_string<&R::set_text_e>},
    {"set_hint_e", ignore_text},
    {"set_hint_f", ignore_text},
    {"set_hint_g", ignore_text},
    {"set_title", call_string<&R::set_text_d>},
    {"fill_sample", call_none<&R::fill_sample>},
};

// Joins both tables with the bound class that self uses to recognise a root.
const LuaClassSpec kRootSpec = view_model_class_spec<R>("ViewModelRoot", &g_view_model_root_class, kMethods, kProperties);
}  // namespace

LUA_REGISTER_CLASS(kSlotRecordTableSpec);
LUA_REGISTER_CLASS(kPopupStateSpec);
LUA_REGISTER_CLASS(kDetailPopupSpec);
LUA_REGISTER_CLASS(kSignalStatusSpec);
LUA_REGISTER_CLASS(kDisplayModeSpec);
LUA_REGISTER_CLASS(kCaptionChoiceSpec);
LUA_REGISTER_CLASS(kCaptionSlotSpec);
// The root is registered with its framework type as well, unlike the value class and the
// enumerations above.
FW_REGISTER_SCRIPT_CLASS(kRootSpec, ViewModelRoot::type);
