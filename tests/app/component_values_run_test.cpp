// Value classes a script makes as elements of its own component table: each gives its size, and a
// new element holds the class's defaults (an entity reference names no entity and no item, a
// point pair and a crossing are all zero); a table of another stride is refused with both sizes.
#include "tests/app/engine_program.h"

namespace {

class ComponentValuesRun : public EngineProgram {};

constexpr const char* kScript = R"(
local function vec(v) return v.x .. ',' .. v.y end
local function made(alignment, stride, class) return ComponentTable.create(alignment, stride, 1):insert(0, class) end
local rows = {
  {'EntitySlotRef', 4, 20, function(e)
    return tostring(e.id) .. ' ' .. e.distance .. ' ' .. e.item .. ' ' .. e.item_end end},
  {'EntityValueRef', 4, 16, function(e)
    return tostring(e.id) .. ' ' .. e.value_a .. ' ' .. e.value_b .. ' ' .. e.item end},
  {'EndPointPair', 4, 16, function(e) return vec(e.first) .. ' ' .. vec(e.second) end},
  {'PathCrossing', 16, 64, function(e)
    return vec(e.world_point) .. ' ' .. vec(e.offset) .. ' ' .. vec(e.plane_coordinates) .. ' ' .. tostring(e.time) end},
}
for _, row in ipairs(rows) do
  local ok, e = pcall(made, row[2], row[3], _G[row[1]])
  print(row[1] .. ': ' .. (ok and row[4](e) or tostring(e)))
  print(row[1] .. ' in 12: ' .. select(2, pcall(made, row[2], 12, _G[row[1]])))
end
engine.stop()
)";

TEST_F(ComponentValuesRun, EntityReferencesPointPairsAndCrossingsAreMadeWithTheirDefaults) {
    const EngineRun r = run_one_frame(kScript);
    // Indices read as value + 1: an item of -1 reads 0, a zeroed one would read 1.
    EXPECT_HAS(r.out, "EntitySlotRef: nil 0 0 0\n");
    EXPECT_HAS(r.out, "EntityValueRef: nil 0 0 0\n");
    EXPECT_HAS(r.out, "EndPointPair: 0,0 0,0\n");
    EXPECT_HAS(r.out, "PathCrossing: 0,0 0,0 0,0 0\n");
    for (const char* refusal : {"EntitySlotRef is 20 bytes, the table's elements 12",
                                "EntityValueRef is 16 bytes, the table's elements 12",
                                "EndPointPair is 16 bytes, the table's elements 12",
                                "PathCrossing is 64 bytes, the table's elements 12"})
        EXPECT_HAS(r.out, refusal);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
