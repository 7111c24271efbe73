#pragma once
// Engine operations of the fixture script library.
#include <cstddef>
#include <cstdint>

struct GraphChoice;
struct IdTable;
struct InningsStats;
struct InningsState;
struct RulesPreset;
struct TeamRecord;

// While set, a named entry's custom text is not shown (its code's default name is).
extern bool g_team_custom_text_switch;

// Counts the over at the block's completed-over count: a maiden when its record holds no runs
// (an over past the records is none), then one more over in the code's group and in the block.
void count_over(InningsStats& block, InningsState& state, int32_t ignored, int32_t side_code);

// The display name of a team's named entry: the default text without a key; with a key, the first
// named entry of the team matching it (by the key's id when present and not -1, else by its code)
// shows its own text when that is not empty and it is a slot's entry (code 53) or a custom text
// the switch allows, else its code's default name; without a matching entry the catalogue's name
// for the key. The text of an entry may fill its 68 bytes: `length` says how many are the text.
const char* resolve_display_name(IdTable& table, const TeamRecord& team, const char* default_text,
                                 const GraphChoice* key, size_t* length);
// Draws a catalogue entry with the generator (stepped once) and writes the name text of its code
// into the preset's name (32 bytes, zero-filled, cut to 32) and its id into the preset's id, or
// -1 when the pick carries none.
void random_name_into(RulesPreset& preset, int32_t& state, IdTable& table);
