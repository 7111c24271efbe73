// Script classes of the tag tables: TagRecordA, NamePair, NamePairArray, TagRecordB, NameTriple,
// NameTripleArray, TagRecordC, SelectionHistory and TagTables.
//
// Pair arrays own their pairs: appending, setting or inserting stores a heap copy of the given
// pair, and clearing frees the copies, so a script-made pair never ends up freed by a record
// and a loaded record's pairs are never freed by the collector.
#include <cstring>
#include <new>

#include "game/data/tags/data_script.h"
#include "game/data/tags/tag_tables.h"
#include "game/records/match_state.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_record_array.h"

// Both classes are defined outside this file. The first types argument 3 of the flagged draw, the
// second the state argument of the plain draw.
extern LuaBoundClass g_record_tag_c_set_class;
extern LuaBoundClass g_match_state_class;

// These objects sit outside the unnamed namespace, so other source files can name them with
// extern, as this one does with the two above.
LuaBoundClass g_tag_record_a_class;
LuaBoundClass g_name_pair_class;
LuaBoundClass g_name_pair_array_class;
LuaBoundClass g_tag_record_b_class;
LuaBoundClass g_name_triple_class;
LuaBoundClass g_name_triple_array_class;
LuaBoundClass g_tag_record_c_class;
LuaBoundClass g_selection_history_class;
LuaBoundClass g_tag_tables_class;

namespace {

// Pushes exactly one value in both cases, nil for a null object, so a caller can return the result
// directly as its Lua result count.
int push_ref(lua_State* L, LuaBoundClass& bound, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &bound.descriptor, object);
}

// ---- NamePair ----------------------------------------------------------------------------------
NamePair* new_pair_copy(const NamePair& source) {
    void* p = engine_heap().allocate(sizeof(NamePair), 16);
    // Thrown before a name reference is taken, so a failed allocation leaves no reference behind.
    if (!p) throw std::bad_alloc();
    auto* pair = static_cast<NamePair*>(p);
    pair->first = name_add_ref(source.first ? source.first : StringPool::instance().empty());
    pair->second = name_add_ref(source.second ? source.second : StringPool::instance().empty());
    return pair;
}
// A pair the array frees may have been handed to a script (get, at, iterate): that value reads
// as destroyed from now on.
void free_pair(NamePair* pair) {
    if (!pair) return;
    LuaBinding::detach_handed_out(pair);
    pair->release();
    engine_heap().free(pair);
}

void construct_pair(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    auto* pair = static_cast<NamePair*>(object);
    // Both names must be null before the string checks. luaL_checkstring leaves by a Lua error on
    // a wrong argument, and assign replaces whatever names it finds, so neither may meet
    // uninitialised pointers.
    pair->first = nullptr;
    pair->second = nullptr;
    const char* a = luaL_checkstring(L, first_arg);
    const char* b = luaL_checkstring(L, first_arg + 1);
    pair->assign(NameArg(a), NameArg(b));
}
// Drops the two names but leaves the pair's memory alone, unlike free_pair, which is for pairs
// that an array allocated.
void destruct_pair(LuaClassDescriptor*, void* object) { static_cast<NamePair*>(object)->release(); }
void pair_members(LuaClassBuilder& b) {
    b.field("first", &NamePair::first).field("second", &NamePair::second);
}

// ---- NamePairArray -----------------------------------------------------------------------------
NamePair* pair_at(const NamePairArray& a, int32_t i) {
    NamePair* p;
    std::memcpy(&p, const_cast<NamePairArray&>(a).at(i), sizeof p);
    return p;
}
// Frees from the last pair to the first, then sets count to 0. The slots keep their old pointer
// values, so count alone tells which slots are live.
void clear_pairs(NamePairArray& a) {
    for (int32_t i = a.count - 1; i >= 0; --i) free_pair(pair_at(a, i));
    a.count = 0;
}
// Deep copy: with three pairs in the source, the target ends up with three newly allocated pairs
// and shares no pair pointer with it. What the target held before is freed first, so it must be an
// initialised array.
void copy_pairs(NamePairArray& to, const NamePairArray& from) {
    // Copying an array onto itself has to stop here, since clearing the target would free the
    // pairs about to be read.
    if (&to == &from) return;
    clear_pairs(to);
    for (int32_t i = 0; i < from.count && i < 4; ++i) {
        NamePair* copy = new_pair_copy(*pair_at(from, i));
        to.push_back(&copy);
    }
}

