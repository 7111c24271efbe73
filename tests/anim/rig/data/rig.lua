-- A rig for the five-joint test skeleton (root, spine, arm, hand, head). The main parameter set
-- takes an aim node, a cone reader and a channel node; the follow set takes a cone node, as a
-- follow controller registers it on a set of its own. Distances are in script units (100 a
-- pose unit), angles in degrees.
local V = Float4ValueA

local function driven(joint, drivers)
  return { joint = joint, target = joint, position = V(0, 0, 0, 0), rotation = V(0, 0, 0, 0), drivers = drivers }
end

return {
  driver_setup = {
    source = {
      { type = "aim", name = "aim", phase = "later", aim_joint = "hand", origin_joint = "arm", up_joint = "head",
        aim_axis = V(1, 0, 0, 0), up_axis = V(0, 1, 0, 0) },
      { type = "cone_reader", name = "reader", phase = "later", origin_joint = "arm", target_joint = "hand",
        target_point = V(100, 0, 0, 0),
        entries = { { id = 4, width = 1, direction = V(100, 0, 0, 0) }, { id = 5, width = 1, direction = V(0, 100, 0, 0) } } },
      { type = "channels", name = "channels", phase = "later", target_joint = "root", entries = { { id = 1 }, { id = 2 } } },
    },
    driven = {
      driven("root", { { source = "aim" } }),
      driven("arm", { { source = "reader", entries = {
        { id = 4, translation = V(0, 0, 50, 0), rotation = V(0, 0, 0, 0), scale = V(2, 2, 2, 1) },
        { id = 5, translation = V(0, 0, 900, 0), rotation = V(0, 0, 0, 0), scale = V(1, 1, 1, 1) } } } }),
      driven("spine", { { source = "channels", entries = {
        { id = 2, translation = V(0, 100, 0, 0), rotation = V(0, 0, 90, 0), scale = V(1, 1, 1, 1) } } } }),
    },
  },
  follow = {
    driver_setup = {
      source = {
        { type = "cone", name = "follow", phase = "later", origin_joint = "root",
          entries = { { id = 1, width = 1, direction = V(100, 0, 0, 0), channels = { { id = 7, value = 0.5 } } },
                      { id = 2, width = 2, direction = V(0, 100, 0, 0), channels = { { id = 7, value = 4 } } } } },
      },
      driven = {
        driven("hand", { { source = "follow", entries = { { id = 1, rotation = V(0, 0, 90, 0) },
                                                          { id = 2, rotation = V(0, 0, 0, 0) } } } }),
      },
    },
  },
}
