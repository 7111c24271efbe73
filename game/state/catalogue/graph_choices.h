#pragma once
// Choices of the graph catalogue: a choice names a slot (by id, code 53) or a named entry (by
// the code of its name). The candidates are collected from the named entries and the slots,
// a random pick draws one of them, and scripts get the choices as tables.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"

struct IdTable;
struct GraphSlot;
struct lua_State;

struct GraphChoice {
    int32_t id;
    uint8_t present;
    uint8_t code;
    uint8_t pad[6];
};
static_assert(sizeof(GraphChoice) == 12 && offsetof(GraphChoice, present) == 4 && offsetof(GraphChoice, code) == 5);

// The codes of choices, each with its text and default name, written once. Code 53 is a slot.
#define CHOICE_CODE_LIST(X)                          \
    X(0, "none", "None")                             \
    X(10, "random", "Random")                        \
    X(11, "balanced", "Balanced")                    \
    X(12, "attacking", "Attacking")                  \
    X(13, "defensive", "Defensive")                  \
    X(14, "hidden_practice", "Practice")             \
    X(53, "slot", "Custom")

namespace ChoiceCodes {
constexpr uint8_t kSlot = 53;
// Named entries whose name contains this text are never choices.
constexpr const char* kHiddenKey = "hidden";
// The code whose text is the name (ASCII case ignored); 0 for an unknown name.
uint8_t code_of_name(const char* name);
// The text and the default name of a code; "" for an unknown code.
const char* text_of(uint8_t code);
const char* default_name(uint8_t code);
}  // namespace ChoiceCodes

namespace GraphChoices {

// A slot's graph is complete when it has groups and every group is complete.
bool graph_complete(const GraphSlot& slot);
// Appends the candidates: the named entries (when asked; hidden ones left out) as {0, 0, code},
// then the built-in slots (when asked) and the user slots that are linked (or all of them when
// `unlinked`) as {id, 1, 53}, those with incomplete graphs only when `incomplete`.
void collect(IdTable& table, DynArray12& out, bool named, bool builtins, bool unlinked, bool incomplete);
// Steps the generator once and draws a candidate among the named entries and the user slots with
// complete graphs. The id is written only for a slot choice. Without candidates the choice is
// left absent (present 0).
GraphChoice& pick_random(IdTable& table, GraphChoice& out, int32_t& state, bool unlinked);
// The slot's name for a present choice with a slot, else the default name of its code.
const char* find_or_default(IdTable& table, const GraphChoice& choice);
// Tag bit n of the named entries' tags.
bool has_tag(const IdTable& table, uint32_t n);
// Pushes the list of every candidate (named entries and built-in slots included) as tables.
int push_choices(lua_State* L, IdTable& table, bool incomplete, bool unlinked);

}  // namespace GraphChoices