// Gives a borrowed pointer to the script's own pair. The array code copies it before storing, so
// ownership does not move.
const NamePair* pair_arg(lua_State* L, int arg) {
    return static_cast<const NamePair*>(LuaBinding::to_native(L, &g_name_pair_class.descriptor, arg, nullptr));
}
void construct_pairs(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = static_cast<NamePairArray*>(object);
    a->init();
    // Sets the four pointer slots to null, so unused slots do not hold leftover bytes.
    std::memset(a->elements, 0, sizeof a->elements);
}
void destruct_pairs(LuaClassDescriptor*, void* object) { clear_pairs(*static_cast<NamePairArray*>(object)); }
// Works in two ways. With a null out it only returns the address of the script's array; with an
// out array it also deep-copies into it, which is how assigning to a record's pairs works. If the
// conversion yields null, out stays as it was.
void* pairs_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    void* p = LuaBinding::to_native(L, d, arg, nullptr);
    if (out && p) copy_pairs(*static_cast<NamePairArray*>(out), *static_cast<const NamePairArray*>(p));
    return p;
}

int32_t pairs_size() { return sizeof(NamePairArray); }

// Appended and inserted pairs are copies that the array owns; a full array refuses them.
struct NamePairArrayTraits {
    using View = NamePairArray;
    using Element = const NamePair*;
    static constexpr const char* kName = "NamePairArray";
    static constexpr bool kInsertAnswers = true;
    static LuaBoundClass& bound() { return g_name_pair_array_class; }
    static int32_t count(const View& a) { return a.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return check_data_position(L, arg, last); }
    // Pairs go out through push_handed_out instead of push_ref because the array may free them
    // later; free_pair then detaches the values that scripts still hold.
    static void push(lua_State* L, const View& a, int32_t i) {
        LuaBinding::push_handed_out(L, g_name_pair_class, pair_at(a, i));
    }
    static Element take(lua_State* L, int arg) { return pair_arg(L, arg); }
    static bool insert(View& a, int32_t i, Element pair) {
        // The check for space comes before the copy is made, so a refused insert has nothing to
        // free.
        if (a.count >= a.capacity) return false;
        NamePair* copy = new_pair_copy(*pair);
        // The address of the pointer is passed because an element of this array is the pointer
        // itself.
        a.insert_value_at(&copy, i);
        return true;
    }
    static void set(View& a, int32_t i, Element pair) {
        NamePair* old = pair_at(a, i);
        // Storing a pair into the slot it already occupies changes nothing. Without this test the
        // pair would be replaced by a copy and freed, and the script's value for it would read as
        // destroyed.
        if (old == pair) return;
        // The copy is made and stored before the old pair is freed, so the slot does not point at
        // freed memory in between. If the allocation throws, the old pair is still in place.
        NamePair* copy = new_pair_copy(*pair);
        a.set_at(i, &copy);
        free_pair(old);
    }
    static void clear(View& a) { clear_pairs(a); }
};
using NamePairScriptArray = ScriptRecordArray<NamePairArrayTraits>;

// ---- NameTriple / NameTripleArray ----------------------------------------------------------------
void triple_members(LuaClassBuilder& b) {
    // The script names do not line up with the C++ members. For a triple {a, b, c}, a script reads
    // a as first, b as middle and c as second; the member called second is the script's middle.
    b.field_readonly("first", &NameTriple::first)
        .field_readonly("middle", &NameTriple::second)
        .field_readonly("second", &NameTriple::third);
}
const NameTriple* triple_arg(lua_State* L, int arg) {
    return static_cast<const NameTriple*>(LuaBinding::to_native(L, &g_name_triple_class.descriptor, arg, nullptr));
}
// Fills a slot as raw memory: it takes a reference on each name, with the empty name for null, and
// overwrites the bytes without releasing what was there. Use it only on a fresh slot from
// insert_at; an occupied slot goes through set below.
void store_triple(void* slot, const NameTriple& t) {
    NameHandle* e = StringPool::instance().empty();
    const NameTriple copy{name_add_ref(t.first ? t.first : e), name_add_ref(t.second ? t.second : e),
                          name_add_ref(t.third ? t.third : e)};
    // NameTriple has no destructor, so the references taken for the local copy pass to the slot
    // with these bytes.
    std::memcpy(slot, &copy, sizeof copy);
}
void construct_triples(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<NameTripleArray*>(object)->init();
}
void destruct_triples(LuaClassDescriptor*, void* object) { static_cast<NameTripleArray*>(object)->clear(); }
// The target is cleared first, which also releases its names, hence the test for self-copy. It
// then holds no triples and receives at most four, which is its capacity, so insert_at has space
// for each.
void copy_triples(NameTripleArray& to, const NameTripleArray& from) {
    if (&to == &from) return;
    to.clear();
    for (int32_t i = 0; i < from.count && i < 4; ++i) store_triple(to.insert_at(to.count), from.triple(i));
}
void* triples_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    void* p = LuaBinding::to_native(L, d, arg, nullptr);
    if (out && p) copy_triples(*static_cast<NameTripleArray*>(out), *static_cast<const NameTripleArray*>(p));
    return p;
}
int32_t triples_size() { return sizeof(NameTripleArray); }

