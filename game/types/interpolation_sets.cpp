// Interpolation sets and lists: construction, blob loading, sampling and the script classes.
#include "game/types/interpolation_sets.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/types/gameplay_constants.h"
#include "script/binding/kept_values.h"
#include "script/binding/member_kinds.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_interpolation_sample_class;
LuaBoundClass g_target_sample_class;
LuaBoundClass g_target_role_enum;
LuaBoundClass g_interpolation_set_class;
LuaBoundClass g_interpolation_set_list_class;
extern LuaBoundClass g_tri_mesh_class;

using namespace interpolation_constants;
using gameplay_constants::kUnit;

// Only the mesh has its constructor run, in place; the other fields are assigned one by one, so a
// field added to the struct needs a starting value here too.
void InterpolationSet::construct(InterpolationSet* s, NameHandle* name) {
    new (&s->mesh) TriMesh2D();
    s->sample_count = 0;
    s->sample_capacity = kCapacity;
    s->sample_word[0] = s->sample_word[1] = 0;
    std::memset(s->samples, 0, sizeof s->samples);
    s->name = name;
    s->code = 0;
    s->active = 0;
}

void InterpolationSet::destruct(InterpolationSet* s) {
    name_release(s->name);
    // set_name_get tests the name for null, so clearing it here keeps a later read from following
    // the released handle.
    s->name = nullptr;
    s->sample_count = 0;
}

namespace {
// A sample point the triangulation can take: finite and inside the coordinate range; magnitudes
// below the resolution count as 0.
bool usable_coordinate(float* v) {
    // The finite test can't be folded into the range test, because a NaN compares false with
    // kMaxCoordinate and would pass. The value is changed through the pointer, so add_point goes
    // on with the adjusted one: 5e-7 becomes 0, while 2e-6 is kept.
    if (!std::isfinite(*v) || std::fabs(*v) > kMaxCoordinate) return false;
    if (std::fabs(*v) < kCoordinateResolution) *v = 0.0f;
    return true;
}
}  // namespace

// The mesh and the sample list grow in step: sample i belongs to mesh point i, and sample() uses
// the mesh's weight keys as indices into samples. For that reason the limits and coordinates are
// tested first, and the sample is stored only once the mesh has taken the point.
bool InterpolationSet::add_point(SampleVec2 point, SampleVec2 anchor, SampleVec2 heading, float radius) {
    if (sample_count < 0 || sample_count >= kCapacity || mesh.point_count >= TriMesh2D::kMaxPoints) return false;
    if (!usable_coordinate(&point.x) || !usable_coordinate(&point.y)) return false;
    if (!mesh.append_point(point.x, point.y)) return false;
    samples[sample_count++] = InterpolationSample{anchor, heading, radius};
    return true;
}

void InterpolationSet::sample(SampleVec2 point, SampleVec2 scale, TargetSample* r) const {
    // The scale is applied to the query and again to the result, which lets one set serve mirrored
    // sides. With scale {-1, 1}, point {3, 2} is looked up at {-3, 2}, and a blended anchor of
    // {-4, 1} comes back as {4, 1}. Factors other than 1 and -1 are not undone by the second
    // multiplication.
    const float q[2] = {point.x * scale.x, point.y * scale.y};
    IntHashMap32 weights;
    tri_weight_map_init(weights);
    float used[2] = {q[0], q[1]};
    mesh.accumulate_weights(q, weights, kHullNearest, used);
    float sum = 0.0f;
    for (int32_t i = 0; i < weights.capacity(); ++i) {
        if (!weights.is_live(i)) continue;
        auto* w = reinterpret_cast<TriWeight*>(weights.slot(i));
        // Negative weights are cut to 0 and written back, so the second loop sees the same values
        // that were summed. Weights 0.75, 0.5 and -0.25 become 0.75, 0.5 and 0, sum to 1.25, and
        // end as shares of 0.6, 0.4 and 0 of kUnit.
        if (w->weight < 0.0f) w->weight = 0.0f;
        sum += w->weight;
    }
    // Weights that sum to 0 (an empty mesh) add nothing rather than dividing by zero.
    if (sum != 0.0f) {
        const float k = kUnit / sum;
        for (int32_t i = 0; i < weights.capacity(); ++i) {
            if (!weights.is_live(i)) continue;
            const auto* w = reinterpret_cast<const TriWeight*>(weights.slot(i));
            const float wk = w->weight * k;
            // Guards the samples array against a key with no stored sample. Such a weight has
            // already gone into the sum, so the remaining shares then add up to less than the
            // whole.
            if (w->key < 0 || w->key >= sample_count) continue;
            const InterpolationSample& s = samples[w->key];
            r->anchor.x += wk * s.anchor.x;
            r->anchor.y += wk * s.anchor.y;
            r->heading.x += wk * s.heading.x;
            r->heading.y += wk * s.heading.y;
            r->radius += wk * s.radius;
        }
    }
    r->anchor = {r->anchor.x * scale.x, r->anchor.y * scale.y};
    SampleVec2 h = r->heading;
    const float l2 = h.x * h.x + h.y * h.y;
    // Blending shortens headings that point different ways, so the length is restored here. Below
    // a squared length of 1e-6 (length 0.001) the direction means nothing and dividing would blow
    // it up: {0, 1} and {0, -1} in equal shares cancel and give {1, 0}. The scale still applies to
    // that fallback, so a scale.x of -1 returns {-1, 0}.
    if (l2 >= kMinHeadingSq) {
        const float k = kUnit / std::sqrt(l2);
        h = {h.x * k, h.y * k};
    } else {
        h = {1.0f, 0.0f};
    }
    r->heading = {h.x * scale.x, h.y * scale.y};
    // The function has no early return after the map is set up; one added above would have to
    // clear and release the map as well.
    weights.clear();
    weights.release();
}

