#pragma once
// The script vocabulary of every bound array, written once: positions are 1-based and checked,
// `get` (also `at`), `iterate` (a generic-for triple whose step gives nil past the end), `append`,
// `set`, `insert` and `clear`, with the count and a fresh table of the elements as read-only
// properties (`count` and `items` unless the traits name other keys). Fixed-size arrays register
// kFixedMethods only; arrays that also answer `#a` and `ipairs(a)` register kSequenceMethods (or
// kFixedSequenceMethods when fixed). Arrays whose scripts call the count and the table as methods
// (`a:length()`) register kMethodsWithCountAndTable and no properties.
//
// A class supplies only its traits: the array view, its count, how an element is pushed and how
// one is taken from a script argument (raising a script error when it cannot be), and how
// elements are stored and dropped. Optional traits:
// - `valid`: a view that is not usable is an argument error; without it only a missing view is.
// - `kCountKey`, `kTableKey`: the two property keys; `kIterateKey`, `kAppendKey`: the method
//   names of iterate and append.
// - `position`: the class's own check of a 1-based position against its last allowed value.
// - `room`: the class's own script error for an array that takes no more elements; append and
//   insert ask it just before storing.
// - `kInsertAnswers`: insert answers whether the element was stored, as append does, instead of
//   raising an error when it was refused; `kRefusedMessage`: the text of that error.
// - `kGetOutsideGivesNil`: `get` of a position outside the array gives nil instead of an error.
// - `kSetOutsideIgnored`: `set` of a position outside the array changes nothing (the element is
//   still taken, so a wrong one is still an error).
// - `kInsertOutsideAnswersFalse`: `insert` at a position outside 1 to count + 1 answers false
//   (with kInsertAnswers) instead of an error.
// - `kTakesElementFirst`: `insert` takes its element argument before it reads the position.
// - `kInsertPositionFirst`: `insert` is called as `a:insert(position, element)`, the reverse of
//   the vocabulary's `a:insert(element, position)`.
// - `kWithoutAt`: the method lists leave out `at`, so `get` alone reads a position.
// - `kStepPastEndGivesNothing`: the iterate step past the end returns no values instead of nil.
// - `kStepKeyOptional`: the iterate step takes a missing key as the start (0) instead of raising
//   an argument error.
// - `full`: insert into an array for which it answers true raises the refused error before it
//   reads its arguments; append still answers false.
// - `kAppendRaisesWhenRefused`: append raises the refused error, as insert does, instead of
//   answering false (with `full`, before it reads its argument); it answers true when it stored.
// - `drop`: gives back what `take` holds for the call (a counted reference). It is
//   called once for every element taken, after it was stored, ignored (a set outside) or refused,
//   so `set` and `insert` add a reference of their own when they keep the element. Such traits read
//   nothing that can raise after the element is taken: no `room` and no kTakesElementFirst.
//
// Which classes take which switch, and why (each keeps the answers its scripts were written against):
// - kGetOutsideGivesNil: the interface row arrays (ColumnRecord16Array, TeamListRowArray),
//   CellTextArray16, ResourceArray5, SlotArray18 and TextEntryList: fixed tables read by position,
//   where nil is the answer for a row that is not there.
// - kSetOutsideIgnored: the row arrays, CellTextArray16, ResourceArray5 and SlotArray18: fixed
//   tables whose writes past their end are dropped rather than raised.
// - kInsertAnswers: the row arrays, the playback containers (TrackArray6, TrackList, SlotList,
//   TrackListSet), Vec2List and JointHandleList, NamePairArray, NameTripleArray, TextEntryList and
//   the placement list: fixed-capacity lists whose insert, like append, answers false when full.
// - kRefusedMessage: Vec2Array, NameList64, ClipNameList, PlatformItemRecordArray,
//   PlatformFlagRecordArray and the ScriptInt32/Float/Name/Float9 arrays: a refused store names
//   the class (or the limit) in its error.
// - kInsertOutsideAnswersFalse: the row arrays only: a position they do not hold is a refusal, as
//   every other position error of those arrays is.
// - kTakesElementFirst: the row arrays, Name33Array, the playback containers, Vec2List and
//   JointHandleList, the platform record arrays and InputCodeList: the element is checked before
//   the position, so a wrong element is the error reported when both are wrong.
// - kInsertPositionFirst: EntryPtrArray (a scope's entry list), called as
//   `list:insert(position, entry)`.
// - kWithoutAt: EntryPtrArray, whose vocabulary has `get` only (no `at`, `#` or `ipairs`).
// - kStepPastEndGivesNothing: CellTextArray16, the row arrays, NameList64, Name33Array, Vec2List,
//   JointHandleList and ClipNameList: their step ends a loop with no values rather than a nil.
// - kStepKeyOptional: MatchRecordPairs (three fixed pairs), whose step also starts from a call
//   with the pairs alone.
// - kAppendRaisesWhenRefused: ClipNameList, the platform record arrays and the ScriptInt32/Float/
//   Name/Float9 arrays: a full store is an error there, not an answer of false.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "script/binding/lua_class.h"

