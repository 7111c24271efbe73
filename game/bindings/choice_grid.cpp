// The choice grid component, the entry schemas and the small value classes.
#include "game/bindings/choice_grid.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/records/schema_members.h"
#include "records/layouts/counted_arrays.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

void ChoiceGrid::copy_choice_grids(const ChoiceTable& a, const ChoiceTable& b) {
    // The tables checked their grids against their blobs when they were made.
    count_a = std::clamp(a.grid_count(), 0, kChoiceGridEntries);
    if (count_a) std::memcpy(grid_a, a.bytes() + a.grid_offset(), static_cast<size_t>(count_a) * kChoiceEntryBytes);
    count_b = std::clamp(b.grid_count(), 0, kChoiceGridEntries);
    if (count_b) std::memcpy(grid_b, b.bytes() + b.grid_offset(), static_cast<size_t>(count_b) * kChoiceEntryBytes);
}

void ChoiceGrid::copy_value_grid(const ChoiceValueTable& t) {
    const int32_t n = std::clamp(t.grid_count(), 0, kChoiceValueGridEntries);
    if (n) std::memcpy(values, t.bytes() + t.grid_offset(), static_cast<size_t>(n) * kChoiceRowBytes);
}

void ChoiceGrid::copy_named_rows(const NamedRowTable& t) {
    for (int32_t i = 0; i < kChoiceNamedRows; ++i) {
        const float* row = t.row(t.index_of(kChoiceRowNames[i], std::strlen(kChoiceRowNames[i])));
        if (row) std::memcpy(rows[i], row, kChoiceRowBytes);
        else std::memset(rows[i], 0, kChoiceRowBytes);
    }
}

// ---------------------------------------------------------------------------------------------
// Schemas

namespace entry28_schema {
namespace {
constexpr const char* kFirst = "first";
constexpr const char* kValues[5] = {"value_1", "value_2", "value_3", "value_4", "value_5"};
constexpr const char* kFlag = "flag";
}  // namespace

void declare(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kFirst, 1);
    for (const char* v : kValues) RecordField::add_float(*ctx.layout, *ctx.db, v, 1);
    RecordField::add_bool(*ctx.layout, *ctx.db, kFlag, 1);
}

void write(SchemaContext& ctx) {
    const auto* e = static_cast<const Entry28*>(ctx.object);
    write_u32_member(ctx, kFirst, static_cast<uint32_t>(e->first));
    for (int i = 0; i < 5; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &e->values[i], 4);
        write_u32_member(ctx, kValues[i], bits);
    }
    write_byte_member(ctx, kFlag, e->flag);
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* e = static_cast<Entry28*>(ctx.object);
    if (const RecordField* f = ctx.layout->find_field(kFirst))
        read_int_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, &e->first, 1, ctx.native());
    for (int i = 0; i < 5; ++i) read_float_member(ctx, kValues[i], &e->values[i], nullptr);
    read_bool_member(ctx, kFlag, &e->flag, -1);
}
}  // namespace entry28_schema

namespace entry28_list_schema {
void declare(SchemaContext& ctx) {
    CountedArray::declare_records(ctx, kItems, entry28_schema::kLayout, entry28_schema::declare,
                                  Entry28List50::kCapacity);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kTail, 1);
}

void write(SchemaContext& ctx) {
    auto* list = static_cast<Entry28List50*>(ctx.object);
    CountedArray::write_records(ctx, kItems, entry28_schema::kLayout, entry28_schema::write, list->items,
                                sizeof(Entry28), Entry28List50::kCapacity);
    write_u32_member(ctx, kTail, static_cast<uint32_t>(list->tail));
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* list = static_cast<Entry28List50*>(ctx.object);
    const uint16_t count = CountedArray::read_count(ctx, kItems);
    CountedArray::read_records(ctx, kItems, entry28_schema::kLayout, entry28_schema::read, list->items, sizeof(Entry28),
                               count, Entry28List50::kCapacity);
    if (const RecordField* f = ctx.layout->find_field(kTail))
        read_int_elements_by_width(record_field_width(*ctx.db, *f), *f, *ctx.blob, ctx.base, &list->tail, 1,
                                   ctx.native());
}
}  // namespace entry28_list_schema

const SchemaRecordType kEntry28ListRecord{entry28_list_schema::kLayout, entry28_list_schema::declare,
                                          entry28_list_schema::write, entry28_list_schema::read};

// ---------------------------------------------------------------------------------------------
// Script classes

LuaBoundClass g_choice_grid_class;
LuaBoundClass g_float9_class;
LuaBoundClass g_point_value_class;

