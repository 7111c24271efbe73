/*
 * Merges the catalogue's named entries and graph slots into one flat list of candidates, from
 * which both the random draw and the script list are made. Candidates carry ids and codes, not
 * slot pointers, so whoever needs slot data looks the id up again in the table. Codes and names
 * are translated through one static table of rows. A caller sets up the output array before
 * collecting and releases it after copying out what it needs.
 */
#include "game/state/catalogue/graph_choices.h"

#include <cstring>

#include "game/bindings/entry_value_enum.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/lcg31.h"

namespace ChoiceCodes {
namespace {

struct CodeRow {
    uint8_t code;
    const char* text;
    const char* default_name;
};
#define CHOICE_CODE_ROW(code, text, name) {code, text, name},
// The rows come from CHOICE_CODE_LIST, so a code added there is known to every lookup here without
// further edits.
constexpr CodeRow kRows[] = {CHOICE_CODE_LIST(CHOICE_CODE_ROW)};
#undef CHOICE_CODE_ROW

const CodeRow* row_of(uint8_t code) {
    for (const CodeRow& r : kRows)
        if (r.code == code) return &r;
    return nullptr;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only the given name is lowered, so the texts in the list must be lowercase to match. Both
// strings have to end together: "RANDOM" gives 10, while "randomly" stops at the end of "random"
// with "ly" left over and gives 0. That 0 is also the code of "none", so a caller can't tell the
// two apart. The name must not be null.
uint8_t code_of_name(const char* name) {
    for (const CodeRow& r : kRows) {
        const char* a = name;
        const char* b = r.text;
        while (*a && *b && lower(*a) == *b) ++a, ++b;
        if (*a == 0 && *b == 0) return r.code;
    }
    return 0;
}
const char* text_of(uint8_t code) {
    const CodeRow* r = row_of(code);
    // An unknown code gives an empty string instead of null, so callers can measure or push the
    // result without a check.
    return r ? r->text : "";
}
const char* default_name(uint8_t code) {
    const CodeRow* r = row_of(code);
    return r ? r->default_name : "";
}

}  // namespace ChoiceCodes

namespace GraphChoices {

// A single null group pointer is enough to make the graph incomplete, just like a group whose flag
// is clear.
bool graph_complete(const GraphSlot& slot) {
    if (!slot.graph || slot.graph->groups.count == 0) return false;
    for (int32_t g = 0; g < slot.graph->groups.count; ++g) {
        const SetupGroup* group = slot.graph->groups.as<SetupGroup*>(g);
        if (!group || !group->complete) return false;
    }
    return true;
}

namespace {

bool append(DynArray12& out, int32_t id, uint8_t present, uint8_t code) {
    auto* c = static_cast<GraphChoice*>(out.insert_at(out.count));
    if (!c) return false;
    // Clears the padding too, so all 12 bytes of the element are defined.
    std::memset(c, 0, sizeof *c);
    c->id = id;
    c->present = present;
    c->code = code;
    return true;
}

}  // namespace

// The output order is fixed: named entries, built-in slots, then user slots, and push_choices
// numbers its positions by it. A failed append ends the collection and leaves the candidates
// gathered so far in the array.
void collect(IdTable& table, DynArray12& out, bool named, bool builtins, bool unlinked, bool incomplete) {
    if (named) {
        for (int32_t i = 0; i < table.named.names.count; ++i) {
            const NameHandle* n = table.named.name_at(i);
            if (!n || std::strstr(n->c_str(), ChoiceCodes::kHiddenKey)) continue;
            // A name without a row is still appended, with code 0. Returning at once is fine here
            // because the id list has not been set up yet.
            if (!append(out, 0, 0, ChoiceCodes::code_of_name(n->c_str()))) return;
        }
    }
    // Ids of both slot sources are gathered first, so one loop does the lookup and the
    // completeness test for them all.
    DynArray4 ids;
    ids.init(-1);
    if (builtins)
        for (int32_t i = 0; i < table.builtins.count; ++i) ids.push(table.builtins.as<GraphSlot>(i).id);
    for (int32_t i = 0; i < table.library.count(); ++i) {
        const GraphSlot* s = table.library.slot_at(i);
        if (unlinked || s->link.ref_a != -1) ids.push(s->id);
    }
    for (int32_t i = 0; i < ids.count; ++i) {
        const int32_t id = ids.as<int32_t>(i);
        const GraphSlot* s = table.find(id);
        if (!s) continue;
        // A slot that fails the completeness test is skipped; only a failed append breaks out, and
        // it does so by break so that the id list is still released.
        if ((incomplete || graph_complete(*s)) && !append(out, id, 1, ChoiceCodes::kSlot)) break;
    }
    ids.release();
}

GraphChoice& pick_random(IdTable& table, GraphChoice& out, int32_t& state, bool unlinked) {
    DynArray12 candidates;
    candidates.init(-1);
    collect(table, candidates, true, false, unlinked, false);
    // The draw comes before the empty check, so the generator is called even without candidates; k
    // is used only when there is one.
    const int32_t k = lcg31_next_below(state, candidates.count);
    if (candidates.count == 0) {
        // Only the flag is written here; id and code keep what the caller had in them.
        out.present = 0;
    } else {
        // This refers into the candidate array, so its members must be copied out before the
        // release below.
        const GraphChoice& c = candidates.as<GraphChoice>(k);
        out.present = c.present;
        if (c.present) out.id = c.id;
        out.code = c.code;
    }
    candidates.release();
    return out;
}

// The result is not a copy: for a slot it is the slot's own name. A slot choice whose id is no
// longer found falls back to the default name of code 53, "Custom".
const char* find_or_default(IdTable& table, const GraphChoice& choice) {
    if (choice.present && choice.id != -1) {
        if (const GraphSlot* s = table.find(choice.id)) return s->name;
    }
    return ChoiceCodes::default_name(choice.code);
}

bool has_tag(const IdTable& table, uint32_t n) { return table.named.has_tag(n); }

int push_choices(lua_State* L, IdTable& table, bool incomplete, bool unlinked) {
    DynArray12 choices;
    choices.init(-1);
    collect(table, choices, true, true, unlinked, incomplete);
    lua_createtable(L, choices.count, 0);
    // An absolute index, which stays valid while each choice's table lies on top of the list.
    const int result = lua_gettop(L);
    for (int32_t i = 0; i < choices.count; ++i) {
        const GraphChoice& c = choices.as<GraphChoice>(i);
        const GraphSlot* slot = c.present ? table.find(c.id) : nullptr;
        const int32_t id = c.present ? c.id : -1;
        uint8_t first = kEntryValueUnset, second = kEntryValueUnset;
        if (slot && slot->graph) {
            first = slot->graph->selection_a;
            second = slot->graph->selection_b;
        } else if (!slot) {
            // A named entry is found again through its code's text, so code 11 looks up
            // "balanced". A slot without a graph skips this and keeps both values unset.
            if (const ScriptedListEntry* e = table.named.find_entry(ChoiceCodes::text_of(c.code))) {
                first = e->first;
                second = e->second;
            }
        }
        const char* name = slot ? slot->name : ChoiceCodes::default_name(c.code);
        // A slot's name is measured within its buffer size, so the length stays bounded even if no
        // terminator is found there.
        const size_t name_length = slot ? strnlen(slot->name, GraphSlot::kNameBytes) : std::strlen(name);
        lua_createtable(L, 0, 10);
        lua_pushstring(L, ChoiceCodes::text_of(c.code));
        lua_setfield(L, -2, "kind");
        lua_pushinteger(L, id);
        lua_setfield(L, -2, "id");
        lua_pushboolean(L, id != -1);
        lua_setfield(L, -2, "present");
        lua_pushlstring(L, name, name_length);
        lua_setfield(L, -2, "name");
        lua_pushlstring(L, name, name_length);
        lua_setfield(L, -2, "label");
        lua_pushinteger(L, slot ? slot->link.ref_b : -1);
        lua_setfield(L, -2, "extra");
        LuaBinding::push_enum_value(L, &g_entry_value_enum.descriptor, first);
        lua_setfield(L, -2, "first");
        LuaBinding::push_enum_value(L, &g_entry_value_enum.descriptor, second);
        lua_setfield(L, -2, "second");
        lua_pushinteger(L, i + 1);
        lua_setfield(L, -2, "position");
        // Named entries have no slot and are therefore reported as incomplete.
        lua_pushboolean(L, !slot || !graph_complete(*slot));
        lua_setfield(L, -2, "incomplete");
        // Appends after the current length: the third choice finds length 2 and goes to index 3,
        // equal to its position field.
        lua_rawseti(L, result, static_cast<int>(lua_objlen(L, result)) + 1);
    }
    choices.release();
    return 1;
}

}  // namespace GraphChoices
