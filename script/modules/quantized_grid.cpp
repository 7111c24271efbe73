// Value quantiser, quantised grid and their script classes.
#include "script/modules/quantized_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/value_classes.h"
#include "script/modules/script_modules.h"

// Grid amounts from 0 to 100 in steps of 1/20; 0 quantises to bucket 0.
const ValueQuantizer g_grid_quantizer{0.0f, 100.0f, 0.05f, 0};
// The playing surface: 160 by 180 units centred on the origin, cells of 8 by 1.5 units.
const GridArea g_default_grid_area{-80.0f, -90.0f, 80.0f, 90.0f, 0.0f, 0.0f, 20.0f / 160.0f, 120.0f / 180.0f};

namespace {

// Unsigned 64-bit conversion of a float as the hardware sequence does it; NaN and negatives give 0.
uint64_t to_u64(float f) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also returns
    // 0.
    if (!(f > 0.0f)) return 0;
    constexpr float k2p63 = 9223372036854775808.0f;
    if (f >= 18446744073709551616.0f) return UINT64_MAX;
    // Values from 2^63 up do not fit a signed 64-bit integer, so 2^63 is taken off before the cast
    // and added back as an integer. The subtraction is exact, as floats this large are whole
    // numbers.
    if (f >= k2p63) return static_cast<uint64_t>(static_cast<int64_t>(f - k2p63)) + (uint64_t{1} << 63);
    return static_cast<uint64_t>(static_cast<int64_t>(f));
}

}  // namespace

// The number of steps in the range, truncated. For the grid quantiser 100 / 0.05 gives 2000, so
// buckets run from 0 to 2000 inclusive.
uint64_t ValueQuantizer::bucket_count() const { return to_u64((max - min) / step); }

// Clamps the value, then rounds to the nearest bucket. With the grid quantiser 0.13 gives (4000 *
// 0.13 / 100 + 1) * 0.5 = 3.1, hence bucket 3, which reads back as 0.15.
uint64_t ValueQuantizer::bucket_of(float value, const ValueQuantizer& q) {
    float v = value;
    // The negated test sends NaN to the minimum as well.
    if (!(v >= q.min)) v = q.min;
    else if (v > q.max) v = q.max;
    const uint64_t n = q.bucket_count();
    if (n == 0) return 0;  // a range below one step has only the bucket of min
    const float nf = static_cast<float>(n);
    const float t = ((nf * 2.0f * (v - q.min)) / (q.max - q.min) + 1.0f) * 0.5f;
    const uint64_t i = to_u64(t);
    // Rounding to nearest can pick a bucket below the value; with `round_up` the next one is
    // taken, so 0.12 becomes bucket 3 (0.15) instead of bucket 2 (0.10).
    if (q.round_up && value_of(i, q) < v) return i + 1;
    return i;
}

// Inverse of bucket_of up to rounding: bucket 3 of 2000 gives 3 / 2000 * 100 = 0.15. A bucket
// above the count reads as the maximum.
float ValueQuantizer::value_of(uint64_t bucket, const ValueQuantizer& q) {
    const uint64_t n = q.bucket_count();
    // Avoids dividing by zero when the range is shorter than one step.
    if (n == 0) return q.min;
    const float v = q.min + (static_cast<float>(bucket) / static_cast<float>(n)) * (q.max - q.min);
    return std::clamp(v, q.min, q.max);
}

// Sets up raw memory handed over by the script binding, so every field has to be given its value
// here.
void QuantizedGrid::construct() {
    std::memset(cells, 0, sizeof cells);
    area = g_default_grid_area;
    fill(0.0f);
}

// The amount is quantised once for all cells and clamped on the way: fill(250) stores bucket 2000,
// which reads as 100.
void QuantizedGrid::fill(float x) {
    const uint64_t b = ValueQuantizer::bucket_of(x, g_grid_quantizer);
    for (uint64_t& c : cells) c = b;
}

// Takes over the area as well as the cells. The self check is needed because memcpy must not be
// given overlapping memory.
void QuantizedGrid::copy(const QuantizedGrid& source) {
    if (&source != this) std::memcpy(this, &source, sizeof *this);
}

