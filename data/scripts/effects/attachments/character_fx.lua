-- Effects carried on the joints of the engine's character rig (cloth/character.lua gives its
-- skeleton): loaded for a character's pose under the name 'character'. Each rule starts an effect
-- on a joint when its event is raised, or acts on the effects of that name already there.
definitions = {
  joints = { 'root', 'hip_mid', 'spine', 'neck_top' },
  events = {
    -- A dive throws up dust where the body lands; it stays there while it settles.
    { event = 'dive', joint = 'hip_mid', effect = 'dust', follow = 'stay', space = 'world', lifetime = 1.5 },
    -- Running kicks up dust at the feet, carried along with the character until it stops.
    { event = 'run', joint = 'root', effect = 'dust', follow = 'follow', space = 'world' },
    { event = 'halt', joint = 'root', effect = 'dust', action = 'stop_spawning' },
    -- A celebration sparkles round the head in the team's colour for a few seconds.
    { event = 'celebrate', joint = 'neck_top', effect = 'sparkle', follow = 'follow', tint = true,
      offset = { 0, 0.2, 0 }, lifetime = 3 },
    { event = 'calm', joint = 'neck_top', effect = 'sparkle', action = 'stop' },
  },
}
