#include "ui/controls/vec2_array.h"

#include <cstddef>
#include <cstring>
#include <new>

LuaBoundClass g_vec2_array_class;
LuaBoundClass g_vec2_array_pair_class;

Vec2Array::Vec2Array(const Vec2Array& other) {
    init(other.grow_step);
    assign(other);
}

Vec2Array& Vec2Array::operator=(const Vec2Array& other) {
    if (this != &other) assign(other);
    return *this;
}

bool Vec2Array::insert(Float2ValueA v, int32_t i) {
    void* slot = insert_at(i);
    if (!slot) return false;
    std::memcpy(slot, &v, sizeof v);
    return true;
}

bool Vec2Array::assign(const Vec2Array& other) {
    if (this == &other) return true;
    if (other.count > capacity && !reserve(other.count)) return false;
    if (other.count > 0) std::memcpy(data, other.data, static_cast<size_t>(other.count) * 8);
    count = other.count;
    return true;
}

namespace {

Vec2Array* self(lua_State* L) { return lua_self<Vec2Array>(L, g_vec2_array_class); }

Float2ValueA vector_arg(lua_State* L, int arg) {
    Float2ValueA v{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, arg, &v);
    return v;
}
int push_vector(lua_State* L, const Float2ValueA& v) {
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
// A 1-based position from 1 to last, as a 0-based index; a script error otherwise.
int32_t position_arg(lua_State* L, int arg, int32_t last) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    if (i < 1 || i > last)
        luaL_error(L, "Vec2Array index %d outside 1..%d", static_cast<int>(i), static_cast<int>(last));
    return static_cast<int32_t>(i - 1);
}

int array_count(lua_State* L) {
    lua_pushinteger(L, self(L)->count);
    return 1;
}
int array_to_table(lua_State* L) {
    const Vec2Array* a = self(L);
    lua_createtable(L, a->count, 0);
    for (int32_t i = 0; i < a->count; ++i) {
        push_vector(L, a->item(i));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int array_get(lua_State* L) {
    const Vec2Array* a = self(L);
    return push_vector(L, a->item(position_arg(L, 2, a->count)));
}
int array_next(lua_State* L) {
    const Vec2Array* a = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= a->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_vector(L, a->item(static_cast<int32_t>(i)));
    return 2;
}
int array_iterate(lua_State* L) {
    self(L);
    return lua_index_iteration(L, array_next);
}
int array_append(lua_State* L) {
    Vec2Array* a = self(L);
    lua_pushboolean(L, a->append(vector_arg(L, 2)));
    return 1;
}
int array_set(lua_State* L) {
    Vec2Array* a = self(L);
    const int32_t i = position_arg(L, 2, a->count);
    a->item(i) = vector_arg(L, 3);
    return 0;
}
int array_insert(lua_State* L) {
    Vec2Array* a = self(L);
    const Float2ValueA v = vector_arg(L, 2);
    const int32_t i = position_arg(L, 3, a->count + 1);
    if (!a->insert(v, i)) luaL_error(L, "Vec2Array cannot grow");
    return 0;
}
int array_clear(lua_State* L) {
    self(L)->count = 0;
    return 0;
}

// Conversion copies the elements into `out` when a field is the target.
void* array_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    auto* p = static_cast<Vec2Array*>(LuaBinding::to_native(L, d, arg, nullptr));
    if (out && p && out != p && !static_cast<Vec2Array*>(out)->assign(*p)) luaL_error(L, "Vec2Array cannot grow");
    return p;
}
// Pushes a new script array holding a copy of the elements.
int array_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    void* memory = LuaBinding::new_instance(L, d, sizeof(Vec2Array), 0);
    new (memory) Vec2Array(*static_cast<const Vec2Array*>(object));
    return 1;
}

const LuaMethod kArrayMethods[] = {{"get", array_get},       {"iterate", array_iterate}, {"at", array_get},
                                   {"append", array_append}, {"set", array_set},         {"insert", array_insert},
                                   {"clear", array_clear}};
const LuaProperty kArrayProperties[] = {{"count", array_count, nullptr}, {"to_table", array_to_table, nullptr}};
const LuaClassSpec kVec2ArraySpec{.name = "Vec2Array",
                                  .bound = &g_vec2_array_class,
                                  .alignment = 8,
                                  .size_of = lua_size_of<Vec2Array>,
                                  .to_native = array_to_native,
                                  .push = array_push,
                                  .construct = lua_construct_default<Vec2Array>,
                                  .destruct = lua_destruct<Vec2Array>,
                                  .shared = true,
                                  .methods = kArrayMethods,
                                  .properties = kArrayProperties};
LUA_REGISTER_CLASS(kVec2ArraySpec);

void pair_members(LuaClassBuilder& b) {
    add_value_field_d(b, offsetof(Vec2ArrayPair, first), "first");
    add_value_field_d(b, offsetof(Vec2ArrayPair, second), "second");
}
LuaBoundClass* const kPairFirst[] = {&g_vec2_array_class};
const LuaClassSpec kVec2ArrayPairSpec{.name = "Vec2ArrayPair",
                                      .bound = &g_vec2_array_pair_class,
                                      .alignment = 8,
                                      .size_of = lua_size_of<Vec2ArrayPair>,
                                      .construct = lua_construct_default<Vec2ArrayPair>,
                                      .destruct = lua_destruct<Vec2ArrayPair>,
                                      .members = pair_members,
                                      .prerequisites = kPairFirst};
LUA_REGISTER_CLASS(kVec2ArrayPairSpec);

}  // namespace

LuaClassBuilder& add_value_field_d(LuaClassBuilder& builder, int32_t offset, const char* name) {
    return builder.add_value_field<g_vec2_array_class>(name, offset);
}