// Scales the offset from the area's minimum corner by cells per unit. In the default area (0, 0)
// is offset (80, 90), giving column 10 and row 60. Both outputs are written even when the result
// is false, and average_capped relies on that.
bool QuantizedGrid::cell_of(Vec2f p, int32_t* column, int32_t* row) const {
    const Vec2f scaled = vec2_mul({p.x - area.min_x, p.y - area.min_y}, {area.inv_cell_w, area.inv_cell_h});
    // Truncation toward zero; NaN and out-of-range values land outside.
    auto trunc32 = [](float f) -> int32_t {
        // Casting a float outside the int32 range is undefined, so such values and NaN become
        // INT32_MIN, which the check below rejects.
        if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
        return static_cast<int32_t>(f);
    };
    *column = trunc32(scaled.x);
    *row = trunc32(scaled.y);
    // As unsigned numbers, negative indices become huge, so one comparison checks both ends of the
    // range.
    return static_cast<uint32_t>(*column) <= kGridColumns - 1 && static_cast<uint32_t>(*row) <= kGridRows - 1;
}

bool QuantizedGrid::cell_value(Vec2f position, float* value) const {
    int32_t c = 0, r = 0;
    if (!cell_of(position, &c, &r)) {
        *value = 0.0f;
        // The output is 0 here, which a cell can also hold, so callers must use the return value
        // to tell the two apart.
        return false;
    }
    *value = ValueQuantizer::value_of(cells[c + kGridColumns * r], g_grid_quantizer);
    return true;
}

// Positions outside the grid change nothing and return false.
bool QuantizedGrid::accumulate(Vec2f position, float x) {
    int32_t c = 0, r = 0;
    if (!cell_of(position, &c, &r)) return false;
    // Rows are stored one after another: with 20 columns, column 3 of row 2 is at 3 + 20 * 2 = 43.
    uint64_t& cell = cells[c + kGridColumns * r];
    // Buckets cannot simply be added, so the amount is decoded, increased and quantised again. A
    // cell at 0.10 plus 0.03 becomes 0.13 and is stored as 0.15. Sums stop at 0 and 100, and the
    // rounding of one call carries into the next.
    cell = ValueQuantizer::bucket_of(ValueQuantizer::value_of(cell, g_grid_quantizer) + x, g_grid_quantizer);
    return true;
}

// Both edges are inclusive, unlike the cells: x = 80 lies in the default area but scales to column
// 20, one past the last column.
bool QuantizedGrid::contains(Vec2f p) const {
    return area.min_x <= p.x && p.x <= area.max_x && area.min_y <= p.y && p.y <= area.max_y;
}

// Averages the rectangle of cells spanned by two corners, limiting each cell to `cap` before
// summing. Cells of 2 and 50 with a cap of 10 give (2 + 10) / 2 = 6.
float QuantizedGrid::average_capped(Vec2f a, Vec2f b, float cap) const {
    int32_t ca = 0, ra = 0, cb = 0, rb = 0;
    cell_of(a, &ca, &ra);
    cell_of(b, &cb, &rb);
    // The return values of cell_of are ignored because corners outside the grid are pulled to its
    // border cells here.
    ca = std::clamp(ca, 0, kGridColumns - 1);
    cb = std::clamp(cb, 0, kGridColumns - 1);
    ra = std::clamp(ra, 0, kGridRows - 1);
    rb = std::clamp(rb, 0, kGridRows - 1);
    // Sorting the indices lets the corners come in any order.
    const int32_t c0 = std::min(ca, cb), c1 = std::max(ca, cb), r0 = std::min(ra, rb), r1 = std::max(ra, rb);
    float sum = 0.0f;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            sum += std::min(ValueQuantizer::value_of(cells[c + kGridColumns * r], g_grid_quantizer), cap);
    // The ranges include both ends, so at least one cell is counted and the divisor cannot be 0.
    return sum / static_cast<float>((r1 - r0 + 1) * (c1 - c0 + 1));
}

// ---- script classes ---------------------------------------------------------------------------

LuaBoundClass g_quantized_grid_class;
LuaBoundClass g_quantized_grid_pair_class;

