// Script classes of the match record's small members: the {id, value} pair and the record's
// three pairs, the side and its line-up, and the document header. Member names are the names
// under which the fields are saved.
#include <cstddef>
#include <cstring>
#include <new>

#include "game/records/match_record.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"

// Exposes five small native records to Lua, so that scripts can build them and read or write their
// fields. Each class spec ties a size, a constructor and its members or methods to one of the
// bound-class objects below, and the registration macro takes the spec. Nested values go through
// the inner record's own class: a side's sheet through the line-up class, an element of the three
// pairs through the pair class, which is why those specs name prerequisites. Writing a nested
// value copies it into the outer record, so the outer record keeps no pointer to the script's
// object.
LuaBoundClass g_id_value_pair_class;
LuaBoundClass g_match_side_class;
LuaBoundClass g_team_sheet_class;
LuaBoundClass g_match_record_pairs_class;
LuaBoundClass g_document_info_class;
extern LuaBoundClass g_bound_id_value_class;

namespace {

// ---- the line-up ---------------------------------------------------------------------------

TeamSheet* sheet_self(lua_State* L) { return lua_self<TeamSheet>(L, g_team_sheet_class); }

// Script positions start at 1 and the array at 0. With a count of 11, position 11 reads
// players[10] and position 12 is an argument error; with a count of 0 every position is refused.
// The comparison is made on the full lua_Integer, before any narrowing.
int sheet_player(lua_State* L) {
    const TeamSheet* s = sheet_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > s->count) return luaL_argerror(L, 2, "player position outside 1..count");
    lua_pushinteger(L, s->players[i - 1]);
    return 1;
}
// Replaces the whole line-up from a Lua array instead of editing single entries. An empty table
// gives a count of 0, which empties the line-up.
int sheet_set_players(lua_State* L) {
    TeamSheet* s = sheet_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 2));
    // Tested before the first write, because the loop below trusts n as its only bound on the
    // players array. Twelve entries pass, thirteen are refused.
    if (n > TeamSheet::kCapacity) return luaL_argerror(L, 2, "at most 12 players");
    for (int i = 0; i < n; ++i) {
        // Lua entry i + 1 lands in players[i]. The fetched value sits on top of the stack, hence
        // index -1 in the check, and is popped each round so the stack does not grow with the
        // list.
        lua_rawgeti(L, 2, i + 1);
        s->players[i] = lua_check_int32(L, -1);
        lua_pop(L, 1);
    }
    // Slots from n upward keep their former values, and only the count hides them. Going from 11
    // players to 5 leaves players[5] to players[10] as they were, but player(6) is then refused.
    s->count = n;
    return 0;
}
const LuaMethod kSheetMethods[] = {{"player", sheet_player}, {"set_players", sheet_set_players}};
void sheet_members(LuaClassBuilder& b) {
    // The count is read-only so that scripts change it only through set_players, which holds it to
    // the capacity. The text helper receives just an offset, so its template size must agree with
    // the width of the label field.
    b.add_fixed_text<16>("sheet_id", offsetof(TeamSheet, label))
        .field_readonly("count", &TeamSheet::count)
        .add_bool_field("flag_a", offsetof(TeamSheet, flag_a))
        .add_bool_field("flag_b", offsetof(TeamSheet, flag_b));
}
const LuaClassSpec kTeamSheetSpec{.name = "TeamSheet",
                                  .bound = &g_team_sheet_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<TeamSheet>,
                                  .construct = lua_construct_default<TeamSheet>,
                                  .methods = kSheetMethods,
                                  .members = sheet_members};
LUA_REGISTER_CLASS(kTeamSheetSpec);

// ---- the pair --------------------------------------------------------------------------------

void pair_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Works on the storage as given, without placement new, so clear() alone has to give a new
    // pair its starting values.
    static_cast<IdValuePair*>(object)->clear();
}
void pair_members(LuaClassBuilder& b) {
    b.add_value_field<g_bound_id_value_class>("id", offsetof(IdValuePair, id))
        .field("value", &IdValuePair::value);
}
const LuaClassSpec kIdValuePairSpec{.name = "IdValuePair",
                                    .bound = &g_id_value_pair_class,
                                    .alignment = 4,
                                    .size_of = lua_size_of<IdValuePair>,
                                    .construct = pair_construct,
                                    .members = pair_members};
LUA_REGISTER_CLASS(kIdValuePairSpec);

// ---- the record's three pairs ------------------------------------------------------------------

// The record's pairs as one value: three IdValuePairs.
struct MatchRecordPairs {
    static constexpr int32_t kCount = 3;
    IdValuePair pairs[kCount];
};
// Three pairs of 8 bytes each with no padding between or after them.
static_assert(sizeof(MatchRecordPairs) == 24);

