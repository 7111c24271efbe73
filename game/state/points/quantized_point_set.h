#pragma once
// Quantized point sets: points kept as integer codes (a 2-D position and a value in [0, 1]),
// built from a script table of vectors, written and read through the symmetric serializer, and
// added into the quantized grid of a context record.
#include <cstddef>
#include <cstdint>

#include "game/state/visitor.h"
#include "script/binding/dyn_array.h"
#include "script/binding/script_bound_object.h"
#include "script/modules/quantizer2d.h"

struct lua_State;

struct QuantizedPoint {
    uint64_t position[2];
    uint64_t value;
};
static_assert(sizeof(QuantizedPoint) == 24);

// Appends one zeroed element; null when the array cannot grow.
void* dyn_array24_append_zeroed(DynArray24& array);
// Appends zeroed elements until the count is n, then sets the count to n; false (count where
// the growth stopped) when the array cannot grow.
bool dyn_array24_resize(DynArray24& array, int32_t n);

// A context record's named parts: grids found by the hash of their name, each with a disable byte.
struct GridPart {
    int32_t name_hash;
    uint8_t disabled;
    QuantizedGrid grid;
};
struct GridPartContext {
    static constexpr int32_t kCapacity = 4;
    int32_t count = 0;
    GridPart parts[kCapacity];

    GridPart* find(int32_t name_hash);
    // A new part under the name (its grid constructed), or the existing one; null when full.
    GridPart* add(const char* name);
};

// The name of the grid part the point sets add into.
constexpr const char* kPointGridPartName = "point_density";

// A script-bound object with three interfaces: its script binding, its serialization and the
// second interface of bound objects. Its memory comes from the engine heap, so deleting it
// through any of the three runs its destructor and frees it; a set whose script value is
// collected deletes itself.
class QuantizedPointSet final : public ScriptBoundObject, public InterfaceBase, public VisitedObject {
public:
    // At most this many points are read from a serializer.
    static constexpr uint64_t kMaxReadPoints = 1u << 16;

    static const Quantizer2D& position_quantizer();
    static const ValueQuantizer& value_quantizer();

    QuantizedPointSet() { points.init(-1); }
    // Empties and frees the list; the script binding lets go of the object.
    ~QuantizedPointSet() override;
    QuantizedPointSet(const QuantizedPointSet&) = delete;
    QuantizedPointSet& operator=(const QuantizedPointSet&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);
    void on_script_released() override { delete this; }

    // Writes or reads the points: their count below 2^31, then each position and value. A read
    // count above kMaxReadPoints, or one the list cannot grow to, fails the read (the set empty).
    bool serialize(Visitor* visitor) override;
    // Appends a point of each 4-float vector of the table (x, y the position, z the value clamped
    // to [0, 1]); a value that is not such a vector raises the vector class's script type error,
    // with no point added. A table with a pairs metamethod is walked through it, once.
    void from_table(lua_State* L, int index);
    void append(float x, float y, float z);
    // Adds each point's decoded value at its decoded position into the context's point grid;
    // false (nothing added) when the context has no such part.
    bool accumulate_into_grid(GridPartContext& context) const;
    // The context's point grid exists and is not disabled.
    static bool grid_enabled(const GridPartContext& context);

    int32_t count() const { return points.count; }
    const QuantizedPoint& at(int32_t i) const { return points.as<QuantizedPoint>(i); }

    DynArray24 points;
};

// The module's setting, with its getter and setter.
int32_t point_set_setting();
void set_point_set_setting(int32_t value);
