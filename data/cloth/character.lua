-- The engine's character rig: its skeleton, and the cloth pieces an appearance's definitions ask
-- for by name. Joint positions are offsets from the parent; particle positions are in the root's
-- space.
local V = Float4ValueA

local function bones(spine, hip)
  if hip then return { { spine = spine, hip_mid = hip } } end
  return { { spine = spine } }
end

return {
  skeleton = {
    { name = 'root' },
    { name = 'hip_mid', parent = 'root', position = V(0, 1, 0, 0) },
    { name = 'spine', parent = 'hip_mid', position = V(0, 0.3, 0, 0) },
    { name = 'neck_top', parent = 'spine', position = V(0, 0.3, 0, 0) },
    { name = 'cape_l', parent = 'spine' },
    { name = 'cape_r', parent = 'spine' },
    { name = 'sash_end', parent = 'hip_mid' },
  },
  pieces = {
    -- A back panel: two pinned shoulder particles and two hanging ones framed onto the cape joints.
    cape = {
      damping = 0.02,
      editable = true,
      presets = {
        vertical = { stretch = 0.05, compress = 0.3, extra1 = 1, extra2 = 2, extra3 = 3, extra4 = 4, extra5 = 5,
                     stiffness = 0.9, level = 1 },
        horizontal = { stretch = 0.2, compress = 0.5, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0,
                       stiffness = 0.5, level = 2 },
      },
      particles = {
        { id = 1, position = V(-0.2, 1.6, -0.15, 0), bones = bones(1), collision_radius = 0.05, pinned = true },
        { id = 2, position = V(0.2, 1.6, -0.15, 0), bones = bones(1), collision_radius = 0.05, pinned = true },
        { id = 3, position = V(-0.2, 1.1, -0.2, 0), bones = bones(0.5, 0.5), collision_radius = 0.05, follow = 0.2,
          links = { { preset = 'vertical', anchor = 1 } } },
        { id = 4, position = V(0.2, 1.1, -0.2, 0), bones = bones(0.5, 0.5), collision_radius = 0.05, follow = 0.2,
          links = { { preset = 'vertical', anchor = 2 }, { preset = 'horizontal', anchor = 3 } } },
      },
      colliders = {
        { bone = 'spine', label = 'back', radius = 0.15, offset = V(0, 0, -0.05, 0) },
      },
      frames = {
        { particle = 3, joint = 'cape_l', parent = 1, axis = V(1, 0, 0, 0) },
        { particle = 4, joint = 'cape_r', parent = 2, axis = V(1, 0, 0, 0) },
      },
    },
    -- A short sash at the hip.
    sash = {
      presets = {
        vertical = { stretch = 0.1, compress = 0.1, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0,
                     stiffness = 1, level = 1 },
      },
      particles = {
        { id = 11, position = V(0.15, 1.0, 0.1, 0), bones = { { hip_mid = 1 } }, pinned = true },
        { id = 12, position = V(0.15, 0.7, 0.1, 0), bones = { { hip_mid = 1 } },
          links = { { preset = 'vertical', anchor = 11 } } },
      },
      frames = {
        { particle = 12, joint = 'sash_end', parent = 11, axis = V(0, 1, 0, 0) },
      },
    },
  },
}