// Every pair is cleared one by one, so a new record starts with the same contents as three newly
// constructed IdValuePairs.
void pairs_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (IdValuePair& p : static_cast<MatchRecordPairs*>(object)->pairs) p.clear();
}
// Positions 1 to 3, each an argument error outside; set copies the pair in. The iterate step
// takes a missing key as the start.
struct PairsTraits {
    using View = MatchRecordPairs;
    using Element = const IdValuePair*;
    static constexpr const char* kName = "MatchRecordPairs";
    static constexpr const char* kTableKey = "table";
    static constexpr bool kStepKeyOptional = true;
    static LuaBoundClass& bound() { return g_match_record_pairs_class; }
    static int32_t count(const View&) { return MatchRecordPairs::kCount; }
    static int32_t position(lua_State* L, int arg, int32_t last) {
        // The range is checked before the narrowing cast, so a huge script number cannot wrap into
        // a valid index. Script position 3 becomes index 2, and 4 raises the error against the
        // argument it came from.
        const lua_Integer i = luaL_checkinteger(L, arg);
        luaL_argcheck(L, i >= 1 && i <= last, arg, "pair index out of range (1 to 3)");
        return static_cast<int32_t>(i - 1);
    }
    static void push(lua_State* L, const View& a, int32_t i) {
        // Takes the address of the element inside the record, not of a temporary copy. The index
        // must already be zero-based and in range, as position() returns it, since nothing is
        // checked here.
        LuaBinding::push_view(L, g_id_value_pair_class, &a.pairs[i]);
    }
    static Element take(lua_State* L, int arg) {
        return static_cast<const IdValuePair*>(LuaBinding::to_native(L, &g_id_value_pair_class.descriptor, arg, nullptr));
    }
    // Plain assignment of the pair, so a later change to the script's source object does not reach
    // the record.
    static void set(View& a, int32_t i, Element pair) { a.pairs[i] = *pair; }
};
using PairsScriptArray = ScriptRecordArray<PairsTraits>;
// push and take both use the pair class's descriptor, so this class depends on it.
LuaBoundClass* const kPairsPrerequisites[] = {&g_id_value_pair_class};
const LuaClassSpec kMatchRecordPairsSpec{.name = "MatchRecordPairs",
                                         .bound = &g_match_record_pairs_class,
                                         .alignment = 4,
                                         .size_of = lua_size_of<MatchRecordPairs>,
                                         .construct = pairs_construct,
                                         .shared = true,
                                         .methods = PairsScriptArray::kFixedMethods,
                                         .properties = PairsScriptArray::kProperties,
                                         .prerequisites = kPairsPrerequisites};
LUA_REGISTER_CLASS(kMatchRecordPairsSpec);

// ---- the document header -------------------------------------------------------------------------

int push_i64(lua_State* L, const void* field) {
    int64_t v = 0;
    std::memcpy(&v, field, 8);
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}
int set_i64(lua_State* L, int arg, void* field) {
    // The bounds passed are the full int64_t range, so this member adds no narrower limit of its
    // own. The check comes before the copy, so a refused value leaves the field untouched.
    const int64_t v = lua_check_member_integer(L, arg, INT64_MIN, INT64_MAX);
    std::memcpy(field, &v, 8);
    return 0;
}
// Placement new runs the DocumentInfo constructor in the storage supplied by the binding, so the
// starting values come from that type and not from this file.
void document_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) DocumentInfo(); }
void document_members(LuaClassBuilder& b) {
    // The text sizes, 128 and 32, have to match the fields, because only offsets are passed along
    // with them. The created and modified members share one setter and getter pair and appear to
    // scripts as plain numbers.
    b.add_fixed_text<128>("text_a", offsetof(DocumentInfo, text_a))
        .add_fixed_text<128>("text_b", offsetof(DocumentInfo, text_b))
        .field("byte_a", &DocumentInfo::byte_a)
        .field("byte_b", &DocumentInfo::byte_b)
        .field("number", &DocumentInfo::number)
        .add_bool_field("option_a", offsetof(DocumentInfo, option_a))
        .add_bool_field("option_b", offsetof(DocumentInfo, option_b))
        .add_fixed_text<32>("short_a", offsetof(DocumentInfo, short_a))
        .add_fixed_text<32>("short_b", offsetof(DocumentInfo, short_b))
        .add_member("created", &DocumentInfo::created, set_i64, push_i64)
        .add_member("modified", &DocumentInfo::modified, set_i64, push_i64);
}
const LuaClassSpec kDocumentInfoSpec{.name = "DocumentInfo",
                                     .bound = &g_document_info_class,
                                     .alignment = 8,
                                     .size_of = lua_size_of<DocumentInfo>,
                                     .construct = document_construct,
                                     .members = document_members};
LUA_REGISTER_CLASS(kDocumentInfoSpec);

// ---- the side --------------------------------------------------------------------------------

// The script's line-up is copied into the field (the capacity never changes).
int set_sheet(lua_State* L, int arg, void* field) {
    const auto* src = static_cast<TeamSheet*>(LuaBinding::to_native(L, &g_team_sheet_class.descriptor, arg, nullptr));
    // When the conversion yields no object, the field keeps its present line-up and the setter
    // still returns normally.
    if (src) static_cast<TeamSheet*>(field)->assign(*src);
    return 0;
}
int push_sheet(lua_State* L, const void* field) {
    // Hands the address of the sheet inside the side to the line-up class's own push function, so
    // the script receives a TeamSheet value and can use its methods.
    return g_team_sheet_class.descriptor.push(L, &g_team_sheet_class.descriptor, field);
}
void side_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<MatchSide*>(object)->init();
}
void side_members(LuaClassBuilder& b) {
    b.add_uint32_field("team_id", offsetof(MatchSide, team_id))
        .add_uint32_field("team_ref", offsetof(MatchSide, team_ref))
        .field("side_byte", &MatchSide::side_byte)
        .add_member("sheet", &MatchSide::sheet, set_sheet, push_sheet);
}
// set_sheet and push_sheet both go through the line-up class's descriptor, so a side cannot be
// used without that class.
LuaBoundClass* const kSidePrerequisites[] = {&g_team_sheet_class};
const LuaClassSpec kMatchSideSpec{.name = "MatchSide",
                                  .bound = &g_match_side_class,
                                  .alignment = 4,
                                  .size_of = lua_size_of<MatchSide>,
                                  .construct = side_construct,
                                  .members = side_members,
                                  .prerequisites = kSidePrerequisites};
LUA_REGISTER_CLASS(kMatchSideSpec);

}  // namespace