// The options of arrays that raise no error for a position (the interface's row arrays): get
// outside gives nil, set outside changes nothing, insert answers whether it stored the element and
// gives false outside, the element is read before the position, and the step past the end gives
// nothing. Traits take them by deriving from this.
struct PositionForgivingArray {
    static constexpr bool kGetOutsideGivesNil = true;
    static constexpr bool kSetOutsideIgnored = true;
    static constexpr bool kInsertAnswers = true;
    static constexpr bool kInsertOutsideAnswersFalse = true;
    static constexpr bool kTakesElementFirst = true;
    static constexpr bool kStepPastEndGivesNothing = true;
};

// The position check of arrays whose positions are argument errors naming the allowed range
// ("position 5 outside 1..3"). Traits take it by deriving from this.
struct PositionArgumentErrors {
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer p = luaL_checkinteger(L, arg);
        if (p < 1 || p > last) luaL_argerror(L, arg, lua_pushfstring(L, "position %d outside 1..%d", int(p), int(last)));
        return static_cast<int32_t>(p - 1);
    }
};

// A method list as given, or without its `at` entry when kKeepAt is false.
template <bool kKeepAt, size_t N>
constexpr std::array<LuaMethod, kKeepAt ? N : N - 1> script_array_methods(const LuaMethod (&all)[N]) {
    std::array<LuaMethod, kKeepAt ? N : N - 1> listed{};
    size_t k = 0;
    for (const LuaMethod& m : all)
        if (kKeepAt || std::string_view(m.name) != "at") listed[k++] = m;
    return listed;
}

template <typename Traits>
struct ScriptRecordArray {
    using View = typename Traits::View;
    using Element = typename Traits::Element;
    static_assert(!requires { Traits::kInsertOutsideAnswersFalse; } || requires { Traits::kInsertAnswers; },
                  "an insert that answers false outside the array answers a bool inside it too");
    static constexpr bool kDrops = requires(Element e) { Traits::drop(e); };
    static_assert(!kDrops || std::is_trivially_copyable_v<Element>, "a dropped element is still read after a move");
    static_assert(!kDrops || (!requires { Traits::kTakesElementFirst; } &&
                              !requires(lua_State* L, const View& v) { Traits::room(L, v, 2); }),
                  "an error raised while a taken element is held would leak its reference");