// The sets themselves are left untouched. load constructs each one as it takes the place, so only
// the first count entries hold a set that may be read or destroyed.
void InterpolationSetList::construct(InterpolationSetList* l) {
    l->count = 0;
    l->capacity = kCapacity;
    l->word = 0;
}

void InterpolationSetList::destruct(InterpolationSetList* l) {
    // The count is held to 0 to 8 before it bounds the loop, so a damaged count can't lead the
    // releases past the sets array.
    const int32_t n = l->count < 0 ? 0 : (l->count > kCapacity ? kCapacity : l->count);
    for (int32_t i = 0; i < n; ++i) {
        // These are the same steps as InterpolationSet::destruct; a set that comes to own
        // something more needs its release in both places.
        name_release(l->sets[i].name);
        l->sets[i].name = nullptr;
        l->sets[i].sample_count = 0;
    }
    l->count = 0;
}

namespace {

bool read_u32(const uint8_t* blob, uint32_t size, uint64_t at, uint32_t* out) {
    // The offset is 64 bits wide, so adding 4 to an offset built from 32-bit values can't wrap
    // round and pass. In a blob of 20 bytes, offset 16 is the last that can be read. The copy by
    // memcpy allows offsets that are not aligned to 4.
    if (at + 4 > size) return false;
    std::memcpy(out, blob + at, 4);
    return true;
}
float read_f32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

// The words at bytes 12 and 16 say where the record count and the offset table lie. Each table
// entry is a record's offset from the start of the blob. A record has a 24-byte header, with code
// at 8, active at 12 and sample count at 16, followed by samples 32 bytes apart, of which the
// first 28 bytes are read. Numbers are taken in the machine's own byte order.
int32_t InterpolationSetList::load(const uint8_t* blob, uint32_t size) {
    if (!blob) return 0;
    uint32_t count_at = 0, table_at = 0, raw_count = 0;
    if (!read_u32(blob, size, 12, &count_at) || !read_u32(blob, size, 16, &table_at)) return 0;
    if (static_cast<int32_t>(count_at) < 0 || static_cast<int32_t>(table_at) < 0) return 0;
    if (!read_u32(blob, size, count_at, &raw_count)) return 0;
    const int32_t records = static_cast<int32_t>(raw_count);
    int32_t added = 0;
    // count is not reset, so a second load appends after the sets of the first until eight are
    // held. A record count that reads as negative runs no pass.
    for (int32_t r = 0; r < records && count < kCapacity; ++r) {
        uint32_t at = 0;
        // A table entry outside the blob ends the loop, since later entries lie further out still.
        // A bad record only skips itself, as the next entry may point to a good one.
        if (!read_u32(blob, size, static_cast<uint64_t>(table_at) + 4ull * static_cast<uint64_t>(r), &at)) break;
        if (static_cast<uint64_t>(at) + kRecordHeader > size) continue;
        uint32_t code = 0, active = 0, n = 0;
        std::memcpy(&code, blob + at + 8, 4);
        std::memcpy(&active, blob + at + 12, 4);
        std::memcpy(&n, blob + at + 16, 4);
        // The whole stated sample count has to fit, even though at most 32 are used: a record
        // claiming 40 needs 24 + 40 * 32 = 1304 bytes. The 64-bit product keeps a huge count from
        // wrapping to a small size.
        if (static_cast<uint64_t>(at) + kRecordHeader + static_cast<uint64_t>(n) * kSampleRecord > size) continue;
        // The place is claimed only after the record has passed its checks, so a skipped record
        // leaves no gap in the list.
        InterpolationSet& s = sets[count++];
        ++added;
        // construct takes over one reference to the name, which destruct later releases; the added
        // reference here pays for that.
        InterpolationSet::construct(&s, name_add_ref(StringPool::instance().empty()));
        s.code = static_cast<int32_t>(code);
        // The word is read as signed: 7 gives 1, while 0 and anything with the top bit set give 0.
        s.active = static_cast<int32_t>(active) > 0 ? 1 : 0;
        const uint32_t take = n < static_cast<uint32_t>(InterpolationSet::kCapacity) ? n : InterpolationSet::kCapacity;
        for (uint32_t i = 0; i < take; ++i) {
            const uint8_t* p = blob + at + kRecordHeader + i * kSampleRecord;
            // A refused point is dropped along with its sample, so the later ones move down
            // together. If the second of three points is not finite, the third takes index 1 in
            // both the mesh and the list.
            s.add_point({read_f32(p), read_f32(p + 4)}, {read_f32(p + 8), read_f32(p + 12)},
                        {read_f32(p + 16), read_f32(p + 20)}, read_f32(p + 24));
        }
        // Building comes after the last point, because it works on the point count reached by
        // then.
        s.mesh.build(s.mesh.point_count);
    }
    return added;
}

// ---------------------------------------------------------------------------------------------
namespace {

using namespace member_kinds;

const LuaEnumValue kRoles[] = {{"role_0", 0}, {"role_1", 1}, {"role_2", 2}, {"role_3", 3},
                               {"role_4", 4}, {"role_5", 5}, {"role_6", 6}};
const LuaClassSpec kRoleSpec{.name = "TargetRole",
                             .bound = &g_target_role_enum,
                             .storage = kLuaStorageEnum,
                             .alignment = 4,
                             .to_native = value4_to_native,
                             .push = value4_push,
                             .enum_values = kRoles};
LUA_REGISTER_CLASS(kRoleSpec);

void sample_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(InterpolationSample, anchor), "anchor");
    add_vec2_field_readonly(b, offsetof(InterpolationSample, heading), "heading");
    b.field_readonly("radius", &InterpolationSample::radius);
}
const LuaClassSpec kSampleSpec = lua_value_class<InterpolationSample>(
    {.name = "InterpolationSample",
     .bound = &g_interpolation_sample_class,
     .alignment = 4,
     .members = sample_members});
