// Packed tables: value words, lookups, the conversions between value words and script values,
// and the PackedTableRef script class.
#include "script/binding/packed_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/binding/arena.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_packed_table_ref_class;
const uint32_t* g_packed_table_current;

// MurmurHash2 with a fixed seed. Dictionary entries are found by this value alone, so any change
// here makes existing blobs unreadable by name. Words are assembled byte by byte, which gives the
// same hash on every byte order and needs no alignment.
uint32_t packed_name_hash(const char* chars, size_t length) {
    constexpr uint32_t m = 0x5bd1e995u;
    const auto* p = reinterpret_cast<const unsigned char*>(chars);
    uint32_t h = 0xDEADBEEFu ^ static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        length -= 4;
    }
    // The one to three bytes left over fall through from the highest to the lowest, and only the
    // last case multiplies. With no bytes left, nothing is mixed in here.
    switch (length) {
        case 3: h ^= static_cast<uint32_t>(p[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<uint32_t>(p[1]) << 8; [[fallthrough]];
        case 1:
            h ^= p[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

namespace {

// Set to true in the class table by ref_members. A script reads it through script_index, which
// reaches the class table only when the packed data has no value under the same key.
constexpr const char* kMarkerKey = "__packed";
int g_node_cache_key;  // its address keys the registry table of node caches, per script state

// The low bits of a value word tell its kind: 1 is a float, 10 an integer, 100 a reference. An
// enumeration word has bit 13 set and the 13 bits below it clear, so no word matches two of these
// tests.
bool is_ref_word(uint32_t w) { return (w & 7u) == 4u; }
bool is_int_word(uint32_t w) { return (w & 3u) == 2u; }
bool is_enum_word(uint32_t w) { return (w & 0x3FFFu) == 0x2000u; }

float float_bits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

const char* blob_bytes(const uint32_t* base) { return reinterpret_cast<const char*>(base); }

// Binary search of {key, value} records (stride 8) for a key word.
uint32_t search_pairs(const void* records, uint32_t count, uint32_t key) {
    int32_t i = binary_search_stride(records, static_cast<int32_t>(count), &key, 8);
    if (i < 0) return kPackedNil;
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(records) + static_cast<size_t>(i) * 8 + 4, 4);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Blob checks.

struct BlobCheck {
    const uint32_t* w;
    size_t size;
    uint32_t n;
    uint32_t d;
    size_t last_zero;  // position of the last zero byte, or size when there is none
    std::string* error;

    bool fail(const char* why) const {
        if (error) *error = why;
        return false;
    }
    // A string must start in the dictionary part and have a zero byte at or after its start.
    // Comparing with the last zero byte proves that it ends inside the blob without scanning each
    // string.
    bool string_ok(uint32_t r) const { return r >= d && r < size && last_zero < size && r <= last_zero; }
    // A reference below d is a node index and must be less than n; from d on it is the byte
    // position of a string. With d = 64, reference 2 means node 2 and reference 80 the string at
    // byte 80. The two cannot collide, because the n offset words lie before d and so n is less
    // than d.
    bool word_ok(uint32_t v) const {
        if (!is_ref_word(v)) return true;
        uint32_t r = v >> 3;
        return r < d ? r < n : string_ok(r);
    }
};

// Checks one node: its offset must be word aligned, past the offset list and before the
// dictionary, and its full size must fit there too. The first word is read only after the offset
// has passed, since it supplies the kind and the counts. Sizes are summed in 64 bits, so large
// counts cannot wrap around.
bool check_node(const BlobCheck& c, uint32_t i) {
    const uint32_t off = c.w[kPackedHeaderWords + i];
    const uint64_t first = kPackedHeaderWords * 4ull + 4ull * c.n;
    if (off % 4 != 0 || off < first || static_cast<uint64_t>(off) + 4 > c.d) return c.fail("packed table: node offset outside the node area");
    const uint32_t* node = c.w + off / 4;
    uint64_t bytes = 0;
    switch (node[0] & 3u) {
        case 0: {
            const uint32_t a = PackedTable::array_length(node), p = PackedTable::pair_count(node);
            bytes = 4ull + 4ull * a + 8ull * p;
            if (off + bytes > c.d) return c.fail("packed table: table node runs past the node area");
            // Starts after the count word and covers the array values, then both the key and the
            // value of each pair.
            for (uint64_t k = 1; k < bytes / 4; ++k)
                if (!c.word_ok(node[k])) return c.fail("packed table: value word refers outside the blob");
            return true;
        }
        case 1:
            if (off + 8ull > c.d) return c.fail("packed table: vector node runs past the node area");
            if ((node[1] & 3u) == 3u) return c.fail("packed table: vector node of an unknown sub-kind");
            // Sub-kinds 0, 1 and 2 hold two, three and four floats, so they take 8, 12 and 16
            // bytes.
            bytes = (node[1] & 3u) * 4ull + 8ull;
            break;
        case 2: bytes = 16; break;
        default: bytes = 8; break;
    }
    if (off + bytes > c.d) return c.fail("packed table: vector node runs past the node area");
    return true;
}

// The enumeration word of the value at 1 (its enumeration's list position and its integer), or
// nothing when it is no enumeration value.
int enum_word_of(lua_State* L) {
    if (!lua_getmetatable(L, 1)) return 0;
    lua_pop(L, 1);
    lua_getfield(L, 1, "__enum_index");
    if (lua_type(L, -1) != LUA_TNUMBER) return 0;
    // Both compared as the numbers they are (a class table's field is a script's to set).
    const int32_t m = lua_enum_number(L, -1, 0, 0x1FF, -1);
    lua_getfield(L, 1, "value");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (lua_type(L, -1) != LUA_TNUMBER) return 0;
    const int32_t o = lua_enum_number(L, -1, 0, 0x1FF, -1);
    // Positions and values beyond 9 bits would spill into the other field.
    if (m < 0 || m > 0x1FF || o < 0 || o > 0x1FF) return 0;
    // Bits 23 to 31 take the list position and bits 14 to 22 the value. Position 3 with value 5
    // gives (3 * 512 + 5) * 16384 + 8192 = 25255936, which convert_value splits back into 3 and 5.
    lua_pushnumber(L, static_cast<lua_Number>(((static_cast<uint32_t>(m) << 9 | static_cast<uint32_t>(o)) << 14) | 0x2000u));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Script class.

PackedTableRef* self_ref(lua_State* L) { return lua_self<PackedTableRef>(L, g_packed_table_ref_class); }

// Converts a word taken from a node of ref's blob; base and dictionary must come along, because
// node and string references mean nothing without them.
void push_word(lua_State* L, const PackedTableRef& ref, uint32_t value) {
    PackedTable::convert_value({ref.base, value, ref.dictionary}, L);
}

// Looks in the packed data first and in the class table second, so a data key named like a method,
// such as keys, hides that method in index syntax. A nil value in the data counts as missing and
// also falls through to the class table.
int script_index(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    if (PackedTable::table_node(*ref)) {
        const uint32_t w = PackedTable::encode_value(*ref, L, 2).value;
        if (w != kPackedAbsent) {
            // Integer keys go through child_at because they may sit in the array part; other keys
            // can exist only among the pairs.
            const uint32_t v = is_int_word(w) ? PackedTable::child_at(*ref, static_cast<int32_t>(w) >> 2).value
                                              : PackedTable::pair_value(*ref, w);
            if (v != kPackedNil) {
                push_word(L, *ref, v);
                return 1;
            }
        }
    }
    // Methods and the marker live in the class table.
    lua_getmetatable(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

// Counts the array part alone, including nil slots; pairs are not counted. A reference that is no
// table has length 0.
int script_length(lua_State* L) {
    const uint32_t* node = PackedTable::table_node(*self_ref(L));
    lua_pushinteger(L, node ? PackedTable::array_length(node) : 0);
    return 1;
}

// Serves as __newindex, so an assignment to a packed table from a script is dropped without an
// error.
int return_zero(lua_State*) { return 0; }

// Takes the previous index and returns the next one with its value. With three elements, index 0
// reads node[1] and returns 1, and index 3 ends the loop. A nil slot ends it as well, even when
// later slots are filled.
int script_array_next(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const uint32_t* node = PackedTable::table_node(*ref);
    if (node && i >= 0 && i < static_cast<lua_Integer>(PackedTable::array_length(node)) && node[1 + i] != 0) {
        lua_pushinteger(L, i + 1);
        push_word(L, *ref, node[1 + i]);
        return 2;
    }
    lua_pushnil(L);
    return 1;
}

int script_ipairs(lua_State* L) {
    self_ref(L);
    return lua_index_iteration(L, script_array_next);
}

// The position lives in the closure's upvalue, and the key Lua passes back is ignored, so no
// search is needed to resume. Positions run through the array and then the pairs: with 2 array
// slots and 3 pairs, 0 and 1 are array slots and 2 to 4 are pairs.
int script_pairs_next(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    const uint32_t* node = PackedTable::table_node(*ref);
    if (!node) {
        lua_pushnil(L);
        return 1;
    }
    const uint32_t a = PackedTable::array_length(node), n = PackedTable::pair_count(node);
    lua_Integer p = lua_tointeger(L, lua_upvalueindex(1));
    if (p < 0) p = 0;
    for (; p < a; ++p) {
        if (node[1 + p] == 0) continue;
        lua_pushinteger(L, p + 1);
        lua_replace(L, lua_upvalueindex(1));
        lua_pushinteger(L, p + 1);
        push_word(L, *ref, node[1 + p]);
        return 2;
    }
    const PackedPair* pairs = PackedTable::pairs(node);
    for (; p - a < n; ++p) {
        const PackedPair& pair = pairs[p - a];
        if (pair.value == 0) continue;
        // Store the next position before pushing the results, so that the following call starts
        // past this pair.
        lua_pushinteger(L, p + 1);
        lua_replace(L, lua_upvalueindex(1));
        push_word(L, *ref, pair.key);
        push_word(L, *ref, pair.value);
        return 2;
    }
    // Keep the end position, so that further calls go on returning nil.
    lua_pushinteger(L, p);
    lua_replace(L, lua_upvalueindex(1));
    lua_pushnil(L);
    return 1;
}

// Each call makes a new closure with its own position, so nested loops over one table do not
// disturb each other.
int script_pairs(lua_State* L) {
    self_ref(L);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, script_pairs_next, 1);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int script_tostring(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    const uint32_t* node = PackedTable::table_node(*ref);
    PathString text;
    text.init();
    text.format("PackedTableRef: node %p of blob %p", static_cast<const void*>(node ? node : ref->base),
                static_cast<const void*>(ref->base));
    lua_pushlstring(L, text.data, static_cast<size_t>(text.length));
    return 1;
}

// An optional position of unpack, truncated like an integer argument and clamped to +-2^61 so
// the count j - i + 1 cannot overflow (positions that far out read as nil anyway); NaN is refused.
lua_Integer unpack_bound(lua_State* L, int arg, lua_Integer absent) {
    if (lua_isnoneornil(L, arg)) return absent;
    const double v = luaL_checknumber(L, arg);
    if (std::isnan(v)) luaL_argerror(L, arg, "number expected, got NaN");
    constexpr double kLimit = 2305843009213693952.0;  // 2^61
    return static_cast<lua_Integer>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

int script_unpack(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    const uint32_t* node = PackedTable::table_node(*ref);
    const lua_Integer a = node ? PackedTable::array_length(node) : 0;
    const lua_Integer i = unpack_bound(L, 2, 1);
    lua_Integer j = unpack_bound(L, 3, -1);
    // -1 stands for the array length, whether it was passed or came from a missing argument.
    if (j == -1) j = a;
    if (j < i) return 0;
    const lua_Integer count = j - i + 1;
    // The limit is tested before the cast to int, so the count handed to lua_checkstack always
    // fits. The loop below relies on that reserved stack space.
    if (count > 0x7FFF || !lua_checkstack(L, static_cast<int>(count))) return luaL_error(L, "too many results to unpack");
    // On an array of 3, unpack(2, 4) pushes node[2], node[3] and nil, and returns 3 results.
    for (lua_Integer k = i; k <= j; ++k) {
        // Positions outside the array read as nil.
        if (k >= 1 && k <= a) push_word(L, *ref, node[k]);
        else lua_pushnil(L);
    }
    return static_cast<int>(count);
}

// Builds a new table that has the packed table's keys as its keys and false as every value, so a
// test for a key must compare with nil rather than rely on truth.
int script_keys(lua_State* L) {
    const PackedTableRef* ref = self_ref(L);
    const uint32_t* node = PackedTable::table_node(*ref);
    lua_newtable(L);
    if (!node) return 1;
    const uint32_t a = PackedTable::array_length(node), n = PackedTable::pair_count(node);
    for (uint32_t k = 0; k < a; ++k) {
        if (node[1 + k] == 0) continue;
        lua_pushboolean(L, 0);
        lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
    const PackedPair* pairs = PackedTable::pairs(node);
    for (uint32_t k = 0; k < n; ++k) {
        push_word(L, *ref, pairs[k].key);
        // A key that is nil or not a number cannot index a table.
        if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)))) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushboolean(L, 0);
        lua_rawset(L, -3);
    }
    return 1;
}

// With no blob, table_node gives null, so an instance built this way acts as an empty table:
// length 0 and nothing to iterate.
void construct_ref(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<PackedTableRef*>(object) = {nullptr, 0, nullptr};
}

void ref_members(LuaClassBuilder& b) {
    // The class table is on top while its members are added: the marker goes beside the methods.
    lua_pushboolean(b.L, 1);
    lua_setfield(b.L, -2, kMarkerKey);
}

const LuaMethod kRefMethods[] = {
    {"__index", script_index},     {"__len", script_length},     {"__newindex", return_zero},
    {"__ipairs", script_ipairs},   {"__pairs", script_pairs},    {"__tostring", script_tostring},
    {"ipairs", script_ipairs},     {"pairs", script_pairs},      {"unpack", script_unpack},
    {"keys", script_keys},
};

const LuaClassSpec kPackedTableRefSpec{
    .name = "PackedTableRef",
    .bound = &g_packed_table_ref_class,
    .storage = kLuaStorageObject,
    .alignment = 8,
    .size_of = lua_size_of<PackedTableRef>,
    .to_native = default_to_native,
    .push = default_push,
    .new_instance = default_new_instance,
    .construct = construct_ref,
    .ctor_arg_count = 0,
    .methods = kRefMethods,
    .members = ref_members,
};
LUA_REGISTER_CLASS(kPackedTableRefSpec);

// Pushes the vector node's value through its value class.
void push_vector(lua_State* L, const uint32_t* node) {
    float f[4] = {0, 0, 0, 0};
    const uint32_t kind = node[0] & 3u;
    const uint32_t sub = node[1] & 3u;
    f[0] = float_bits(node[0] & ~3u);
    f[1] = float_bits(kind == 1 ? node[1] & ~3u : node[1]);
    // Kind 2 has four floats and kind 3 two; kind 1 has sub + 2. For sub-kind 1 that is three, and
    // f[3] stays 0.
    const uint32_t n = kind == 2 ? 4 : kind == 3 ? 2 : sub + 2;
    for (uint32_t k = 2; k < n; ++k) f[k] = float_bits(node[k]);
    LuaBoundClass* c;
    if (kind == 2) c = &g_float4_value_c_class;
    else if (kind == 3) c = &g_float2_value_b_class;
    else if (sub == 0) c = &g_float2_value_class;
    else if (sub == 1) c = &g_float4_value_class;  // x, y, z with w = 0
    else c = &g_float4_value_b_class;
    c->descriptor.push(L, &c->descriptor, f);
}

// Leaves the map from blob address to node cache on the stack, creating it in the registry on
// first use. Raw access keeps metamethods out of it.
void push_cache_map(lua_State* L) {
    lua_pushlightuserdata(L, &g_node_cache_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlightuserdata(L, &g_node_cache_key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Installs an empty cache for the blob in place of any earlier one, and leaves it on the stack.
// Its values are weak, so a node's object can be collected once no script holds it, while the
// cache itself stays until it is dropped or replaced.
void new_node_cache(lua_State* L, const uint32_t* blob, int array_hint) {
    push_cache_map(L);
    lua_createtable(L, array_hint > 0 ? array_hint : 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<uint32_t*>(blob));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PackedTableRef PackedTable::root(const uint32_t* blob) { return {blob, kPackedRootValue, blob + blob[2] / 4}; }

// Validates a blob before other functions follow its offsets. The order matters: size and
// alignment come before the first word is read, and the dictionary's place is proved before its
// count is used. Without nodes, the check stops after the header and dictionary and leaves the
// nodes unread.
bool PackedTable::check(const void* blob, size_t size, bool nodes, std::string* error) {
    BlobCheck c{static_cast<const uint32_t*>(blob), size, 0, 0, size, error};
    if (!blob || size < kPackedHeaderWords * 4 || size % 4 != 0) return c.fail("packed table: blob too short or not whole words");
    if (reinterpret_cast<uintptr_t>(blob) % 4 != 0) return c.fail("packed table: blob not word aligned");
    c.n = c.w[1];
    c.d = c.w[2];
    if (kPackedHeaderWords * 4ull + 4ull * c.n > c.d) return c.fail("packed table: node offsets overlap the dictionary");
    if (c.d % 4 != 0 || static_cast<uint64_t>(c.d) + 4 > size) return c.fail("packed table: dictionary offset outside the blob");
    const unsigned char* bytes = static_cast<const unsigned char*>(blob);
    // Scans backwards from the end of the blob, and no further than the dictionary start. If no
    // zero byte turns up, last_zero stays at size and string_ok refuses every string.
    for (size_t k = size; k > c.d; --k)
        if (bytes[k - 1] == 0) {
            c.last_zero = k - 1;
            break;
        }
    const uint32_t* dict = c.w + c.d / 4;
    const uint32_t e = (dict[0] >> 2) & kPackedMaxCount;
    if (c.d + 4ull + 8ull * e > size) return c.fail("packed table: dictionary runs past the blob");
    for (uint32_t k = 0; k < e; ++k) {
        // After the count word, entries are pairs of name hash and string reference, so the
        // reference of entry k is word 2 + 2k.
        const uint32_t v = dict[2 + 2 * k];
        if (!is_ref_word(v) || !c.string_ok(v >> 3)) return c.fail("packed table: dictionary entry is not a string of the blob");
    }
    if (!nodes) return true;
    if (c.n == 0) return c.fail("packed table: no root node");
    for (uint32_t i = 0; i < c.n; ++i)
        if (!check_node(c, i)) return false;
    // Node 0 is the root. Its kind can be read here because the loop above has already accepted
    // its offset.
    if ((c.w[c.w[kPackedHeaderWords] / 4] & 3u) != 0) return c.fail("packed table: root node is not a table");
    return true;
}

// Returns the node only when ref denotes a table. A ref without a blob, a plain value, a string,
// an index past the node count or a vector node all give null, which callers treat as an empty
// table.
const uint32_t* PackedTable::table_node(const PackedTableRef& ref) {
    if (!ref.base || !is_ref_word(ref.value)) return nullptr;
    const uint32_t r = ref.value >> 3;
    if (blob_bytes(ref.base) + r >= reinterpret_cast<const char*>(ref.dictionary) || r >= ref.base[1]) return nullptr;
    const uint32_t* node = ref.base + ref.base[kPackedHeaderWords + r] / 4;
    return (node[0] & 3u) == 0 ? node : nullptr;
}

// Finds the key word for a name, not the child itself: the result is the dictionary's string
// reference, which pair_value then looks up in a node. Names are matched by hash alone.
// kPackedAbsent means that the dictionary does not hold the name.
PackedTableRef PackedTable::find_child_by_hash(const PackedTableRef& ref, const char* chars, size_t length) {
    PackedTableRef out{ref.base, kPackedAbsent, ref.dictionary};
    if (!ref.dictionary) return out;
    const uint32_t h = packed_name_hash(chars, length);
    const uint32_t e = (ref.dictionary[0] >> 2) & kPackedMaxCount;
    const int32_t i = binary_search_stride(ref.dictionary + 1, static_cast<int32_t>(e), &h, 8);
    if (i >= 0) out.value = ref.dictionary[2 + 2 * i];
    return out;
}

uint32_t PackedTable::pair_value(const PackedTableRef& ref, uint32_t key) {
    const uint32_t* node = table_node(ref);
    return node ? search_pairs(pairs(node), pair_count(node), key) : kPackedNil;
}

// Goes from name to key word through the dictionary, then from key word to value through the
// pairs. An unknown name gives nil at once, without a search of the node.
PackedTableRef PackedTable::find_child(const PackedTableRef& ref, const char* name) {
    const uint32_t key = find_child_by_hash(ref, name, std::strlen(name)).value;
    if (key == kPackedAbsent) return {ref.base, kPackedNil, ref.dictionary};
    return {ref.base, pair_value(ref, key), ref.dictionary};
}

PackedTableRef PackedTable::child_at(const PackedTableRef& ref, int32_t k) {
    PackedTableRef out{ref.base, kPackedNil, ref.dictionary};
    const uint32_t* node = table_node(ref);
    if (!node) return out;
    // Array positions are 1-based and line up with node[k], since word 0 holds the counts. A nil
    // slot inside the array is final and the pairs are not tried. Other integers, including zero
    // and negatives, are searched for among the pairs.
    if (k >= 1 && static_cast<uint32_t>(k) <= array_length(node)) out.value = node[k];
    else out.value = search_pairs(pairs(node), pair_count(node), packed_int_word(k));
    return out;
}

// Turns a script value into the word it would have as a key in ref's blob, leaving the stack as it
// was. kPackedAbsent means that no such word exists, as for tables, functions and strings missing
// from the dictionary.
PackedTableRef PackedTable::encode_value(const PackedTableRef& ref, lua_State* L, int index) {
    PackedTableRef out{ref.base, kPackedAbsent, ref.dictionary};
    index = lua_absindex_compat(L, index);
    switch (lua_type(L, index)) {
        case LUA_TNIL: out.value = kPackedNil; break;
        case LUA_TBOOLEAN: out.value = lua_toboolean(L, index) ? kPackedTrue : kPackedFalse; break;
        case LUA_TNUMBER: {
            const double x = lua_tonumber(L, index);
            // The range test keeps the cast to int32_t defined, and NaN fails it too.
            if (x >= -2147483648.0 && x < 2147483648.0) {
                const int32_t t = static_cast<int32_t>(x);
                const uint32_t shifted = static_cast<uint32_t>(t) << 2;
                // An integer word has 30 bits for the number, so only whole numbers that survive
                // the shift both ways qualify. 5 becomes 22 and reads back as 5. 536870912 comes
                // back negative and is stored as a float instead, as is 0.5.
                if (static_cast<double>(static_cast<int32_t>(shifted) >> 2) == x) {
                    out.value = shifted | 2u;
                    break;
                }
            }
            const float f = static_cast<float>(x);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // The tag takes the lowest mantissa bit, which convert_value clears again. 0.5 has the
            // bits 0x3F000000 and becomes 0x3F000001.
            out.value = bits | 1u;
            break;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* s = lua_tolstring(L, index, &length);
            out.value = find_child_by_hash(ref, s, length).value;
            break;
        }
        case LUA_TUSERDATA: {
            // An enumeration value; read in protected mode, since any userdata may stand here.
            lua_pushcfunction(L, enum_word_of);
            lua_pushvalue(L, index);
            // Success and failure both leave exactly one value, a result or an error message, so
            // the single pop below balances the stack either way.
            if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TNUMBER)
                out.value = static_cast<uint32_t>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            break;
        }
        default: break;
    }
    return out;
}

// Pushes exactly one value for any word; words that match no kind give nil. Tables and vectors
// pass through the blob's node cache, so a node read again while its object is alive gives the
// same object.
void PackedTable::convert_value(const PackedTableRef& ref, lua_State* L) {
    const uint32_t w = ref.value;
    if (w == 0) {
        lua_pushnil(L);
    } else if (w & 1u) {
        lua_pushnumber(L, float_bits(w & ~1u));
    } else if (is_int_word(w)) {
        // The shift must be on the signed type, so that the sign bit is carried down: 0xFFFFFFFE
        // gives -1.
        lua_pushinteger(L, static_cast<int32_t>(w) >> 2);
    } else if (is_ref_word(w)) {
        const uint32_t r = w >> 3;
        if (!ref.base) {
            lua_pushnil(L);
        } else if (reinterpret_cast<const char*>(ref.base) + r >= reinterpret_cast<const char*>(ref.dictionary)) {
            lua_pushstring(L, blob_bytes(ref.base) + r);
        } else {
            // Node indexes run from 0 to the node count minus 1. Lua's array part starts at 1, so
            // the hint leaves out the root's index 0.
            push_node_cache(L, ref.base, static_cast<int>(ref.base[1]) - 1);
            lua_rawgeti(L, -1, static_cast<int>(r));
            if (!lua_isnil(L, -1)) {
                lua_remove(L, -2);
                return;
            }
            lua_pop(L, 1);
            const uint32_t* node = ref.base + ref.base[kPackedHeaderWords + r] / 4;
            if ((node[0] & 3u) == 0) {
                // The object keeps bare pointers into the blob, so the blob must stay in place for
                // as long as scripts can use the object.
                void* p = LuaBinding::new_instance(L, &g_packed_table_ref_class.descriptor,
                                                   static_cast<int32_t>(sizeof(PackedTableRef)), 0);
                *static_cast<PackedTableRef*>(p) = ref;
            } else {
                push_vector(L, node);
            }
            // One copy goes into the cache and the other stays on the stack as the result, which
            // also keeps it alive while the cache holds it weakly.
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, static_cast<int>(r));
            lua_remove(L, -2);
        }
    } else if (is_enum_word(w)) {
        // The lookup leaves a varying number of values behind, so each exit restores the stack
        // from this mark.
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_enum_list_ref);
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, -1, static_cast<int>(w >> 23));
            if (lua_istable(L, -1)) {
                lua_getfield(L, -1, "raw_get");
                lua_pushvalue(L, -2);
                lua_pushinteger(L, (w >> 14) & 0x1FFu);
                if (lua_pcall(L, 2, 1, 0) == 0) {
                    // Moves the result into the slot that held the enumeration list; the settop
                    // after it drops the enumeration table above.
                    lua_replace(L, top + 1);
                    lua_settop(L, top + 1);
                    return;
                }
            }
        }
        lua_settop(L, top);
        lua_pushnil(L);
    } else if ((w & 0x7FFFFFFFu) == kPackedFalse) {
        // Both booleans share their low 31 bits, and bit 31 alone makes the word true.
        lua_pushboolean(L, (w >> 31) != 0);
    } else {
        lua_pushnil(L);
    }
}

void PackedTable::push_node_cache(lua_State* L, const uint32_t* blob, int array_hint) {
    push_cache_map(L);
    lua_pushlightuserdata(L, const_cast<uint32_t*>(blob));
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    // Both the nil and the map go, because new_node_cache pushes the map again itself.
    lua_pop(L, 2);
    new_node_cache(L, blob, array_hint);
}

// Caches are keyed by blob address alone. When new contents arrive at a known address, this keeps
// lookups from returning objects made for the old nodes.
void PackedTable::reset_node_cache(lua_State* L, const uint32_t* blob, int array_hint) {
    new_node_cache(L, blob, array_hint);
    lua_pop(L, 1);
}

// Forgets the blob's cache, so that its address can later serve another blob. Objects that scripts
// still hold are not changed and go on pointing into the blob.
void PackedTable::drop_node_cache(lua_State* L, const uint32_t* blob) {
    push_cache_map(L);
    lua_pushlightuserdata(L, const_cast<uint32_t*>(blob));
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