    static View* self(lua_State* L) {
        auto* v = static_cast<View*>(LuaBinding::to_native(L, &Traits::bound().descriptor, 1, nullptr));
        if constexpr (requires(const View& view) { Traits::valid(view); }) {
            if (!v || !Traits::valid(*v)) luaL_argerror(L, 1, Traits::kName);
        } else {
            if (!v) luaL_argerror(L, 1, Traits::kName);
        }
        return v;
    }
    // A 1-based index checked against [1, count + extra], as 0-based.
    static int32_t index_arg(lua_State* L, int arg, const View& v, int32_t extra, const char* what) {
        const int32_t n = Traits::count(v);
        if constexpr (requires { Traits::position(L, arg, n); }) {
            return Traits::position(L, arg, n + extra);
        } else {
            const lua_Integer i = luaL_checkinteger(L, arg);
            if (i < 1 || i > n + extra) luaL_error(L, "%s: index %d outside 1-%d", what, static_cast<int>(i), n + extra);
            return static_cast<int32_t>(i - 1);
        }
    }
    // Traits whose insert answers a bool may refuse an element (a full fixed list): append then
    // answers false and insert raises a script error.
    static bool stored(View& v, int32_t i, Element e) {
        if constexpr (std::is_same_v<decltype(Traits::insert(v, i, e)), bool>) {
            return Traits::insert(v, i, e);
        } else {
            Traits::insert(v, i, e);
            return true;
        }
    }
    static int get(lua_State* L) {
        View* v = self(L);
        if constexpr (requires { Traits::kGetOutsideGivesNil; }) {
            const lua_Integer i = luaL_checkinteger(L, 2);
            if (i < 1 || i > Traits::count(*v)) {
                lua_pushnil(L);
                return 1;
            }
            Traits::push(L, *v, static_cast<int32_t>(i - 1));
            return 1;
        }
        Traits::push(L, *v, index_arg(L, 2, *v, 0, "get"));
        return 1;
    }
    static int iterate_next(lua_State* L) {
        View* v = self(L);
        lua_Integer i;
        if constexpr (requires { Traits::kStepKeyOptional; }) i = luaL_optinteger(L, 2, 0);
        else i = luaL_checkinteger(L, 2);
        if (i < 0 || i >= Traits::count(*v)) {
            if constexpr (requires { Traits::kStepPastEndGivesNothing; }) return 0;
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, i + 1);
        Traits::push(L, *v, static_cast<int32_t>(i));
        return 2;
    }
    static int iterate(lua_State* L) {
        self(L);
        return lua_index_iteration(L, iterate_next);
    }
    // Traits may read the array an element joins when taking it.
    static Element take(lua_State* L, const View& v, int arg) {
        if constexpr (requires { Traits::take(L, v, arg); }) return Traits::take(L, v, arg);
        else return Traits::take(L, arg);
    }
    static void room(lua_State* L, const View& v, int arg) {
        if constexpr (requires { Traits::room(L, v, arg); }) Traits::room(L, v, arg);
    }
    static void drop(const Element& e) {
        if constexpr (kDrops) Traits::drop(e);
    }
    static int refused(lua_State* L) {
        if constexpr (requires { Traits::kRefusedMessage; }) return luaL_error(L, "%s", Traits::kRefusedMessage);
        else return luaL_error(L, "insert: the list is full");
    }
    static int append(lua_State* L) {
        View* v = self(L);
        constexpr bool kRaises = requires { Traits::kAppendRaisesWhenRefused; };
        if constexpr (kRaises && requires(const View& view) { Traits::full(view); }) {
            if (Traits::full(*v)) return refused(L);
        }
        Element e = take(L, *v, 2);
        room(L, *v, 2);
        const bool done = stored(*v, Traits::count(*v), e);
        drop(e);
        if (kRaises && !done) return refused(L);
        lua_pushboolean(L, done ? 1 : 0);
        return 1;
    }
    static int set(lua_State* L) {
        View* v = self(L);
        if constexpr (requires { Traits::kSetOutsideIgnored; }) {
            const lua_Integer i = luaL_checkinteger(L, 2);
            Element e = take(L, *v, 3);
            if (i >= 1 && i <= Traits::count(*v)) Traits::set(*v, static_cast<int32_t>(i - 1), std::move(e));
            drop(e);
        } else {
            const int32_t i = index_arg(L, 2, *v, 0, "set");
            Element e = take(L, *v, 3);
            Traits::set(*v, i, std::move(e));
            drop(e);
        }
        return 0;
    }
    // Where insert finds its element and its position among the script's arguments.
    static constexpr bool kPositionFirst = requires { Traits::kInsertPositionFirst; };
    static constexpr int kInsertElementArg = kPositionFirst ? 3 : 2;
    static constexpr int kInsertPositionArg = kPositionFirst ? 2 : 3;
    // The 0-based position of insert (1 to count + 1 in the script), or -1 when it lies outside
    // and the traits answer false for that.
    static int32_t insert_position(lua_State* L, const View& v) {
        if constexpr (requires { Traits::kInsertOutsideAnswersFalse; }) {
            const lua_Integer i = luaL_checkinteger(L, kInsertPositionArg);
            return i >= 1 && i <= Traits::count(v) + 1 ? static_cast<int32_t>(i - 1) : -1;
        } else {
            return index_arg(L, kInsertPositionArg, v, 1, "insert");
        }
    }
    static int insert_element(lua_State* L, View& v, int32_t i, Element e) {
        if (i < 0) {
            drop(e);
            lua_pushboolean(L, 0);
            return 1;
        }
        room(L, v, kInsertElementArg);
        const bool done = stored(v, i, std::move(e));
        drop(e);
        if constexpr (requires { Traits::kInsertAnswers; }) {
            lua_pushboolean(L, done ? 1 : 0);
            return 1;
        } else {
            if (!done) return refused(L);
            return 0;
        }
    }
    // insert(element, index), or insert(index, element) with kInsertPositionFirst: index 1 to
    // count + 1; the tail moves up.
    static int insert(lua_State* L) {
        View* v = self(L);
        if constexpr (requires(const View& view) { Traits::full(view); }) {
            if (Traits::full(*v)) return refused(L);
        }
        if constexpr (requires { Traits::kTakesElementFirst; }) {
            Element e = take(L, *v, kInsertElementArg);
            return insert_element(L, *v, insert_position(L, *v), std::move(e));
        } else {
            const int32_t i = insert_position(L, *v);
            return insert_element(L, *v, i, take(L, *v, kInsertElementArg));
        }
    }
    static int clear(lua_State* L) {
        Traits::clear(*self(L));
        return 0;
    }
    static int length(lua_State* L) {
        lua_pushinteger(L, Traits::count(*self(L)));
        return 1;
    }
    static int to_table(lua_State* L) {
        View* v = self(L);
        const int32_t n = Traits::count(*v);
        lua_createtable(L, n, 0);
        for (int32_t i = 0; i < n; ++i) {
            Traits::push(L, *v, i);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }

    // The property keys (`count`, `items`) and the method names of iterate and append, unless the
    // traits name others (kCountKey, kTableKey, kIterateKey, kAppendKey).
    static constexpr const char* count_key() {
        if constexpr (requires { Traits::kCountKey; }) return Traits::kCountKey;
        else return "count";
    }
    static constexpr const char* table_key() {
        if constexpr (requires { Traits::kTableKey; }) return Traits::kTableKey;
        else return "items";
    }
    static constexpr const char* iterate_key() {
        if constexpr (requires { Traits::kIterateKey; }) return Traits::kIterateKey;
        else return "iterate";
    }
    static constexpr const char* append_key() {
        if constexpr (requires { Traits::kAppendKey; }) return Traits::kAppendKey;
        else return "append";
    }

    static constexpr bool kListsAt = !requires { Traits::kWithoutAt; };
    // Spelled out, not `auto`, so that a list is built only for the classes that register it.
    template <size_t N>
    using MethodList = std::array<LuaMethod, kListsAt ? N : N - 1>;
    // The methods that change the array are registered as writing their instance (lua_writes):
    // refused while running jobs hold any byte of it.
    static constexpr lua_CFunction kAppend = lua_writes<append>, kSet = lua_writes<set>,
                                   kInsert = lua_writes<insert>, kClear = lua_writes<clear>;
    static constexpr MethodList<7> kMethods = script_array_methods<kListsAt>(
        {{"get", get}, {"at", get}, {iterate_key(), iterate}, {append_key(), kAppend}, {"set", kSet},
         {"insert", kInsert}, {"clear", kClear}});
    static constexpr MethodList<4> kFixedMethods =
        script_array_methods<kListsAt>({{"get", get}, {"at", get}, {iterate_key(), iterate}, {"set", kSet}});
    static constexpr MethodList<6> kFixedSequenceMethods = script_array_methods<kListsAt>(
        {{"get", get}, {"at", get}, {iterate_key(), iterate}, {"set", kSet}, {"__len", length}, {"__ipairs", iterate}});
    // kMethods with `#a` (the count) and `ipairs(a)` (the iterate triple).
    static constexpr MethodList<9> kSequenceMethods = script_array_methods<kListsAt>(
        {{"get", get}, {"at", get}, {iterate_key(), iterate}, {append_key(), kAppend}, {"set", kSet},
         {"insert", kInsert}, {"clear", kClear}, {"__len", length}, {"__ipairs", iterate}});
    // kMethods with the count and the table as methods under their keys, in place of properties.
    static constexpr MethodList<9> kMethodsWithCountAndTable = script_array_methods<kListsAt>(
        {{"get", get}, {"at", get}, {iterate_key(), iterate}, {append_key(), kAppend}, {"set", kSet},
         {"insert", kInsert}, {"clear", kClear}, {count_key(), length}, {table_key(), to_table}});
    static constexpr LuaProperty kProperties[] = {{count_key(), length, nullptr}, {table_key(), to_table, nullptr}};
};