LUA_REGISTER_CLASS(kSampleSpec);

void target_sample_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(TargetSample, anchor), "anchor");
    add_vec2_field_readonly(b, offsetof(TargetSample, heading), "heading");
    b.field_readonly("radius", &TargetSample::radius);
    add_class_field_readonly<g_target_role_enum>(b, offsetof(TargetSample, role), "role");
}
LuaBoundClass* const kTargetSamplePrerequisites[] = {&g_target_role_enum};
const LuaClassSpec kTargetSampleSpec = lua_value_class<TargetSample>(
    {.name = "TargetSample",
     .bound = &g_target_sample_class,
     .alignment = 4,
     .members = target_sample_members,
     .prerequisites = kTargetSamplePrerequisites});
LUA_REGISTER_CLASS(kTargetSampleSpec);

InterpolationSet* set_self(lua_State* L) { return lua_self<InterpolationSet>(L, g_interpolation_set_class); }
SampleVec2 vec2_at(lua_State* L, int arg) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}

int set_name_get(lua_State* L) {
    const InterpolationSet* s = set_self(L);
    // The length is passed along, so text with a zero byte inside reaches Lua whole. A set without
    // a name reads as empty text.
    if (s->name) lua_pushlstring(L, s->name->c_str(), s->name->length());
    else lua_pushstring(L, "");
    return 1;
}
int set_samples_get(lua_State* L) {
    const InterpolationSet* s = set_self(L);
    // Limits the loop to the array's 32 places whatever the count holds.
    const int32_t n = s->sample_count < 0 ? 0 : (s->sample_count > InterpolationSet::kCapacity ? InterpolationSet::kCapacity : s->sample_count);
    lua_createtable(L, n, 0);
    for (int32_t i = 0; i < n; ++i) {
        g_interpolation_sample_class.descriptor.push(L, &g_interpolation_sample_class.descriptor, &s->samples[i]);
        // The length is taken while the new sample is still on the stack and the table sits at -2.
        // It equals the number already stored, so adding 1 gives the next free position.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
int set_set_active(lua_State* L) {
    // Lua counts only nil and false as false, so passing the number 0 turns the set on, and a
    // missing argument turns it off.
    set_self(L)->active = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int set_add_point(lua_State* L) {
    InterpolationSet* s = set_self(L);
    const SampleVec2 p = vec2_at(L, 2), a = vec2_at(L, 3), h = vec2_at(L, 4);
    const float r = static_cast<float>(luaL_checknumber(L, 5));
    s->add_point(p, a, h, r);
    return 0;
}
// Scripts call this after their add_point calls, the same order that load follows.
int set_build(lua_State* L) {
    InterpolationSet* s = set_self(L);
    s->mesh.build(s->mesh.point_count);
    return 0;
}
int set_set_name(lua_State* L) {
    LuaBinding::read_name_arg(L, 2, &set_self(L)->name);
    return 0;
}
void set_members(LuaClassBuilder& b) {
    b.add_member("mesh", &InterpolationSet::mesh, nullptr, [](lua_State* L, const void* field) {
        return LuaBinding::push_object(L, &g_tri_mesh_class.descriptor, field);
    });
    b.add_bool_field_readonly("active", offsetof(InterpolationSet, active));
}
void construct_set(lua_State* L, LuaClassDescriptor*, void* o, uintptr_t, int first_arg) {
    // The name is checked before anything is built, so a bad argument leaves nothing to free.
    const NameArg name = LuaBinding::check_name_arg(L, first_arg);
    InterpolationSet::construct(static_cast<InterpolationSet*>(o), StringPool::instance().intern(name.c_str(), name.length()));
}
const LuaMethod kSetMethods[] = {{"set_active", set_set_active}, {"add_point", set_add_point},
                                 {"build", set_build},           {"set_name", set_set_name}};
const LuaProperty kSetProperties[] = {{"name", set_name_get, nullptr}, {"samples", set_samples_get, nullptr}};
LuaBoundClass* const kSetPrerequisites[] = {&g_interpolation_sample_class, &g_tri_mesh_class};
const LuaClassSpec kSetSpec{
    .name = "InterpolationSet",
    .bound = &g_interpolation_set_class,
    .storage = kLuaStorageObject,
    .alignment = 8,
    .size_of = lua_size_of<InterpolationSet>,
    .construct = construct_set,
    .ctor_arg_count = 1,
    .destruct = [](LuaClassDescriptor*, void* o) { InterpolationSet::destruct(static_cast<InterpolationSet*>(o)); },
    .methods = kSetMethods,
    .properties = kSetProperties,
    .members = set_members,
    .prerequisites = kSetPrerequisites};
LUA_REGISTER_CLASS(kSetSpec);

InterpolationSetList* list_self(lua_State* L) { return lua_self<InterpolationSetList>(L, g_interpolation_set_list_class); }
int list_load(lua_State* L) {
    InterpolationSetList* l = list_self(L);
    const auto* bytes = static_cast<const AssetBytes*>(LuaBinding::to_native(L, &g_asset_bytes_class.descriptor, 2, nullptr));
    l->load(bytes->data, bytes->size);
    return 0;
}
// set_at(i): the set at 1-based position i; nil outside 1 to count.
int list_set_at(lua_State* L) {
    InterpolationSetList* l = list_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The capacity test holds even if count is too large, so the index stays within the eight
    // places.
    if (i < 1 || i > l->count || i > InterpolationSetList::kCapacity) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_view(L, g_interpolation_set_class, &l->sets[i - 1]);
}
const LuaMethod kListMethods[] = {{"load", list_load}, {"set_at", list_set_at}};
LuaBoundClass* const kListPrerequisites[] = {&g_interpolation_set_class, &g_asset_bytes_class};
const LuaClassSpec kListSpec{
    .name = "InterpolationSetList",
    .bound = &g_interpolation_set_list_class,
    .storage = kLuaStorageObject,
    .alignment = 8,
    .size_of = lua_size_of<InterpolationSetList>,
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                    int) { InterpolationSetList::construct(static_cast<InterpolationSetList*>(o)); },
    .destruct = [](LuaClassDescriptor*, void* o) { InterpolationSetList::destruct(static_cast<InterpolationSetList*>(o)); },
    .methods = kListMethods,
    .prerequisites = kListPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kListSpec);

// sample_set(set, point, scale): a new TargetSample (role 6) filled by the set's blend.
int script_sample_set(lua_State* L) {
    const auto* s = static_cast<const InterpolationSet*>(LuaBinding::to_native(L, &g_interpolation_set_class.descriptor, 1, nullptr));
    const SampleVec2 p = vec2_at(L, 2), scale = vec2_at(L, 3);
    // The zeros matter because sample() adds onto what the result already holds. It never writes
    // the role, so the pushed value keeps kFreshRole.
    TargetSample result{{0, 0}, {0, 0}, 0.0f, kFreshRole};
    s->sample(p, scale, &result);
    return g_target_sample_class.descriptor.push(L, &g_target_sample_class.descriptor, &result);
}
const LuaMethod kSampleFunctions[] = {{"sample_set", script_sample_set}};
// No class is bound here; the spec only carries the functions of the module.
const LuaClassSpec kSampleModuleSpec{.name = "interpolation",
                                     .bound = nullptr,
                                     .module = "interpolation",
                                     .module_functions = kSampleFunctions};
LUA_REGISTER_CLASS(kSampleModuleSpec);

}  // namespace
