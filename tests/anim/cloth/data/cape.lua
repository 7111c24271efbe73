-- A cape of two pieces for the test skeleton (root, spine, neck, c1..c6, t2): a back panel of
-- three pinned shoulder particles and three hanging ones framed onto joints c4..c6, and a short
-- tail of two particles. Positions are in the root's space.
local V = Float4ValueA

local function bones(spine, root)
  if root then return { { spine = spine, root = root } } end
  return { { spine = spine } }
end

local panel_links = function(up, left)
  local l = { { preset = "vertical", anchor = up } }
  if left then l[#l + 1] = { preset = "horizontal", anchor = left } end
  return l
end

return {
  cape = {
    damping = 0.02,
    gravity_scale = 10,
    follow_scale = 0.5,
    collision_scale = 1,
    root_motion_factor = 0.8,
    piece_value_b = 2,
    wind = true,
    editable = true,
    order = { vertical = { 6, 4 } },
    presets = {
      vertical = { stretch = 0.05, compress = 0.3, extra1 = 1, extra2 = 2, extra3 = 3, extra4 = 4, extra5 = 5,
                   stiffness = 0.9, level = 1, order = "vertical" },
      horizontal_wide = { stretch = 0.2, compress = 0.5, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0,
                          stiffness = 0.5, level = 2 },
      slack = { stretch = 1, compress = 1, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0,
                stiffness = 0, level = 3 },
    },
    particles = {
      { id = 1, position = V(-0.2, 1.5, -0.2, 0), bones = bones(1), collision_radius = 0.05 },
      { id = 2, position = V(0, 1.5, -0.2, 0), bones = bones(1), collision_radius = 0.05, links = {} },
      { id = 3, position = V(0.2, 1.5, -0.2, 0), bones = bones(1), collision_radius = 0.05, pinned = true,
        links = { { preset = "slack", anchor = 2 } } },
      { id = 4, position = V(-0.2, 1.0, -0.2, 0), bones = bones(0.5, 0.5), collision_radius = 0.05,
        links = panel_links(1), follow = 0.2,
        morphs = { { morph = "broad", position = V(-0.3, 1.0, -0.2, 0) }, { morph = "unknown", position = V(9, 9, 9, 0) } } },
      { id = 5, position = V(0, 1.0, -0.2, 0), bones = bones(0.5, 0.5), collision_radius = 0.05,
        links = panel_links(2, 4), follow = 0.2 },
      { id = 6, position = V(0.2, 1.0, -0.2, 0), bones = bones(0.5, 0.5), collision_radius = 0.05,
        links = panel_links(3, 5), follow = 0.2, pinned = false },
    },
    colliders = {
      { bone = "spine", label = "back", radius = 0.15, offset = V(0, 0, -0.1, 0) },
      { bone = "spine", label = "torso", kind = "capsule", radius = 0.1, length = 1, rotation = V(0, 0, 0, 0),
        morphs = { { morph = "broad", radius = 0.2 }, { morph = "tall", radius = 0.3 } } },
      { bone = "nowhere", label = "ground", kind = "fixed", radius = 5 },
      { bone = "root", label = "body", kind = "mesh", mesh_name = "body_lod0" },
      { bone = "neck", label = "head", kind = "ball", radius = 0.12, offset = V(0, 0.1, 0, 0),
        morphs = { { morph = "broad", radius = 0.2, offset = V(0, 0.3, 0, 0) } } },
    },
    frames = {
      { particle = 4, joint = "c4", parent = 1, axis = V(1, 0, 0, 0), pairs = { { 5, 1 } } },
      { particle = 5, joint = "c5", parent = 2, axis = V(1, 0, 0, 0), pairs = { { 6, 4 } } },
      { particle = 6, joint = "c6", parent = 3, axis = V(1, 0, 0, 0), pairs = { { 5, 3 } } },
    },
  },
  tail = {
    presets = {
      vertical = { stretch = 0.1, compress = 0.1, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0,
                   stiffness = 1, level = 1 },
    },
    particles = {
      { id = 11, position = V(0, 0.6, -0.15, 0), bones = bones(1), pinned = true },
      { id = 12, position = V(0, 0.3, -0.15, 0), bones = bones(0.5, 0.5), links = { { preset = "vertical", anchor = 11 } } },
    },
    colliders = {
      { bone = "root", label = "hips", radius = 0.12 },
    },
    frames = {
      { particle = 12, joint = "t2", parent = 11, axis = V(0, 1, 0, 0) },
    },
  },
}