// Triples are stored by value with their own name references; a full array refuses one.
struct NameTripleArrayTraits {
    using View = NameTripleArray;
    using Element = NameTriple;
    static constexpr const char* kName = "NameTripleArray";
    static constexpr bool kInsertAnswers = true;
    static LuaBoundClass& bound() { return g_name_triple_array_class; }
    static int32_t count(const View& a) { return a.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) { return check_data_position(L, arg, last); }
    // Passes the address of the slot inside the array, not of a separate copy as with pairs,
    // because triples are stored by value.
    static void push(lua_State* L, View& a, int32_t i) { push_ref(L, g_name_triple_class, &a.triple(i)); }
    // Copies the three pointers without taking references. The copy matters when the argument is
    // an element of the same array: opening a slot for an insert cannot change the values about to
    // be stored.
    static Element take(lua_State* L, int arg) { return *triple_arg(L, arg); }
    static bool insert(View& a, int32_t i, const Element& t) {
        void* slot = a.insert_at(i);
        // A null slot means the array was full. No references have been taken at that point, so
        // the refusal needs no clean-up.
        if (slot) store_triple(slot, t);
        return slot != nullptr;
    }
    // Replaces the names one at a time and leaves alone those whose handle is already the same, so
    // setting a triple to itself does nothing. A null name that differs from the slot's is stored
    // as the empty name.
    static void set(View& a, int32_t i, const Element& t) {
        NameTriple& slot = a.triple(i);
        NameHandle* const* from[] = {&t.first, &t.second, &t.third};
        NameHandle** to[] = {&slot.first, &slot.second, &slot.third};
        for (int k = 0; k < 3; ++k)
            if (*to[k] != *from[k]) name_assign(*to[k], *from[k] ? *from[k] : StringPool::instance().empty());
    }
    static void clear(View& a) { a.clear(); }
};
using NameTripleScriptArray = ScriptRecordArray<NameTripleArrayTraits>;

// ---- records -----------------------------------------------------------------------------------
void construct_record_a(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TagRecordA*>(object)->init();
}
void destruct_record_a(LuaClassDescriptor*, void* object) { static_cast<TagRecordA*>(object)->release_names(); }
int record_a_has_tag(lua_State* L) {
    const TagRecordA* r = lua_self<TagRecordA>(L, g_tag_record_a_class);
    lua_pushboolean(L, r->has_tag(NameArg(luaL_checkstring(L, 2))));
    return 1;
}
void record_a_members(LuaClassBuilder& b) {
    // The names have no script setter, and the null third argument of add_member leaves tag_count
    // without one too.
    b.field_readonly("name_1", &TagRecordA::name_1)
        .field_readonly("name_2", &TagRecordA::name_2)
        .field_readonly("name_3", &TagRecordA::name_3)
        .add_member("tag_count", &TagRecordA::tag_count, nullptr, push_uint32_field);
}

