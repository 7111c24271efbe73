// The fail-loud field readers and the script classes of DirectionRequest and Component10768.
#include "game/ai/field/direction_requests.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/ai/direction_records.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/types/request_template.h"
#include "geometry/point_args.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"
#include "script/hosting/entity_script.h"

LuaBoundClass g_direction_request_class;
LuaBoundClass g_component10768_class;

// Appends one request per template, in order, to those already listed. Results and flags start
// cleared; the description comes from the template. A field that isn't set here keeps what append
// left in the slot, so a new field of DirectionRequest needs its own line.
void add_request_templates(Component10768& list, const RequestTemplateList& templates) {
    // Measures the length itself because a name that fills its field has no closing zero. An empty
    // field is interned too, with length 0.
    auto intern = [](const char* chars) {
        size_t n = 0;
        while (n < RequestTemplate::kNameBytes && chars[n]) ++n;  // names may fill their field
        return StringPool::instance().intern(chars, static_cast<uint32_t>(n));
    };
    for (int32_t i = 0; i < templates.size(); ++i) {
        const RequestTemplate& t = templates.templates[i];
        DirectionRequest* r = list.append();
        // Templates added before this point stay in the list; this one and the rest are dropped
        // without an error.
        if (!r) return;  // a full list takes no more requests
        r->name = intern(t.name);
        r->label = intern(t.label);
        std::memcpy(r->position, t.position, sizeof r->position);
        std::memset(r->zero_words, 0, sizeof r->zero_words);
        std::memcpy(r->vector_b, t.vector_b, sizeof r->vector_b);
        std::memcpy(r->vector_c, t.vector_c, sizeof r->vector_c);
        std::memcpy(r->vector_d, t.vector_d, sizeof r->vector_d);
        std::memcpy(r->extent, t.extent, sizeof r->extent);
        std::memcpy(r->vector_e, t.vector_e, sizeof r->vector_e);
        std::memcpy(r->anchor, t.anchor, sizeof r->anchor);
        std::memcpy(r->sector_range_a, t.sector_range_a, sizeof r->sector_range_a);
        std::memcpy(r->sector_range_b, t.sector_range_b, sizeof r->sector_range_b);
        // direction_set, not the zeros, tells that there is no direction yet: request_direction
        // returns nothing while it is 0.
        r->direction[0] = r->direction[1] = 0.0f;
        r->direction_set = 0;
        r->direction_flag = 0;
        for (float* o : {r->offset_a, r->offset_b, r->offset_c}) o[0] = o[1] = 0.0f;
        r->entity = kNoEntity;
        r->time = t.time;
        r->value_a = t.value_a, r->value_b = t.value_b, r->value_c = t.value_c, r->value_d = t.value_d;
        r->kind = t.kind;
        r->count_a = t.count_a, r->count_b = t.count_b;
        r->processed = 0;
        r->flag_b = r->flag_c = r->flag_d = r->flag_e = r->flag_f = 0;
        // Together with code and mode this picks the chooser in direction_choice_kernel. A
        // template with force_sector 1, code 0 and mode 0 ends at pick_direction_uniform; with
        // mode 3 it goes by distance instead.
        r->force_sector = t.force_sector;
        r->weight_a = t.weight_a, r->weight_b = t.weight_b, r->weight_c = 0.0f;
        r->code = t.code;
        r->weight_d = t.weight_d, r->weight_e = t.weight_e;
        r->mode = t.mode;
        r->owner = t.owner;
    }
}

namespace {

// Pushes t[key] (metamethods apply); a nil value is a script error with the formatted message
// naming the missing field (a script's bad table must never end the process).
void push_required(ScriptTableRef t, const char* key, const char* message, va_list args) {
    const int table = lua_absindex_compat(t.L, t.index);
    lua_getfield(t.L, table, key);
    // A found value is left on top of the stack, and the caller must pop it. Only nil counts as
    // missing: false gets through and is left to the caller's own check.
    if (!lua_isnil(t.L, -1)) return;
    // A longer message is cut to 383 characters plus the closing zero. With the message "direction
    // request description" and the key "name", the error ends in "direction request description:
    // missing field 'name'".
    char text[384];
    std::vsnprintf(text, sizeof text, message, args);
    luaL_error(t.L, "%s: missing field '%s'", text, key);
}

}  // namespace

