// The packed table view and its script class.
#include "game/bindings/packed_table_view.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"

bool packed_vector(const PackedTableRef& ref, float out[4], int n) {
    for (int k = 0; k < 4; ++k) out[k] = 0.0f;
    if (!ref.base || (ref.value & 7u) != 4u) return false;
    const uint32_t r = ref.value >> 3;
    if (r >= ref.base[1] || reinterpret_cast<const char*>(ref.base) + r >= reinterpret_cast<const char*>(ref.dictionary))
        return false;
    const uint32_t* node = ref.base + ref.base[kPackedHeaderWords + r] / 4;
    const uint32_t kind = node[0] & 3u;
    if (kind == 0) return false;
    const int count = kind == 2 ? 4 : kind == 3 ? 2 : static_cast<int>(node[1] & 3u) + 2;
    for (int k = 0; k < n && k < count; ++k) {
        const uint32_t w = node[k] & ~3u;
        std::memcpy(&out[k], &w, 4);
    }
    return true;
}

float packed_height_at(const PackedTableRef& node, const float v[3], float a) {
    float q[4], p[4];
    packed_vector(PackedTable::find_child(node, kViewRotationKey), q, 4);
    packed_vector(PackedTable::find_child(node, kViewPositionKey), p, 3);
    float r[3];
    QuatTransform::rotate(r, q, v);
    return r[1] + a * p[1];
}

LuaBoundClass g_packed_table_view_class;
LuaBoundClass g_packed_view_mode_enum;

namespace {

PackedTableView* view_self(lua_State* L) { return lua_self<PackedTableView>(L, g_packed_table_view_class); }
const PackedTableRef& ref_arg(lua_State* L, int arg) {
    return *static_cast<const PackedTableRef*>(LuaBinding::to_native(L, &g_packed_table_ref_class.descriptor, arg, nullptr));
}

// child_value([name], index): child `index` of the root's child of that name (of the root itself
// without a name), as its script value.
int view_child_value(lua_State* L) {
    PackedTableView* v = view_self(L);
    const int32_t index = lua_check_int32(L, 3);
    PackedTableRef base = v->table;
    if (!lua_isnoneornil(L, 2)) base = PackedTable::find_child(v->table, luaL_checkstring(L, 2));
    PackedTable::convert_value(PackedTable::child_at(base, index), L);
    return 1;
}

// collect_between(out, a, b, c, _, _, A, B): out[key] = V for every point V of A.points whose
// heights under B.lower and B.upper enclose b, when b - (h1 - h0) > -c with h0 the height of
// A.origin under B.lower.
int view_collect_between(lua_State* L) {
    view_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const float a = static_cast<float>(luaL_checknumber(L, 3));
    const float b = static_cast<float>(luaL_checknumber(L, 4));
    const float c = static_cast<float>(luaL_checknumber(L, 5));
    luaL_checknumber(L, 6);
    luaL_checknumber(L, 7);
    const PackedTableRef table_a = ref_arg(L, 8);
    const PackedTableRef table_b = ref_arg(L, 9);
    float origin[4];
    packed_vector(PackedTable::find_child(table_a, kViewOriginKey), origin, 3);
    const PackedTableRef lower = PackedTable::find_child(table_b, kViewLowerKey);
    const PackedTableRef upper = PackedTable::find_child(table_b, kViewUpperKey);
    const PackedTableRef points = PackedTable::find_child(table_a, kViewPointsKey);
    const uint32_t* node = PackedTable::table_node(points);
    if (!node) return 0;
    const float h0 = packed_height_at(lower, origin, a);
    auto visit = [&](uint32_t key_word, uint32_t value_word, bool array_key, int32_t k) {
        float v[4];
        if (!packed_vector({points.base, value_word, points.dictionary}, v, 3)) return;
        const float h1 = packed_height_at(lower, v, a);
        const float h2 = packed_height_at(upper, v, a);
        if (!(h1 <= b && b <= h2)) return;
        if (!(b - (h1 - h0) > -c)) return;
        if (array_key) lua_pushinteger(L, k);
        else PackedTable::convert_value({points.base, key_word, points.dictionary}, L);
        const Float4ValueA value{v[0], v[1], v[2], 0.0f};
        g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &value);
        lua_settable(L, 2);
    };
    const uint32_t n = PackedTable::array_length(node);
    for (uint32_t k = 1; k <= n; ++k) visit(0, node[k], true, static_cast<int32_t>(k));
    const PackedPair* pairs = PackedTable::pairs(node);
    for (uint32_t i = 0; i < PackedTable::pair_count(node); ++i) visit(pairs[i].key, pairs[i].value, false, 0);
    return 0;
}

void construct_view(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* v = new (object) PackedTableView();
    v->table = ref_arg(L, first);
}
constexpr LuaMethod kViewMethods[] = {{"child_value", view_child_value}, {"collect_between", view_collect_between}};
const LuaEnumValue kViewModes[] = {{"mode_0", 0}, {"mode_1", 1}, {"mode_2", 2}, {"mode_3", 3}};
const LuaClassSpec kViewModeSpec{.name = "PackedViewMode", .bound = &g_packed_view_mode_enum,
                                 .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kViewModes,
                                 .enum_default = kViewModes};
LUA_REGISTER_CLASS(kViewModeSpec);
LuaBoundClass* const kViewPrerequisites[] = {&g_packed_table_ref_class, &g_float4_value_class, &g_packed_view_mode_enum};
const LuaClassSpec kViewSpec{.name = "PackedTableView",
                             .bound = &g_packed_table_view_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<PackedTableView>,
                             .construct = construct_view,
                             .ctor_arg_count = 1,
                             .destruct = lua_destruct<PackedTableView>,
                             .methods = kViewMethods,
                             .prerequisites = kViewPrerequisites};
LUA_REGISTER_CLASS(kViewSpec);

}  // namespace