void construct_record_b(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TagRecordB*>(object)->init();
}
// Flags of 0 keep bit 0 clear, so destroy releases the name and the pairs but does not free the
// record's own memory.
void destruct_record_b(LuaClassDescriptor*, void* object) { TagRecordB::destroy(static_cast<TagRecordB*>(object), 0); }
int record_b_has_tag(lua_State* L) {
    const TagRecordB* r = lua_self<TagRecordB>(L, g_tag_record_b_class);
    lua_pushboolean(L, r->has_tag(NameArg(luaL_checkstring(L, 2))));
    return 1;
}
// Hands the script the array inside the record, so appending to record.pairs changes the record
// itself.
int push_pairs_member(lua_State* L, const void* field) { return push_ref(L, g_name_pair_array_class, field); }
int set_pairs_member(lua_State* L, int arg, void* field) {
    // This reaches pairs_to_native with the record's array as out, so the record gets its own
    // copies. After r.pairs = list, later changes to list do not show in r, and r.pairs = r.pairs
    // stops at the self-copy test.
    g_name_pair_array_class.descriptor.to_native(L, &g_name_pair_array_class.descriptor, arg, field);
    return 0;
}
void record_b_members(LuaClassBuilder& b) {
    b.field_readonly("name", &TagRecordB::name)
        .add_member("pairs", &TagRecordB::pairs, set_pairs_member, push_pairs_member)
        .add_member("tag_count", &TagRecordB::tag_count, nullptr, push_uint32_field);
}

int push_triples_member(lua_State* L, const void* field) { return push_ref(L, g_name_triple_array_class, field); }
void record_c_members(LuaClassBuilder& b) {
    // Scripts see the triples under the name pairs. The member has no setter, so a script cannot
    // assign another array to it.
    b.field_readonly("name", &TagRecordC::name)
        .add_member("pairs", &TagRecordC::triples, nullptr, push_triples_member);
}

// ---- SelectionHistory --------------------------------------------------------------------------
SelectionHistory* history_self(lua_State* L) { return lua_self<SelectionHistory>(L, g_selection_history_class); }
void construct_history(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SelectionHistory*>(object)->init();
}
void destruct_history(LuaClassDescriptor*, void* object) { static_cast<SelectionHistory*>(object)->release(); }
int history_add_record(lua_State* L) {
    SelectionHistory* h = history_self(L);
    const auto* rec =
        static_cast<const TagRecordC*>(LuaBinding::to_native(L, &g_tag_record_c_class.descriptor, 2, nullptr));
    // Only the hash is kept, not the record, so the history does not depend on the record staying
    // alive. The hash comes from the record's names, so records with the same hashed text count as
    // one.
    h->add(rec->identity_hash());
    return 0;
}
int history_contains(lua_State* L) {
    SelectionHistory* h = history_self(L);
    const auto* rec =
        static_cast<const TagRecordC*>(LuaBinding::to_native(L, &g_tag_record_c_class.descriptor, 2, nullptr));
    lua_pushboolean(L, h->contains(rec->identity_hash()));
    return 1;
}
int history_clear(lua_State* L) {
    // Forgets the hashes by count alone and leaves the storage in place for later additions; the
    // storage is given up in destruct_history.
    history_self(L)->hashes.count = 0;
    return 0;
}
int32_t history_size() { return sizeof(SelectionHistory); }

// ---- TagTables ---------------------------------------------------------------------------------
TagTables* tables_self(lua_State* L) { return lua_self<TagTables>(L, g_tag_tables_class); }
void construct_tables(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TagTables*>(object)->init();
}
// Records are released with the tables: a collected table leaks nothing.
void destruct_tables(LuaClassDescriptor*, void* object) { static_cast<TagTables*>(object)->release(); }
int32_t tables_size() { return sizeof(TagTables); }

