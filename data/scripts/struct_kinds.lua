-- The struct kinds of the game: flat records whose fields the engine lays out byte-packed. The
-- engine runs this file once at start-up, before the entry script, and defines every kind listed
-- under `kinds` in the struct registry (StructRegistry.current()). A profile's own
-- data/scripts/struct_kinds.lua takes the place of this one.
--
-- A field is a table of its settings: type (bool, integer, number, string or struct), count, width,
-- min, max, default, signed, transient, read_only, and kind (the nested kind of a struct field).
return {
  kinds = {
    {
      -- The state of the pitch as a match report gives it.
      PitchReport = {
        hardness = {type = 'number', width = 4, min = 0, max = 1, default = 0.5},
        grass = {type = 'number', width = 4, min = 0, max = 1, default = 0.3},
        cracks = {type = 'integer', width = 1, min = 0, max = 10},
        covered = {type = 'bool'},
      },
    },
    {
      -- A day of a match: its number and the pitch at the start of it.
      MatchDay = {
        day = {type = 'integer', width = 1, min = 1, max = 5, default = 1},
        pitch = {type = 'struct', kind = 'PitchReport'},
      },
    },
  },
}
