// Script classes of the position sampler: PositionSampler, the SampleBoundary it scores against
// (its scale and the field shape: its own, or a Component224 record assigned to it), the
// SampleList scripts fill and the SampleWeightSet enumeration.
#include <cstring>
#include <vector>

#include "game/ai/pair_stats/pair_values_script.h"
#include "game/sim/field_geometry.h"
#include "game/types/services/world_inputs.h"
#include "game/types/slots/position_sampler.h"
#include "script/binding/kept_values.h"
#include "script/binding/polygons.h"
#include "script/binding/value_classes.h"

// Lets scripts drive the sampler: the Lua functions unwrap their arguments, check codes and call
// the native methods. A script sets locations and exclusions, calls start, fills a list with add
// and hands it over together with a boundary through add_samples, then calls update_row and reads
// the result with row_table. The list and the boundary are separate objects that the sampler reads
// during a call and does not hold on to. Each class is described by a spec with its constructor,
// methods and fields, which is then registered.
extern LuaBoundClass g_pair_stats_class;

LuaBoundClass g_position_sampler_class;
LuaBoundClass g_sample_boundary_class;
LuaBoundClass g_sample_list_class;
LuaBoundClass g_sample_weight_set_enum;

namespace {

// The boundary value with the geometry it points to, so it never points into another value.
struct ScriptSampleBoundary {
    // Its shape pointer refers to the member below or to an assigned record, so a bytewise copy of
    // this struct could still point into the source.
    SampleBoundary boundary;
    Boundary224 shape;
};

struct ScriptSampleList {
    // As large as the sampler's own window, so one full list of newer samples replaces everything
    // stored there.
    static constexpr int32_t kCapacity = 1024;
    int32_t count;
    PositionSample samples[kCapacity];
};

PositionSampler* self(lua_State* L) { return lua_self<PositionSampler>(L, g_position_sampler_class); }
// Accepts 0 to 64 while the sampler's per-code arrays hold 63 entries, so callers must test the
// code against kCodes before they index with it.
int32_t code_arg(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_position_code_enum, 65, "position code 0 to 64 expected");
}