int tables_load(lua_State* L) {
    // Loading appends. Calling load twice without a reset between them leaves the records of both
    // loads in the arrays.
    tables_self(L)->load(check_device_map(L, 2));
    return 0;
}
int tables_reset(lua_State* L) {
    tables_self(L)->clear();
    return 0;
}
// One step of a Lua for loop over a record array. With two records, i of 0 gives 1 and record 0, i
// of 1 gives 2 and record 1, and i of 2 gives nil and ends the loop. The class and the array must
// be given as a matching pair: the element is read as void*, so the compiler cannot notice a
// mismatch.
template <LuaBoundClass& Record, DynArray8 TagTables::*Array>
int tables_next(lua_State* L) {
    const TagTables* t = tables_self(L);
    const int64_t i = iteration_index(L, 2);
    const DynArray8& a = t->*Array;
    // The count is read again at each step, so a loop ends if the tables are emptied while it
    // runs. Testing the 64-bit index before narrowing it keeps a large value from wrapping into
    // range.
    if (i < 0 || i >= a.count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_ref(L, Record, a.as<void*>(static_cast<int32_t>(i)));
    return 2;
}
int tables_iterate_a(lua_State* L) {
    tables_self(L);
    return push_iteration(L, tables_next<g_tag_record_a_class, &TagTables::records_a>);
}
int tables_iterate_b(lua_State* L) {
    tables_self(L);
    return push_iteration(L, tables_next<g_tag_record_b_class, &TagTables::records_b>);
}
int tables_count(lua_State* L) {
    const TagTables* t = tables_self(L);
    lua_pushinteger(L, t->records_a.count);
    lua_pushinteger(L, t->records_b.count);
    lua_pushinteger(L, t->records_c.count);
    return 3;
}
// A missing or nil argument becomes a null pointer, which the drawing functions receive as their
// history.
const SelectionHistory* optional_history(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<const SelectionHistory*>(
        LuaBinding::to_native(L, &g_selection_history_class.descriptor, arg, nullptr));
}
Mask128 tag_c_set_arg(lua_State* L, int arg) {
    return Mask128::load(LuaBinding::to_native(L, &g_record_tag_c_set_class.descriptor, arg, nullptr));
}
// Turns the drawn records into a Lua array and releases the list, so the caller must not use
// picked afterwards. Releasing it frees only the list of pointers; the records still belong to the
// tables.
int push_records(lua_State* L, DynArray8& picked) {
    lua_createtable(L, 0, 10);
    for (int32_t i = 0; i < picked.count; ++i) {
        push_ref(L, g_tag_record_c_class, picked.as<void*>(i));
        // The table sits at -2 under the record just pushed. Its length plus one is the next
        // index, so three records land at 1, 2 and 3. A null record would be pushed as nil and
        // leave the length unchanged, so the next record takes that index.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    picked.release();
    return 1;
}
// pick_sequence(history, state, n, force): the match state's RecordTagC set is the situation.
int tables_pick_sequence(lua_State* L) {
    const TagTables* t = tables_self(L);
    const SelectionHistory* history = optional_history(L, 2);
    const auto* state = static_cast<const MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, 3, nullptr));
    // Taken by value, so the draw works on the set as it was at the call.
    const Mask128 have = state->situation_tags;
    const int32_t n = lua_check_int32(L, 4);
    const bool force = lua_toboolean(L, 5) != 0;
    // The list is created only after the arguments have been read. A bad argument raises a Lua
    // error that may jump past the rest of this function, and at that stage there is no list to
    // release.
    DynArray8 picked;
    picked.init(-1);
    t->pick_sequence(picked, history, have, n, force);
    return push_records(L, picked);
}
int tables_pick_sequence_flagged(lua_State* L) {
    const TagTables* t = tables_self(L);
    const SelectionHistory* history = optional_history(L, 2);
    // Takes the tag set directly, where pick_sequence reads it from a match state.
    const Mask128 have = tag_c_set_arg(L, 3);
    const int32_t n = lua_check_int32(L, 4);
    const bool flag = lua_toboolean(L, 6) != 0;
    DynArray8 picked;
    picked.init(-1);
    t->pick_sequence_flagged(picked, history, have, n, flag);
    return push_records(L, picked);
}

// ---- descriptions --------------------------------------------------------------------------------
template <typename T>
int32_t size_of() {
    return sizeof(T);
}

const LuaMethod kRecordAMethods[] = {{"has_tag", record_a_has_tag}};
const LuaClassSpec kRecordASpec{.name = "TagRecordA", .bound = &g_tag_record_a_class, .alignment = 16,
                                .size_of = size_of<TagRecordA>, .construct = construct_record_a,
                                .destruct = destruct_record_a, .methods = kRecordAMethods,
                                .members = record_a_members};
// The two constructor arguments are the strings that construct_pair reads at first_arg and
// first_arg + 1.
const LuaClassSpec kPairSpec{.name = "NamePair", .bound = &g_name_pair_class, .alignment = 8,
                             .size_of = size_of<NamePair>, .construct = construct_pair, .ctor_arg_count = 2,
                             .destruct = destruct_pair, .members = pair_members};