namespace {

QuantizedGrid* grid_arg(lua_State* L, int arg) {
    return static_cast<QuantizedGrid*>(LuaBinding::to_native(L, &g_quantized_grid_class.descriptor, arg, nullptr));
}
// Returns the coordinates by value, so nothing keeps pointing into the Lua-owned object.
Vec2f position_arg(lua_State* L, int arg) {
    const auto* v = static_cast<const Float2ValueA*>(
        LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}
float float_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

int copy_from_fn(lua_State* L) {
    QuantizedGrid* g = grid_arg(L, 1);
    g->copy(*grid_arg(L, 2));
    return 0;
}
int accumulate_fn(lua_State* L) {
    QuantizedGrid* g = grid_arg(L, 1);
    const Vec2f p = position_arg(L, 2);
    lua_pushboolean(L, g->accumulate(p, float_arg(L, 3)));
    return 1;
}
int fill_fn(lua_State* L) {
    grid_arg(L, 1)->fill(float_arg(L, 2));
    return 0;
}
// Accepts any bound object and does nothing further with it.
int bind_fn(lua_State* L) {
    grid_arg(L, 1);
    // luaL_argerror raises a Lua error and does not return.
    if (!LuaBinding::descriptor_of(L, 2)) luaL_argerror(L, 2, "bound object expected");
    return 0;
}
int contains_fn(lua_State* L) {
    QuantizedGrid* g = grid_arg(L, 1);
    lua_pushboolean(L, g->contains(position_arg(L, 2)));
    return 1;
}
// Scripts get nil outside the grid, which keeps it distinct from a cell holding 0.
int value_at_fn(lua_State* L) {
    QuantizedGrid* g = grid_arg(L, 1);
    float v = 0.0f;
    if (g->cell_value(position_arg(L, 2), &v)) lua_pushnumber(L, v);
    else lua_pushnil(L);
    return 1;
}
int average_fn(lua_State* L) {
    QuantizedGrid* g = grid_arg(L, 1);
    const Vec2f a = position_arg(L, 2), b = position_arg(L, 3);
    lua_pushnumber(L, g->average_capped(a, b, float_arg(L, 4)));
    return 1;
}

// The binding supplies the storage, so construct() does the work of a constructor.
void grid_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<QuantizedGrid*>(object)->construct();
}
void pair_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<QuantizedGridPair*>(object)->construct();
}

// Pair members are read and written as whole grids: a read gives a copy.
int set_grid_member(lua_State* L, int arg, void* field) {
    static_cast<QuantizedGrid*>(field)->copy(*grid_arg(L, arg));
    return 0;
}
int push_grid_member(lua_State* L, const void* field) {
    // The memcpy below fills the whole new instance. Since scripts hold a copy,
    // pair.active:fill(1) leaves the pair unchanged; the grid must be assigned back to take
    // effect.
    void* p = LuaBinding::new_instance(L, &g_quantized_grid_class.descriptor, sizeof(QuantizedGrid), 0);
    std::memcpy(p, field, sizeof(QuantizedGrid));
    return 1;
}
void pair_members(LuaClassBuilder& b) {
    b.add_member("active", &QuantizedGridPair::active, set_grid_member, push_grid_member)
        .add_member("pending", &QuantizedGridPair::pending, set_grid_member, push_grid_member);
}
int commit_fn(lua_State* L) {
    lua_self<QuantizedGridPair>(L, g_quantized_grid_pair_class)->commit();
    return 0;
}

const LuaMethod kGridMethods[] = {{"copy_from", copy_from_fn}, {"accumulate", accumulate_fn},
                                  {"fill", fill_fn},           {"bind", bind_fn},
                                  {"contains", contains_fn},   {"value_at", value_at_fn},
                                  {"average", average_fn}};
const LuaMethod kPairMethods[] = {{"commit", commit_fn}};
// Methods that take positions need the float2 class descriptor.
LuaBoundClass* const kGridPrerequisites[] = {&g_float2_value_class};
// Reading or writing a pair member goes through the QuantizedGrid class.
LuaBoundClass* const kPairPrerequisites[] = {&g_quantized_grid_class};

// A grid holds only plain numbers and owns nothing, so an empty destructor is enough.
const LuaClassSpec kGridSpec{.name = "QuantizedGrid",
                             .bound = &g_quantized_grid_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<QuantizedGrid>,
                             .construct = grid_construct,
                             .destruct = empty_destruct,
                             .trivial = true,
                             .methods = kGridMethods,
                             .prerequisites = kGridPrerequisites};
const LuaClassSpec kPairSpec{.name = "QuantizedGridPair",
                             .bound = &g_quantized_grid_pair_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<QuantizedGridPair>,
                             .construct = pair_construct,
                             .destruct = empty_destruct,
                             .trivial = true,
                             .methods = kPairMethods,
                             .members = pair_members,
                             .prerequisites = kPairPrerequisites};

LUA_REGISTER_CLASS(kGridSpec);
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