// Only a missing field is an error here. A value of another type, even a number, sets *out to
// null, which push_optional_name later shows as nil.
void script_get_name_field_or_fail(ScriptTableRef t, const char* key, NameHandle** out, const char* message, ...) {
    va_list args;
    va_start(args, message);
    push_required(t, key, message, args);
    va_end(args);
    size_t length = 0;
    // lua_tolstring would turn a number into a string, so the type is tested first. The text
    // belongs to the Lua value, so it is interned before the pop.
    const char* text = lua_type(t.L, -1) == LUA_TSTRING ? lua_tolstring(t.L, -1, &length) : nullptr;
    *out = text ? StringPool::instance().intern(text, static_cast<uint32_t>(length)) : nullptr;
    lua_pop(t.L, 1);
}

void script_get_vec2_field_or_fail(ScriptTableRef t, const char* key, float out[2], const char* message, ...) {
    va_list args;
    va_start(args, message);
    push_required(t, key, message, args);
    va_end(args);
    const float* v = vec2_arg(t.L, -1);
    out[0] = v[0], out[1] = v[1];
    lua_pop(t.L, 1);
}

// luaL_checknumber also takes a string that reads as a number: "2.5" gives 2.5, while "abc" raises
// an error. The result is narrowed to float.
void script_get_float_field_or_fail(ScriptTableRef t, const char* key, float* out, const char* message, ...) {
    va_list args;
    va_start(args, message);
    push_required(t, key, message, args);
    va_end(args);
    *out = static_cast<float>(luaL_checknumber(t.L, -1));
    lua_pop(t.L, 1);
}

void script_get_owner_field_or_fail(ScriptTableRef t, const char* key, uint64_t* out, const char* message, ...) {
    va_list args;
    va_start(args, message);
    push_required(t, key, message, args);
    va_end(args);
    *out = lua_check_owner_ref(t.L, lua_gettop(t.L));
    lua_pop(t.L, 1);
}

namespace {

constexpr const char* kDefaultLabel = "request";
constexpr float kDefaultVectorD[4] = {0.0f, 0.0f, 1.0f, 0.0f};
constexpr uint8_t kDefaultKind = 3;

// Optional fields: nil keeps the default.
bool push_optional(lua_State* L, int table, const char* key) {
    lua_getfield(L, table, key);
    // True leaves the value on the stack for the caller to pop; false leaves the stack as it was.
    // An explicit false in the script is not nil, so it counts as given.
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}
// *out is left alone on nil, so callers must put the default there first, as list_add_from_table
// does with weight_e.
void optional_float(lua_State* L, int table, const char* key, float* out) {
    if (!push_optional(L, table, key)) return;
    *out = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
}
void optional_int(lua_State* L, int table, const char* key, int32_t* out) {
    if (!push_optional(L, table, key)) return;
    *out = lua_check_int32(L, -1);
    lua_pop(L, 1);
}
// The range 0 to 255 goes to lua_field_int32 because the cast alone would hide a bad value: 256
// cut to a byte is 0.
void optional_byte(lua_State* L, int table, const char* key, uint8_t* out) {
    if (!push_optional(L, table, key)) return;
    *out = static_cast<uint8_t>(lua_field_int32(L, -1, table, key, 0, UINT8_MAX));
    lua_pop(L, 1);
}
void optional_vec4(lua_State* L, int table, const char* key, float out[4]) {
    if (!push_optional(L, table, key)) return;
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, lua_gettop(L), nullptr));
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    lua_pop(L, 1);
}

Component10768* list_self(lua_State* L) { return lua_self<Component10768>(L, g_component10768_class); }