// An array pushes its elements with the pair class, so that class is listed as a prerequisite. The
// same reasoning links the chain from NamePair through NamePairArray and TagRecordB to TagTables.
LuaBoundClass* const kPairsFirst[] = {&g_name_pair_class};
const LuaClassSpec kPairsSpec{.name = "NamePairArray", .bound = &g_name_pair_array_class, .alignment = 8,
                              .size_of = pairs_size, .to_native = pairs_to_native, .construct = construct_pairs,
                              .destruct = destruct_pairs, .shared = true, .methods = NamePairScriptArray::kMethods,
                              .properties = NamePairScriptArray::kProperties, .prerequisites = kPairsFirst};
const LuaMethod kRecordBMethods[] = {{"has_tag", record_b_has_tag}};
LuaBoundClass* const kRecordBFirst[] = {&g_name_pair_array_class};
const LuaClassSpec kRecordBSpec{.name = "TagRecordB", .bound = &g_tag_record_b_class, .alignment = 16,
                                .size_of = size_of<TagRecordB>, .construct = construct_record_b,
                                .destruct = destruct_record_b, .methods = kRecordBMethods,
                                .members = record_b_members, .prerequisites = kRecordBFirst};

// No size or constructor is given, because triples reach scripts as elements of a NameTripleArray.
const LuaClassSpec kTripleSpec{.name = "NameTriple", .bound = &g_name_triple_class, .alignment = 8,
                               .members = triple_members};
LuaBoundClass* const kTriplesFirst[] = {&g_name_triple_class};
const LuaClassSpec kTriplesSpec{.name = "NameTripleArray", .bound = &g_name_triple_array_class, .alignment = 8,
                                .size_of = triples_size, .to_native = triples_to_native,
                                .construct = construct_triples, .destruct = destruct_triples, .shared = true,
                                .methods = NameTripleScriptArray::kMethods, .properties = NameTripleScriptArray::kProperties,
                                .prerequisites = kTriplesFirst};
LuaBoundClass* const kRecordCFirst[] = {&g_name_triple_array_class};
// Also without a constructor: here the records of this class come to scripts from the two drawing
// methods.
const LuaClassSpec kRecordCSpec{.name = "TagRecordC", .bound = &g_tag_record_c_class, .alignment = 16,
                                .members = record_c_members, .prerequisites = kRecordCFirst};

const LuaMethod kHistoryMethods[] = {
    {"add", history_add_record}, {"contains", history_contains}, {"clear", history_clear}};
LuaBoundClass* const kHistoryFirst[] = {&g_tag_record_c_class};
const LuaClassSpec kHistorySpec{.name = "SelectionHistory", .bound = &g_selection_history_class, .alignment = 8,
                                .size_of = history_size, .construct = construct_history,
                                .destruct = destruct_history, .methods = kHistoryMethods,
                                .prerequisites = kHistoryFirst};

const LuaMethod kTablesMethods[] = {{"load", tables_load},
                                    {"reset", tables_reset},
                                    {"iterate_a", tables_iterate_a},
                                    {"iterate_b", tables_iterate_b},
                                    {"counts", tables_count},
                                    {"pick_sequence", tables_pick_sequence},
                                    {"pick_sequence_flagged", tables_pick_sequence_flagged}};
// Lists the classes of the records that the methods push and of the history and tag set that they
// take as arguments.
LuaBoundClass* const kTablesFirst[] = {&g_tag_record_a_class, &g_tag_record_b_class, &g_tag_record_c_class,
                                       &g_selection_history_class, &g_record_tag_c_set_class};
const LuaClassSpec kTablesSpec{.name = "TagTables", .bound = &g_tag_tables_class, .alignment = 8,
                               .size_of = tables_size, .construct = construct_tables, .destruct = destruct_tables,
                               .methods = kTablesMethods, .prerequisites = kTablesFirst};

// Each spec above has its own line here; a class added to this file needs a bound object, a spec
// and a registration.
LUA_REGISTER_CLASS(kRecordASpec);
LUA_REGISTER_CLASS(kPairSpec);
LUA_REGISTER_CLASS(kPairsSpec);
LUA_REGISTER_CLASS(kRecordBSpec);
LUA_REGISTER_CLASS(kTripleSpec);
LUA_REGISTER_CLASS(kTriplesSpec);
LUA_REGISTER_CLASS(kRecordCSpec);
LUA_REGISTER_CLASS(kHistorySpec);
LUA_REGISTER_CLASS(kTablesSpec);

}  // namespace
