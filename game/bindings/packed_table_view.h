#pragma once
// A view on a packed node tree: the value of a child of a named child, and the selection of the
// points of a table whose heights under two transform nodes enclose a level.
#include <cstdint>

#include "script/binding/packed_table.h"

// The key texts of the selection and of transform nodes.
inline constexpr const char* kViewOriginKey = "origin";  // K1: a vector child of table A
inline constexpr const char* kViewLowerKey = "lower";    // K2: a transform child of table B
inline constexpr const char* kViewPointsKey = "points";  // K3: the table of points of table A
inline constexpr const char* kViewUpperKey = "upper";    // K4: a transform child of table B
inline constexpr const char* kViewRotationKey = "rotation";
inline constexpr const char* kViewPositionKey = "position";

struct PackedTableView {
    virtual ~PackedTableView() = default;
    PackedTableRef table{};
};

// Up to n floats of a vector node the reference points to, tag bits cleared; false (zeros) for a
// reference to anything else.
bool packed_vector(const PackedTableRef& ref, float out[4], int n);
// The second component of rotate(node's rotation, v) + a * node's position.
float packed_height_at(const PackedTableRef& node, const float v[3], float a);

extern LuaBoundClass g_packed_table_view_class;
extern LuaBoundClass g_packed_view_mode_enum;