namespace {

ChoiceGrid* grid_self(lua_State* L) { return lua_self<ChoiceGrid>(L, g_choice_grid_class); }
int grid_copy_choice_grids(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    const auto* a = static_cast<const ChoiceTable*>(LuaBinding::to_native(L, &g_choice_table_class.descriptor, 2, nullptr));
    const auto* b = static_cast<const ChoiceTable*>(LuaBinding::to_native(L, &g_choice_table_class.descriptor, 3, nullptr));
    g->copy_choice_grids(*a, *b);
    return 0;
}
int grid_copy_value_grid(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    g->copy_value_grid(
        *static_cast<const ChoiceValueTable*>(LuaBinding::to_native(L, &g_choice_value_table_class.descriptor, 2, nullptr)));
    return 0;
}
int grid_copy_named_rows(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    g->copy_named_rows(
        *static_cast<const NamedRowTable*>(LuaBinding::to_native(L, &g_named_row_table_class.descriptor, 2, nullptr)));
    return 0;
}
// record(grid 1 or 2, entry, column) -> ChoiceRecord (1-based entry and column), nil outside.
int grid_record(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    const lua_Integer which = luaL_checkinteger(L, 2), e = luaL_checkinteger(L, 3), c = luaL_checkinteger(L, 4);
    const int32_t count = std::clamp(which == 1 ? g->count_a : g->count_b, 0, kChoiceGridEntries);
    if ((which != 1 && which != 2) || e < 1 || e > count || c < 1 || c > kChoiceColumns) {
        lua_pushnil(L);
        return 1;
    }
    const ChoiceRecord& r = (which == 1 ? g->grid_a : g->grid_b)[e - 1][c - 1];
    return g_choice_record_class.descriptor.push(L, &g_choice_record_class.descriptor, &r);
}
// value(entry, column) and row_value(row, column): 1-based, nil outside.
int grid_value(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    const lua_Integer e = luaL_checkinteger(L, 2), c = luaL_checkinteger(L, 3);
    if (e < 1 || e > kChoiceValueGridEntries || c < 1 || c > kChoiceColumns) lua_pushnil(L);
    else lua_pushnumber(L, g->values[e - 1][c - 1]);
    return 1;
}
int grid_row_value(lua_State* L) {
    ChoiceGrid* g = grid_self(L);
    const lua_Integer r = luaL_checkinteger(L, 2), c = luaL_checkinteger(L, 3);
    if (r < 1 || r > kChoiceNamedRows || c < 1 || c > kChoiceColumns) lua_pushnil(L);
    else lua_pushnumber(L, g->rows[r - 1][c - 1]);
    return 1;
}
void grid_members(LuaClassBuilder& b) {
    b.field_readonly("count_a", &ChoiceGrid::count_a)
        .field_readonly("count_b", &ChoiceGrid::count_b);
}
// The grids are filled by the copies; only the counts start at 0, so nothing unwritten is read.
void construct_grid(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* g = static_cast<ChoiceGrid*>(object);
    g->count_a = g->count_b = 0;
}
constexpr LuaMethod kGridMethods[] = {{"copy_choice_grids", grid_copy_choice_grids},
                                      {"copy_value_grid", grid_copy_value_grid},
                                      {"copy_named_rows", grid_copy_named_rows},
                                      {"record", grid_record},
                                      {"value", grid_value},
                                      {"row_value", grid_row_value}};
LuaBoundClass* const kGridPrerequisites[] = {&g_choice_table_class, &g_choice_value_table_class,
                                             &g_named_row_table_class, &g_choice_record_class};
const LuaClassSpec kGridSpec{.name = "ChoiceGrid",
                             .bound = &g_choice_grid_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .size_of = lua_size_of<ChoiceGrid>,
                             .construct = construct_grid,
                             .methods = kGridMethods,
                             .members = grid_members,
                             .prerequisites = kGridPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kGridSpec);

void zero_float9(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(Float9)); }
void float9_members(LuaClassBuilder& b) {
    static const char* const kNames[9] = {"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9"};
    for (int i = 0; i < 9; ++i) b.add_float_field(kNames[i], 4 * i);
}
const LuaClassSpec kFloat9Spec = lua_value_class<Float9>(
    {.name = "Float9", .bound = &g_float9_class, .alignment = 4, .construct = zero_float9, .members = float9_members});
LUA_REGISTER_CLASS(kFloat9Spec);

void zero_point(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { std::memset(object, 0, sizeof(PointValue)); }
void point_members(LuaClassBuilder& b) { b.add_value_field<g_float4_value_class>("point", 0); }
LuaBoundClass* const kPointPrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kPointSpec = lua_value_class<PointValue>(
    {.name = "PointValue", .bound = &g_point_value_class, .alignment = 16, .construct = zero_point,
     .members = point_members, .prerequisites = kPointPrerequisites});
LUA_REGISTER_CLASS(kPointSpec);

}  // namespace
