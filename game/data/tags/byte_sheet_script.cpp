// Script classes of the byte sheet: the ByteSheetCode enumeration, ByteRow39, ByteGrid and
// ByteSheet. Rows and grids are handed out by reference, so writes reach the sheet.
#include <cstring>

#include "game/data/tags/byte_sheet.h"
#include "game/data/tags/data_script.h"

LuaBoundClass g_byte_sheet_code_enum;
LuaBoundClass g_byte_row39_class;
LuaBoundClass g_byte_grid_class;
LuaBoundClass g_byte_sheet_class;

namespace {

ByteRow39* row_self(lua_State* L) { return lua_self<ByteRow39>(L, g_byte_row39_class); }
ByteGrid* grid_self(lua_State* L) { return lua_self<ByteGrid>(L, g_byte_grid_class); }

int row_count(lua_State* L) {
    row_self(L);
    lua_pushinteger(L, 39);
    return 1;
}
int row_items(lua_State* L) {
    const ByteRow39* r = row_self(L);
    lua_createtable(L, 39, 0);
    for (int i = 0; i < 39; ++i) {
        lua_pushinteger(L, r->bytes[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int row_get(lua_State* L) {
    const ByteRow39* r = row_self(L);
    lua_pushinteger(L, r->bytes[check_data_position(L, 2, 39)]);
    return 1;
}
int row_next(lua_State* L) {
    const ByteRow39* r = row_self(L);
    const int64_t i = iteration_index(L, 2);
    if (i < 0 || i >= 39) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    lua_pushinteger(L, r->bytes[i]);
    return 2;
}
int row_iterate(lua_State* L) {
    row_self(L);
    return push_iteration(L, row_next);
}
int row_set(lua_State* L) {
    ByteRow39* r = row_self(L);
    const int32_t c = check_data_position(L, 2, 39);
    const char value = static_cast<char>(static_cast<uint8_t>(luaL_checkinteger(L, 3) & 0xFF));
    buffer_put_char(r->bytes, c, &value);
    return 0;
}

int grid_count(lua_State* L) {
    grid_self(L);
    lua_pushinteger(L, 8);
    return 1;
}
int grid_items(lua_State* L) {
    ByteGrid* g = grid_self(L);
    lua_createtable(L, 8, 0);
    for (int i = 0; i < 8; ++i) {
        LuaBinding::push_object(L, &g_byte_row39_class.descriptor, &g->rows[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int grid_get(lua_State* L) {
    ByteGrid* g = grid_self(L);
    return LuaBinding::push_object(L, &g_byte_row39_class.descriptor, &g->rows[check_data_position(L, 2, 8)]);
}
int grid_next(lua_State* L) {
    ByteGrid* g = grid_self(L);
    const int64_t i = iteration_index(L, 2);
    if (i < 0 || i >= 8) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    LuaBinding::push_object(L, &g_byte_row39_class.descriptor, &g->rows[i]);
    return 2;
}
int grid_iterate(lua_State* L) {
    grid_self(L);
    return push_iteration(L, grid_next);
}
int grid_set(lua_State* L) {
    ByteGrid* g = grid_self(L);
    const int32_t r = check_data_position(L, 2, 8);
    const auto* source =
        static_cast<const ByteRow39*>(LuaBinding::to_native(L, &g_byte_row39_class.descriptor, 3, nullptr));
    g->copy_row(r, *source);
    return 0;
}

// Grid members: pushed by reference, written by copying a grid's bytes in.
int push_grid_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_byte_grid_class.descriptor, field);
}
int set_grid_member(lua_State* L, int arg, void* field) {
    const void* source = LuaBinding::to_native(L, &g_byte_grid_class.descriptor, arg, nullptr);
    if (source != field) std::memmove(field, source, sizeof(ByteGrid));
    return 0;
}
void sheet_members(LuaClassBuilder& b) {
    b.add_member("grid_1", offsetof(ByteSheet, grid_1), set_grid_member, push_grid_member)
        .add_member("grid_2", offsetof(ByteSheet, grid_2), set_grid_member, push_grid_member)
        .add_member("grid_3", offsetof(ByteSheet, grid_3), set_grid_member, push_grid_member);
}
int sheet_load(lua_State* L) {
    lua_self<ByteSheet>(L, g_byte_sheet_class)->load(check_device_map(L, 2));
    return 0;
}

void construct_zero_row(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ByteRow39));
}
void construct_zero_grid(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ByteGrid));
}
// A new sheet is zero (the sheet's own construction leaves its bytes as the instance gives them;
// instances are handed out cleared).
void construct_sheet(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ByteSheet));
}
template <typename T>
int32_t size_of() {
    return sizeof(T);
}

const LuaEnumValue kCodes[] = {{"Blank", 0}, {"Low", 1},  {"Medium", 2}, {"High", 3},
                               {"Peak", 4},  {"Edge", 5}, {"Marked", 6}, {"Blocked", 7}};
const LuaClassSpec kCodeSpec{.name = "ByteSheetCode", .bound = &g_byte_sheet_code_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .to_native = value1_to_native, .trivial = true, .enum_values = kCodes,
                             .enum_default = &kCodes[0]};

const LuaMethod kRowMethods[] = {
    {"get", row_get}, {"at", row_get}, {"iterate", row_iterate}, {"set", row_set}};
const LuaProperty kRowProperties[] = {{"count", row_count, nullptr}, {"items", row_items, nullptr}};
const LuaClassSpec kRowSpec{.name = "ByteRow39", .bound = &g_byte_row39_class, .alignment = 1,
                            .size_of = size_of<ByteRow39>, .construct = construct_zero_row, .trivial = true,
                            .shared = true, .methods = kRowMethods, .properties = kRowProperties};
const LuaMethod kGridMethods[] = {
    {"get", grid_get}, {"at", grid_get}, {"iterate", grid_iterate}, {"set", grid_set}};
const LuaProperty kGridProperties[] = {{"count", grid_count, nullptr}, {"items", grid_items, nullptr}};
LuaBoundClass* const kGridFirst[] = {&g_byte_row39_class};
const LuaClassSpec kGridSpec{.name = "ByteGrid", .bound = &g_byte_grid_class, .alignment = 1,
                             .size_of = size_of<ByteGrid>, .construct = construct_zero_grid, .trivial = true,
                             .shared = true, .methods = kGridMethods, .properties = kGridProperties,
                             .prerequisites = kGridFirst};
const LuaMethod kSheetMethods[] = {{"load", sheet_load}};
LuaBoundClass* const kSheetFirst[] = {&g_byte_sheet_code_enum, &g_byte_grid_class};
const LuaClassSpec kSheetSpec{.name = "ByteSheet", .bound = &g_byte_sheet_class, .alignment = 1,
                              .size_of = size_of<ByteSheet>, .construct = construct_sheet, .trivial = true,
                              .methods = kSheetMethods, .members = sheet_members, .prerequisites = kSheetFirst};

LUA_REGISTER_CLASS(kCodeSpec);
LUA_REGISTER_CLASS(kRowSpec);
LUA_REGISTER_CLASS(kGridSpec);
LUA_REGISTER_CLASS(kSheetSpec);

}  // namespace