// Takes the list at stack index 1 and a table at 2. The request is built in a local and appended
// at the very end, so an error raised by a bad field leaves the list unchanged. Five fields are
// required: the two sector ranges, value_a, value_b and name; the others have defaults.
int list_add_from_table(lua_State* L) {
    Component10768* list = list_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const ScriptTableRef t{L, 2};
    // Value-initialised, so what no line below sets, such as processed and direction_set, starts
    // at 0 and the request is pending with no direction.
    DirectionRequest r{};
    const char* kMessage = "direction request description";
    // The name is interned last, so a missing or bad field before it leaves no name behind.
    script_get_vec2_field_or_fail(t, "sector_range_a", r.sector_range_a, "%s", kMessage);
    script_get_vec2_field_or_fail(t, "sector_range_b", r.sector_range_b, "%s", kMessage);
    script_get_float_field_or_fail(t, "value_a", &r.value_a, "%s", kMessage);
    script_get_float_field_or_fail(t, "value_b", &r.value_b, "%s", kMessage);
    script_get_name_field_or_fail(t, "name", &r.name, "%s", kMessage);
    const char* label = kDefaultLabel;
    if (push_optional(L, 2, "label")) {
        // Unlike name, a label may be a number, which luaL_checkstring turns into text: 7 becomes
        // "7". Any other type raises an error.
        label = luaL_checkstring(L, -1);
        r.label = StringPool::instance().intern(label);
        lua_pop(L, 1);
    } else {
        r.label = StringPool::instance().intern(kDefaultLabel);
    }
    optional_float(L, 2, "value_c", &r.value_c);
    optional_float(L, 2, "value_d", &r.value_d);
    r.kind = kDefaultKind;
    optional_byte(L, 2, "kind", &r.kind);
    // Set before the read, which overwrites it only when the script gives vector_d. This vector
    // doesn't fall back to the anchor.
    std::memcpy(r.vector_d, kDefaultVectorD, sizeof r.vector_d);
    optional_vec4(L, 2, "vector_d", r.vector_d);
    optional_int(L, 2, "count_b", &r.count_b);
    optional_int(L, 2, "count_a", &r.count_a);
    r.time = -1;
    if (push_optional(L, 2, "time")) {
        r.time = lua_check_int64(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    optional_vec4(L, 2, "anchor", r.anchor);
    // Must stand between the read of anchor and the five reads that follow. With anchor (1, 2, 3,
    // 0) and position (4, 5, 6, 0) given, position ends as (4, 5, 6, 0) and the other four as (1,
    // 2, 3, 0); with neither, all are zero.
    for (float* v : {r.position, r.vector_b, r.extent, r.vector_c, r.vector_e}) std::memcpy(v, r.anchor, sizeof r.anchor);
    optional_vec4(L, 2, "position", r.position);
    optional_vec4(L, 2, "vector_b", r.vector_b);
    optional_vec4(L, 2, "extent", r.extent);
    optional_vec4(L, 2, "vector_c", r.vector_c);
    optional_vec4(L, 2, "vector_e", r.vector_e);
    optional_float(L, 2, "weight_a", &r.weight_a);
    optional_float(L, 2, "weight_b", &r.weight_b);
    optional_float(L, 2, "weight_c", &r.weight_c);
    optional_int(L, 2, "code", &r.code);
    optional_float(L, 2, "weight_d", &r.weight_d);
    r.weight_e = kUnitFactor;
    optional_float(L, 2, "weight_e", &r.weight_e);
    // Without an owner the field stays 0, and list_set_direction then compares against that 0.
    if (push_optional(L, 2, "owner")) {
        r.owner = lua_check_owner_ref(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    if (push_optional(L, 2, "force_sector")) {
        // In Lua only nil and false are false, so force_sector = 0 sets this to 1.
        r.force_sector = lua_toboolean(L, -1) ? 1 : 0;
        lua_pop(L, 1);
    }
    optional_byte(L, 2, "mode", &r.mode);
    r.entity = kNoEntity;
    // No result tells the script that the list was full; it has to compare count before and after.
    if (DirectionRequest* slot = list->append()) *slot = r;  // a full list takes no more requests
    return 0;
}

int list_add_templates(lua_State* L) {
    Component10768* list = list_self(L);
    const auto* templates = static_cast<const RequestTemplateList*>(
        LuaBinding::to_native(L, &g_request_template_list_class.descriptor, 2, nullptr));
    add_request_templates(*list, *templates);
    return 0;
}

// Gives a direction to the first request whose owner matches; later ones with the same owner keep
// theirs, and no match changes nothing and raises no error. The table is read before the loop, so
// a bad field leaves the list as it was.
int list_set_direction(lua_State* L) {
    Component10768* list = list_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const ScriptTableRef t{L, 2};
    NameHandle* name = nullptr;
    uint64_t owner = 0;
    float direction[2];
    script_get_owner_field_or_fail(t, "owner", &owner, "direction of a request");
    script_get_vec2_field_or_fail(t, "direction", direction, "direction of a request");
    script_get_name_field_or_fail(t, "name", &name, "direction of a request");
    bool flag = false;
    if (push_optional(L, 2, "flag")) {
        flag = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    for (int32_t i = 0; i < list->size(); ++i) {
        DirectionRequest& r = list->requests[i];
        if (r.owner != owner) continue;
        std::memcpy(r.direction, direction, sizeof direction);
        // Makes the direction property return the vector. processed isn't changed, so a pending
        // request is still picked up by direction_choice_kernel.
        r.direction_set = 1;
        r.direction_flag = flag ? 1 : 0;
        break;
    }
    return 0;
}

// One step of a generic for: the control value is the last index handed out, which is also the
// next array index. With two requests, 0 gives 1 and requests[0], 1 gives 2 and requests[1], and 2
// returns nothing, which ends the loop.
int list_entries_step(lua_State* L) {
    Component10768* list = list_self(L);
    const auto i = luaL_checkinteger(L, 2);
    // The size is read at every step, so requests added during the loop are visited too.
    if (i < 0 || i >= list->size()) return 0;
    lua_pushinteger(L, i + 1);
    g_direction_request_class.descriptor.push(L, &g_direction_request_class.descriptor, &list->requests[i]);
    return 2;
}
int list_entries(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_entries_step);
}
int list_assign(lua_State* L) {
    Component10768* self = list_self(L);
    const auto* other = static_cast<const Component10768*>(LuaBinding::to_native(L, &g_component10768_class.descriptor, 2, nullptr));
    // memcpy must not be given overlapping objects, hence the test for assigning a list to itself.
    // Names are copied as pointers, so both lists then share the interned handles.
    if (other != self) std::memcpy(static_cast<void*>(self), other, sizeof *self);
    return 0;
}
int list_reset(lua_State* L) {
    list_self(L)->count = 0;
    return 0;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->size());
    return 1;
}
// Script construction and default initialisation both run init(), so a new list starts in the same
// state either way; constructor arguments are ignored.
void list_init(uintptr_t, void* object) { static_cast<Component10768*>(object)->init(); }
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { list_init(0, object); }

const LuaMethod kListMethods[] = {{"add_from_table", list_add_from_table}, {"add_templates", list_add_templates},
                                  {"set_direction", list_set_direction},
                                  {"entries", list_entries},               {"assign", list_assign},
                                  {"reset", list_reset}};
const LuaProperty kListProperties[] = {{"count", list_count, nullptr}};

// DirectionRequest: a value copy with read-only members; `direction` reads nil while unset.
int push_entity_member(lua_State* L, const void* field) {
    lua_push_entity(L, *static_cast<const EntityIndex*>(field));
    return 1;
}
int push_optional_name(lua_State* L, const void* field) {
    NameHandle* const* name = static_cast<NameHandle* const*>(field);
    // The field is itself a pointer, so null must be caught before the handle is used. Passing the
    // stored length keeps a name with a zero byte inside whole.
    if (!*name) lua_pushnil(L);
    else lua_pushlstring(L, (*name)->c_str(), (*name)->length());
    return 1;
}
int push_int64_member(lua_State* L, const void* field) {
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, field);
}
int push_owner_member(lua_State* L, const void* field) {
    return g_owner_ref_class.descriptor.push(L, &g_owner_ref_class.descriptor, field);
}
int request_direction(lua_State* L) {
    const auto* r = lua_self<DirectionRequest>(L, g_direction_request_class);
    // A direction set to (0, 0) still comes back as a vector, because the mark decides and not the
    // value.
    if (!r->direction_set) return 0;
    const Float2ValueA v{r->direction[0], r->direction[1]};
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
void request_members(LuaClassBuilder& b) {
    // The tables in this function give raw byte offsets, so nothing checks a field's type: each
    // has to be listed under the call that reads its type. Four-float vectors go here; pairs,
    // single floats and byte flags have their own loops below.
    struct V4 {
        const char* name;
        size_t offset;
    } const vectors[] = {{"position", offsetof(DirectionRequest, position)}, {"vector_b", offsetof(DirectionRequest, vector_b)},
                         {"vector_c", offsetof(DirectionRequest, vector_c)}, {"vector_d", offsetof(DirectionRequest, vector_d)},
                         {"vector_e", offsetof(DirectionRequest, vector_e)}, {"anchor", offsetof(DirectionRequest, anchor)}};
    for (const V4& v : vectors) b.add_value_field_readonly<g_float4_value_class>(v.name, static_cast<int32_t>(v.offset));
    b.add_value_field_readonly<g_float4_value_b_class>("extent", offsetof(DirectionRequest, extent));
    // Only the first entry spells out std::pair, and the compiler takes the element type of the
    // whole list from it; if it is removed, another entry has to name the type.
    for (auto [name, offset] : {std::pair{"sector_range_a", offsetof(DirectionRequest, sector_range_a)},
                                {"sector_range_b", offsetof(DirectionRequest, sector_range_b)},
                                {"offset_a", offsetof(DirectionRequest, offset_a)},
                                {"offset_b", offsetof(DirectionRequest, offset_b)},
                                {"offset_c", offsetof(DirectionRequest, offset_c)}})
        b.add_vec2_field_readonly(name, static_cast<int32_t>(offset));
    b.add_member("link", &DirectionRequest::link, nullptr, push_int64_member);
    b.add_member("entity", &DirectionRequest::entity, nullptr, push_entity_member);
    b.add_tick_field_readonly("time", offsetof(DirectionRequest, time));
    b.add_member("label", &DirectionRequest::label, nullptr, push_optional_name);
    b.add_member("name", &DirectionRequest::name, nullptr, push_optional_name);
    for (auto [name, offset] : {std::pair{"value_e", offsetof(DirectionRequest, value_e)},
                                {"value_f", offsetof(DirectionRequest, value_f)},
                                {"value_g", offsetof(DirectionRequest, value_g)},
                                {"value_c", offsetof(DirectionRequest, value_c)},
                                {"value_d", offsetof(DirectionRequest, value_d)},
                                {"value_h", offsetof(DirectionRequest, value_h)},
                                {"weight_a", offsetof(DirectionRequest, weight_a)},
                                {"weight_b", offsetof(DirectionRequest, weight_b)},
                                {"weight_c", offsetof(DirectionRequest, weight_c)},
                                {"weight_d", offsetof(DirectionRequest, weight_d)},
                                {"weight_e", offsetof(DirectionRequest, weight_e)}})
        b.add_float_field_readonly(name, static_cast<int32_t>(offset));
    b.field_readonly("kind", &DirectionRequest::kind);
    b.field_readonly("mode", &DirectionRequest::mode);
    b.field_readonly("count_a", &DirectionRequest::count_a);
    b.field_readonly("count_b", &DirectionRequest::count_b);
    b.field_readonly("tag", &DirectionRequest::tag);
    b.field_readonly("code", &DirectionRequest::code);
    for (auto [name, offset] : {std::pair{"flag_a", offsetof(DirectionRequest, flag_a)},
                                {"processed", offsetof(DirectionRequest, processed)},
                                {"flag_b", offsetof(DirectionRequest, flag_b)},
                                {"flag_c", offsetof(DirectionRequest, flag_c)},
                                {"flag_d", offsetof(DirectionRequest, flag_d)},
                                {"flag_e", offsetof(DirectionRequest, flag_e)},
                                {"flag_f", offsetof(DirectionRequest, flag_f)}})
        b.add_bool_field_readonly(name, static_cast<int32_t>(offset));
    b.add_member("owner", &DirectionRequest::owner, nullptr, push_owner_member);
}
const LuaProperty kRequestProperties[] = {{"direction", request_direction, nullptr}};
// Names the classes whose values the members above push: float4 for the vectors, its b variant for
// extent, float2 for direction, int64 for link and the owner reference for owner. A member of
// another class needs its entry here.
LuaBoundClass* const kRequestPrerequisites[] = {&g_float4_value_class, &g_float4_value_b_class, &g_float2_value_class,
                                                &g_int64_value_class, &g_owner_ref_class};
const LuaClassSpec kDirectionRequestSpec = lua_value_class<DirectionRequest>(
    {.name = "DirectionRequest",
     .bound = &g_direction_request_class,
     .alignment = 16,
     .properties = kRequestProperties,
     .members = request_members,
     .prerequisites = kRequestPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kDirectionRequestSpec);

// entries pushes DirectionRequest values and add_templates reads a template list, so both classes
// are named here.
LuaBoundClass* const kListPrerequisites[] = {&g_direction_request_class, &g_vec2_class, &g_request_template_list_class};
const LuaClassSpec kComponent10768Spec{.name = "Component10768",
                                       .bound = &g_component10768_class,
                                       .alignment = 16,
                                       .size_of = lua_size_of<Component10768>,
                                       .construct = list_construct,
                                       .init_default = list_init,
                                       .value_size = sizeof(Component10768),
                                       .methods = kListMethods,
                                       .properties = kListProperties,
                                       .prerequisites = kListPrerequisites,
                                       .size_method = true};
LUA_REGISTER_CLASS(kComponent10768Spec);

}  // namespace
