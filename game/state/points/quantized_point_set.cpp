/*
 * Stores points as 64-bit integer codes and moves them between script tables, a serializer and a
 * grid. Points enter through append, which from_table calls for each vector, or through a
 * serializer read; both grow the list with the zeroing 24-byte helpers. accumulate_into_grid
 * decodes them and adds them to the part found by name hash, so that part must already be in the
 * context. Encoding, decoding and serialization share two quantizers, so changing a range or step
 * changes what existing codes mean.
 */
#include "game/state/points/quantized_point_set.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "game/state/visitor.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

void* dyn_array24_append_zeroed(DynArray24& array) {
    void* slot = array.insert_at(array.count);
    if (slot) std::memset(slot, 0, 24);
    return slot;
}

bool dyn_array24_resize(DynArray24& array, int32_t n) {
    if (n < 0) n = 0;
    if (n > array.capacity && !array.reserve(n)) return false;
    // With count 3 and n 5 this adds two zeroed elements; with n 2 it is skipped and only the
    // count drops, the capacity staying as it is.
    while (array.count < n)
        if (!dyn_array24_append_zeroed(array)) return false;
    array.count = n;
    return true;
}

GridPart* GridPartContext::find(int32_t name_hash) {
    for (int32_t i = 0; i < count; ++i)
        if (parts[i].name_hash == name_hash) return &parts[i];
    return nullptr;
}

GridPart* GridPartContext::add(const char* name) {
    const int32_t hash = StringPool::string_hash(name, std::strlen(name));
    // Looked up before the capacity test, so a known name succeeds even in a full context and
    // keeps its grid contents and disable byte.
    if (GridPart* p = find(hash)) return p;
    if (count >= kCapacity) return nullptr;
    GridPart& p = parts[count++];
    p.name_hash = hash;
    p.disabled = 0;
    p.grid.construct();
    return &p;
}

namespace {

// Positions over the playing area (the grid's area) in steps of 0.25; values from 0 to 1 in 1/64.
const Quantizer2D kPositionQuantizer{{-80.0f, 80.0f, 0.25f, 0}, {-90.0f, 90.0f, 0.25f, 0}};
const ValueQuantizer kValueQuantizer{0.0f, 1.0f, 1.0f / 64.0f, 0};

int32_t g_setting = 0;

int32_t point_grid_hash() {
    static const int32_t hash = StringPool::string_hash(kPointGridPartName, std::strlen(kPointGridPartName));
    return hash;
}

}  // namespace

const Quantizer2D& QuantizedPointSet::position_quantizer() { return kPositionQuantizer; }
const ValueQuantizer& QuantizedPointSet::value_quantizer() { return kValueQuantizer; }

int32_t point_set_setting() { return g_setting; }
void set_point_set_setting(int32_t value) { g_setting = value; }

void* QuantizedPointSet::operator new(size_t size) {
    void* memory = engine_heap().allocate(size, alignof(QuantizedPointSet));
    if (!memory) throw std::bad_alloc();
    return memory;
}
void QuantizedPointSet::operator delete(void* memory) { engine_heap().free(memory); }

QuantizedPointSet::~QuantizedPointSet() {
    points.count = 0;
    points.release();
}

bool QuantizedPointSet::serialize(Visitor* visitor) {
    uint64_t n = static_cast<uint64_t>(points.count);
    visit_u64_ranged(visitor, &n, uint64_t{1} << 31);
    if (!visitor->writing()) {
        // The limit is tested on the 64-bit count, before the narrowing cast and before memory is
        // reserved.
        if (n > kMaxReadPoints || !dyn_array24_resize(points, static_cast<int32_t>(n))) {
            points.count = 0;
            return false;
        }
    }
    for (int32_t i = 0; i < points.count; ++i) {
        QuantizedPoint& p = points.as<QuantizedPoint>(i);
        kPositionQuantizer.visit(visitor, p.position);
        visit_quantized_u64(visitor, &p.value, kValueQuantizer);
    }
    return true;
}

void QuantizedPointSet::append(float x, float y, float z) {
    auto* p = static_cast<QuantizedPoint*>(dyn_array24_append_zeroed(points));
    // A point that finds no room is dropped without a report to the caller.
    if (!p) return;
    kPositionQuantizer.encode(Vec2f{x, y}, p->position);
    p->value = ValueQuantizer::bucket_of(std::clamp(z, 0.0f, 1.0f), kValueQuantizer);
}

void QuantizedPointSet::from_table(lua_State* L, int index) {
    // Made absolute because the walk pushes values, which would shift a relative index: with five
    // values on the stack, -1 becomes 5. Pseudo-indices stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    // The table is read whole (walked once) before a point is added: a value that is not a
    // vector, however many walks a pairs metamethod would answer, leaves the set as it was.
    std::vector<Float4ValueA> read;
    lua_for_each_pair(L, index, [&](int, int value) {
        Float4ValueA v;
        g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, value, &v);
        read.push_back(v);
    });
    for (const Float4ValueA& v : read) append(v.x, v.y, v.z);
}

bool QuantizedPointSet::grid_enabled(const GridPartContext& context) {
    // The cast only reaches the non-const find, which changes nothing.
    GridPart* part = const_cast<GridPartContext&>(context).find(point_grid_hash());
    return part && part->disabled == 0;
}

// The disable byte is not consulted here, so a disabled part still receives points; grid_enabled
// is the separate test for it.
bool QuantizedPointSet::accumulate_into_grid(GridPartContext& context) const {
    GridPart* part = context.find(point_grid_hash());
    if (!part) return false;
    for (int32_t i = 0; i < points.count; ++i) {
        const QuantizedPoint& p = at(i);
        part->grid.accumulate(kPositionQuantizer.decode(p.position), ValueQuantizer::value_of(p.value, kValueQuantizer));
    }
    return true;
}