int row_table(lua_State* L) {
    PositionSampler* s = self(L);
    lua_createtable(L, 0, 64);
    // Index 63 is included: update_row copies it from the pair's row, but scoring and shares stop
    // at 62.
    for (int32_t c = 0; c < 64; ++c) {
        LuaBinding::push_enum_value(L, &g_position_code_enum.descriptor, c);
        lua_pushnumber(L, s->row[c]);
        lua_rawset(L, -3);
    }
    return 1;
}
int start(lua_State* L) {
    PositionSampler* s = self(L);
    // The source is kept, never read: any bound object (or nil for none).
    void* source = LuaBinding::optional_any_native(L, 2);
    s->start(source, lua_check_int64(L, 3));
    return 0;
}
int add_samples(lua_State* L) {
    PositionSampler* s = self(L);
    const auto* l = static_cast<const ScriptSampleList*>(LuaBinding::to_native(L, &g_sample_list_class.descriptor, 2, nullptr));
    const auto* b = static_cast<const ScriptSampleBoundary*>(
        LuaBinding::to_native(L, &g_sample_boundary_class.descriptor, 3, nullptr));
    // Wraps the list's inline array without copying it; the sampler copies the entries it accepts.
    // The list is not emptied, and passing it again adds nothing, as its times are no longer
    // newer.
    lua_pushboolean(L, s->add_samples(SampleList{l->count, l->samples}, b->boundary));
    return 1;
}
int update_row(lua_State* L) {
    PositionSampler* s = self(L);
    const auto* b = static_cast<const ScriptSampleBoundary*>(
        LuaBinding::to_native(L, &g_sample_boundary_class.descriptor, 2, nullptr));
    auto* stats = static_cast<PairStats*>(LuaBinding::to_native(L, &g_pair_stats_class.descriptor, 3, nullptr));
    const PairKey k{pair_byte_arg(L, 4), pair_byte_arg(L, 5)};
    const int32_t w = enum_or_int_arg(L, 6, g_sample_weight_set_enum, kSampleWeightSets, "weight set expected");
    luaL_checktype(L, 7, LUA_TTABLE);
    std::vector<float> reach;
    // An empty table is allowed: update_row then uses a height limit of 0 and skips samples with y
    // above it.
    const int32_t n = static_cast<int32_t>(lua_objlen(L, 7));
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, 7, i);
        reach.push_back(static_cast<float>(luaL_checknumber(L, -1)));
        // Removes the number again so that the Lua stack does not grow with the table's length.
        lua_pop(L, 1);
    }
    s->update_row(b->boundary, *stats, k, w, reach.data(), static_cast<int32_t>(reach.size()));
    return 0;
}
int set_location(lua_State* L) {
    PositionSampler* s = self(L);
    const int32_t code = code_arg(L, 2);
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 3, nullptr));
    // Codes 63 and 64 are ignored without an error. In update_row the second component is compared
    // with a sample's z, not its y.
    if (code < PositionSampler::kCodes) s->locations[code] = *v;
    return 0;
}
int location(lua_State* L) {
    PositionSampler* s = self(L);
    const int32_t code = code_arg(L, 2);
    // Returns no value for codes without a location, which a script sees as nil.
    if (code >= PositionSampler::kCodes) return 0;
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &s->locations[code]);
}
int restart(lua_State* L) {
    self(L)->restart();
    return 0;
}
int clear_extras(lua_State* L) {
    // Covers the 16 bytes of all 63 codes; update_row does not read them, so the row is
    // unaffected.
    std::memset(self(L)->extras, 0, sizeof(PositionSampler::extras));
    return 0;
}
int set_extra(lua_State* L) {
    PositionSampler* s = self(L);
    const int32_t code = code_arg(L, 2);
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr));
    if (code < PositionSampler::kCodes) std::memcpy(s->extras[code], v, 16);
    return 0;
}
int set_excluded(lua_State* L) {
    PositionSampler* s = self(L);
    const int32_t code = code_arg(L, 2);
    // Lua truth applies: 0 counts as true, while nil, false or a missing argument admits the code
    // again. An excluded code cannot win weight in update_row but can still give up a share.
    if (code < PositionSampler::kCodes) s->excluded[code] = lua_toboolean(L, 3) ? 1 : 0;
    return 0;
}

void construct_sampler(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PositionSampler*>(object)->construct();
}
// The samples lie in a fixed array inside the object, so there is nothing to free; the source is a
// bare pointer and is left alone.
void destruct_sampler(LuaClassDescriptor*, void* object) { static_cast<PositionSampler*>(object)->samples.count = 0; }

const LuaMethod kSamplerMethods[] = {{"row_table", row_table},       {"start", start},
                                     {"add_samples", add_samples},   {"update_row", update_row},
                                     {"set_location", set_location}, {"location", location},
                                     {"restart", restart},           {"clear_extras", clear_extras},
                                     {"set_extra", set_extra},       {"set_excluded", set_excluded}};
LuaBoundClass* const kSamplerPrerequisites[] = {&g_pair_stats_class, &g_position_code_enum};
const LuaClassSpec kSamplerSpec{.name = "PositionSampler",
                                .bound = &g_position_sampler_class,
                                .alignment = 16,
                                .size_of = lua_size_of<PositionSampler>,
                                .construct = construct_sampler,
                                .destruct = destruct_sampler,
                                .methods = kSamplerMethods,
                                .prerequisites = kSamplerPrerequisites};
LUA_REGISTER_CLASS(kSamplerSpec);

// ---- SampleBoundary: scale and the field shape it scores against -----------------------------
//
// A boundary starts with a shape of its own; `shape` reads the current one as a Component224 (a
// view of the boundary's own, or the record assigned) and takes a Component224, which the
// boundary keeps while it uses it (nil goes back to its own). `set_outline`, `span` and `position`
// work on the current shape.

