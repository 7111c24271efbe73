// Script classes of the byte sheet: the ByteSheetCode enumeration, ByteRow39, ByteGrid and
// ByteSheet. Rows and grids are handed out by reference, so writes reach the sheet.
#include <cstring>

#include "game/data/tags/byte_sheet.h"
#include "game/data/tags/data_script.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"

LuaBoundClass g_byte_sheet_code_enum;
LuaBoundClass g_byte_row39_class;
LuaBoundClass g_byte_grid_class;
LuaBoundClass g_byte_sheet_class;

namespace {

// The fixed-array function set over a row's 39 bytes and a grid's 8 rows (rows by reference).
struct ByteRowTraits {
    using View = ByteRow39;
    using Element = char;
    static constexpr const char* kName = "ByteRow39";
    static LuaBoundClass& bound() { return g_byte_row39_class; }
    static int32_t count(const View&) { return 39; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return check_data_position(L, arg, last); }
    static void push(lua_State* L, const View& r, int32_t i) { lua_pushinteger(L, r.bytes[i]); }
    static Element take(lua_State* L, int arg) {
        return static_cast<char>(static_cast<uint8_t>(luaL_checkinteger(L, arg) & 0xFF));
    }
    static void set(View& r, int32_t i, Element value) { buffer_put_char(r.bytes, i, &value); }
};
using ByteRowArray = ScriptRecordArray<ByteRowTraits>;

struct ByteGridTraits {
    using View = ByteGrid;
    using Element = const ByteRow39*;
    static constexpr const char* kName = "ByteGrid";
    static LuaBoundClass& bound() { return g_byte_grid_class; }
    static int32_t count(const View&) { return 8; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return check_data_position(L, arg, last); }
    static void push(lua_State* L, View& g, int32_t i) {
        LuaBinding::push_view(L, g_byte_row39_class, &g.rows[i]);
    }
    static Element take(lua_State* L, int arg) {
        return static_cast<const ByteRow39*>(LuaBinding::to_native(L, &g_byte_row39_class.descriptor, arg, nullptr));
    }
    static void set(View& g, int32_t i, Element source) { g.copy_row(i, *source); }
};
using ByteGridArray = ScriptRecordArray<ByteGridTraits>;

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
    b.add_member("grid_1", &ByteSheet::grid_1, set_grid_member, push_grid_member)
        .add_member("grid_2", &ByteSheet::grid_2, set_grid_member, push_grid_member)
        .add_member("grid_3", &ByteSheet::grid_3, set_grid_member, push_grid_member);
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

const LuaClassSpec kRowSpec{.name = "ByteRow39", .bound = &g_byte_row39_class, .alignment = 1,
                            .size_of = size_of<ByteRow39>, .construct = construct_zero_row, .trivial = true,
                            .shared = true, .methods = ByteRowArray::kFixedMethods, .properties = ByteRowArray::kProperties};
LuaBoundClass* const kGridFirst[] = {&g_byte_row39_class};
const LuaClassSpec kGridSpec{.name = "ByteGrid", .bound = &g_byte_grid_class, .alignment = 1,
                             .size_of = size_of<ByteGrid>, .construct = construct_zero_grid, .trivial = true,
                             .shared = true, .methods = ByteGridArray::kFixedMethods, .properties = ByteGridArray::kProperties,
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
