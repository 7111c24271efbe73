// A cone chooser set up by a script of the running engine: the script makes the component tables
// (ground positions and velocities, and a table of one-byte sides viewed as SideByteTable) and sets
// them on the chooser, which picks only entities of the subject's side. The chooser keeps what it
// was given: tables the script drops stay usable, and a member reads back the value assigned.
#include "tests/app/engine_program.h"

namespace {

constexpr const char kChooserSetup[] = R"(
local function ground(points)
  local t = ComponentTable.create(4, 8, 8)
  for e, p in pairs(points) do
    local v = t:insert(e, GroundPositionTable)
    v.x, v.z = p[1], p[2]
  end
  return t:as(GroundPositionTable)
end
local profile = TravelProfile()
profile.thresholds = Float4ValueA(2, 4, 8, 20)
profile.outer_angle, profile.angle_weight, profile.distance_weight = 90, 1, 1
local list = EntityList()
for e = 0, 2 do list:append(e) end
held.list = list
local c = ConeChooser()
c.entities, c.profile = list, profile
-- entity 1 straight ahead at the preferred distance, entity 2 a little off to the side
c.positions = ground{[0] = {0, 0}, [1] = {0, 5}, [2] = {1, 6}}
c.velocities = ground{}
local sides = ComponentTable.create(1, 1, 8)
for e, side in pairs{[0] = 1, [1] = 2, [2] = 1} do sides:insert(e, SideByteTable).side = side end
local view = sides:as(SideByteTable)
c.sides = view
held.view = view
local ahead = Float2ValueA(0, 1)
local function choice() return tostring(c:choose(0, ahead)) end
)";

TEST_F(EngineProgram, ConeChooserPicksFromTheSubjectsSideOfAScriptMadeSidesTable) {
    const EngineRun r = run_one_frame(std::string(kHoldingPrelude) + kChooserSetup + R"(
print("own side only: " .. choice())
sides:insert(1, SideByteTable).side = 1
print("after entity 1 joins: " .. choice())
sides:insert(0, SideByteTable).side = 3
print("subject alone on its side: " .. choice())
sides:insert(0, SideByteTable).side = 1
sides, view, list, profile = nil, nil, nil, nil
sweep()
print("after the script dropped the tables: " .. choice())
print("sides reads back the assigned view: " .. tostring(rawequal(c.sides, held.view)))
print("the entity list is kept: " .. alive("list") .. " " .. tostring(rawequal(c.entities, held.list)))
c.sides = nil
print("cleared: " .. tostring(c.sides) .. " " .. select(2, pcall(c.choose, c, 0, ahead)))
engine.stop()
)");
    EXPECT_HAS(r.out, "own side only: 2");
    EXPECT_HAS(r.out, "after entity 1 joins: 1");
    EXPECT_HAS(r.out, "subject alone on its side: nil");
    EXPECT_HAS(r.out, "after the script dropped the tables: 1");
    EXPECT_HAS(r.out, "sides reads back the assigned view: true");
    EXPECT_HAS(r.out, "the entity list is kept: true true");
    EXPECT_HAS(r.out, "cleared: nil");
    EXPECT_HAS(r.out, "sides is not set");
}

TEST_F(EngineProgram, SidesTablesOfOtherElementsAreRefused) {
    const EngineRun r = run_one_frame(std::string(kHoldingPrelude) + kChooserSetup + R"(
print("wide elements: " .. select(2, pcall(function() return ComponentTable.create(4, 4, 8):as(SideByteTable) end)))
print("positions as sides: " .. select(2, pcall(function() c.sides = ground{} end)))
print("still set: " .. choice())
engine.stop()
)");
    EXPECT_HAS(r.out, "wide elements: ");
    EXPECT_HAS(r.out, "SideByteTable is 1 bytes, the table's elements 4");
    EXPECT_HAS(r.out, "positions as sides: ");
    EXPECT_HAS(r.out, "SideByteTable expected");
    EXPECT_HAS(r.out, "still set: 2");
}

}  // namespace