static_assert(sizeof(FieldGeometry) == sizeof(Boundary224) && offsetof(Boundary224, polygon) == 0 &&
                  offsetof(FieldGeometry, outline) == 0,
              "a field-geometry record is the boundary's shape");
// The key under which put_shape ties the assigned record to its boundary.
constexpr int32_t kKeptShape = -2;

ScriptSampleBoundary* boundary_self(lua_State* L) { return lua_self<ScriptSampleBoundary>(L, g_sample_boundary_class); }
// The constness is cast away because the setters write through this pointer. With a record
// assigned, they change that record, and so any other boundary that uses it too.
Boundary224* current_shape(ScriptSampleBoundary* b) { return const_cast<Boundary224*>(b->boundary.shape); }
// The index counts floats, not bytes: index 44 is byte 176 of the shape.
float* shape_float(ScriptSampleBoundary* b, int32_t index) { return reinterpret_cast<float*>(current_shape(b)) + index; }
int set_outline(lua_State* L) {
    ScriptSampleBoundary* b = boundary_self(L);
    field_outline_from_table(L, 2, &current_shape(b)->polygon);
    return 0;
}
int get_span(lua_State* L) {
    lua_pushnumber(L, *shape_float(boundary_self(L), FieldGeometry::kSpanFloat));
    return 1;
}
int put_span(lua_State* L) {
    *shape_float(boundary_self(L), FieldGeometry::kSpanFloat) = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int get_position(lua_State* L) {
    lua_pushnumber(L, *shape_float(boundary_self(L), FieldGeometry::kPositionFloat));
    return 1;
}
int put_position(lua_State* L) {
    *shape_float(boundary_self(L), FieldGeometry::kPositionFloat) = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int get_shape(lua_State* L) {
    ScriptSampleBoundary* b = boundary_self(L);
    // The own shape lives inside the boundary's memory, so it goes out as a view; an assigned
    // record is a bound object already and is pushed as that object.
    if (b->boundary.shape == &b->shape) return LuaBinding::push_view(L, g_field_geometry_class, &b->shape);
    return LuaBinding::push_object(L, &g_field_geometry_class.descriptor, const_cast<Boundary224*>(b->boundary.shape));
}
int put_shape(lua_State* L) {
    ScriptSampleBoundary* b = boundary_self(L);
    if (lua_isnoneornil(L, 2)) {
        // The own shape was left untouched while a record was assigned, so its earlier outline,
        // span and position apply again.
        b->boundary.shape = &b->shape;
    } else {
        auto* record = static_cast<FieldGeometry*>(LuaBinding::to_native(L, &g_field_geometry_class.descriptor, 2, nullptr));
        // The cast relies on the assertion above: both types have the same size and begin with the
        // outline.
        b->boundary.shape = reinterpret_cast<const Boundary224*>(record);
    }
    // Runs for nil as well, so that the kept value follows the pointer set above. A record that
    // was not kept could be collected while the boundary still points to it.
    LuaBinding::keep_with_owner(L, 1, kKeptShape, 2);
    return 0;
}
static_assert(offsetof(Boundary224, reserved) <= FieldGeometry::kSpanFloat * 4, "span and position lie in the boundary's free part");
void construct_boundary(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* b = static_cast<ScriptSampleBoundary*>(object);
    // Must come before the polygon's init, whose result it would wipe. It also leaves the scale at
    // 0, with which update_row scores quick samples alone until a script sets it.
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    b->shape.polygon.init();
    // From here on the pointer is never null: put_shape replaces it with a record or with this
    // address again.
    b->boundary.shape = &b->shape;
}
void destruct_boundary(LuaClassDescriptor*, void* object) {
    // Releases the boundary's own polygon even when a record is assigned; the record's polygon is
    // not touched, as it belongs to that object.
    static_cast<ScriptSampleBoundary*>(object)->shape.polygon.release();
}
void boundary_members(LuaClassBuilder& b) { b.add_float_field("scale", offsetof(ScriptSampleBoundary, boundary.scale)); }
const LuaMethod kBoundaryMethods[] = {{"set_outline", set_outline}};
const LuaProperty kBoundaryProperties[] = {
    {"span", get_span, put_span}, {"position", get_position, put_position}, {"shape", get_shape, put_shape}};
LuaBoundClass* const kBoundaryPrerequisites[] = {&g_field_geometry_class};
const LuaClassSpec kBoundarySpec{.name = "SampleBoundary",
                                 .bound = &g_sample_boundary_class,
                                 .alignment = 8,
                                 .size_of = lua_size_of<ScriptSampleBoundary>,
                                 .construct = construct_boundary,
                                 .destruct = destruct_boundary,
                                 .methods = kBoundaryMethods,
                                 .properties = kBoundaryProperties,
                                 .members = boundary_members,
                                 .prerequisites = kBoundaryPrerequisites};
LUA_REGISTER_CLASS(kBoundarySpec);

// ---- SampleList: add(x, y, z, w, time, flags) -------------------------------------------------

int list_add(lua_State* L) {
    auto* l = lua_self<ScriptSampleList>(L, g_sample_list_class);
    // Checked before anything is written, since the array is fixed and cannot grow.
    if (l->count >= ScriptSampleList::kCapacity) luaL_argerror(L, 2, "the list holds 1024 samples already");
    PositionSample s{};
    s.x = static_cast<float>(luaL_checknumber(L, 2));
    s.y = static_cast<float>(luaL_checknumber(L, 3));
    s.z = static_cast<float>(luaL_checknumber(L, 4));
    s.w = static_cast<float>(luaL_optnumber(L, 5, 0));
    s.time = lua_check_int64(L, 6);
    // Just the low 8 bits are kept: 257 is stored as 1. Without the argument the sample is neither
    // quick nor marked as outside.
    s.flags = static_cast<uint8_t>(luaL_optinteger(L, 7, 0));
    // Stored after every argument has been read, so a bad argument leaves the list as it was. The
    // order of times is not checked here; add them oldest first, as the sampler takes the last one
    // as newest.
    l->samples[l->count++] = s;
    return 0;
}
int list_clear(lua_State* L) {
    lua_self<ScriptSampleList>(L, g_sample_list_class)->count = 0;
    return 0;
}
void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // The samples stay uninitialised, which is fine as long as readers stop at count.
    static_cast<ScriptSampleList*>(object)->count = 0;
}
// Read-only because count is the write index of add and the loop bound in the sampler; a script
// could otherwise send both past the array.
void list_members(LuaClassBuilder& b) { b.field_readonly("count", &ScriptSampleList::count); }
const LuaMethod kListMethods[] = {{"add", list_add}, {"clear", list_clear}};
const LuaClassSpec kListSpec{.name = "SampleList",
                             .bound = &g_sample_list_class,
                             .alignment = 8,
                             .size_of = lua_size_of<ScriptSampleList>,
                             .construct = construct_list,
                             .methods = kListMethods,
                             .members = list_members};
LUA_REGISTER_CLASS(kListSpec);

// The values index the rows of kSampleWeights. Quick counts a quick hit 2 against 0.5 for the age
// rows; Even gives it 0, though its distance still enters the mean.
const LuaEnumValue kWeightSets[] = {{"Standard", 0}, {"Quick", 1}, {"Even", 2}};
const LuaClassSpec kWeightSetSpec{.name = "SampleWeightSet", .bound = &g_sample_weight_set_enum,
                                  .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kWeightSets,
                                  .enum_default = &kWeightSets[0]};
LUA_REGISTER_CLASS(kWeightSetSpec);

}  // namespace
