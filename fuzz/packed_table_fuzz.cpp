// Packed tables: a table blob and its expression blob. Input: a 32-bit little-endian length T,
// then T bytes of table blob, then the expression blob. The table is checked as it came in; an
// accepted one is walked (every node reachable from the root, every value converted to its
// script value). Then the expressions are applied to a copy (in a script state without the
// operating-system libraries, each expression cut off after a bounded number of instructions)
// and a patched table that the evaluation accepted must check again and is walked too.
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzz_support.h"
#include "script/binding/heap.h"
#include "script/binding/packed_table.h"
#include "script/binding/packed_table_load.h"
#include "script/binding/script_state.h"
#include "tests/script/binding/packed_blob_fixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr int kInstructionBudget = 200000;

void stop_runaway(lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget used up"); }

lua_State* script_state() {
    static lua_State* L = [] {
        lua_State* state = ScriptState::create();
        if (!state) return state;
        ScriptState::bring_up(state);
        // Expressions come from the input: nothing reaches files, processes or native modules.
        luaL_dostring(state, "os = nil io = nil debug = nil dofile = nil loadfile = nil "
                             "package.loadlib = nil package.path = '' package.cpath = '' "
                             "for i = #package.loaders, 2, -1 do package.loaders[i] = nil end");
        lua_sethook(state, stop_runaway, LUA_MASKCOUNT, kInstructionBudget);
        return state;
    }();
    return L;
}

// An engine block of exactly n bytes holding the bytes (a read past them is one past the block).
uint32_t* exact_copy(const uint8_t* data, size_t n) {
    auto* block = static_cast<uint32_t*>(engine_heap().allocate(n ? n : 1));
    if (block && n) std::memcpy(block, data, n);
    return block;
}

void walk(lua_State* L, const PackedTableRef& ref, std::set<const uint32_t*>& seen, int depth) {
    PackedTable::convert_value(ref, L);
    lua_pop(L, 1);
    const uint32_t* node = PackedTable::table_node(ref);
    if (!node || depth > 200 || !seen.insert(node).second) return;
    const uint32_t n = PackedTable::array_length(node);
    for (uint32_t k = 1; k <= n; ++k) walk(L, PackedTable::child_at(ref, static_cast<int32_t>(k)), seen, depth + 1);
    const PackedPair* pairs = PackedTable::pairs(node);
    for (uint32_t i = 0; i < PackedTable::pair_count(node); ++i) {
        walk(L, PackedTableRef{ref.base, pairs[i].key, ref.dictionary}, seen, depth + 1);
        walk(L, PackedTableRef{ref.base, pairs[i].value, ref.dictionary}, seen, depth + 1);
        // The check leaves the order of pairs to the writer: a lookup may miss, but stays inside.
        fuzz::consume(PackedTable::pair_value(ref, pairs[i].key));
    }
}

void walk_blob(lua_State* L, const uint32_t* blob) {
    std::set<const uint32_t*> seen;
    const PackedTableRef root = PackedTable::root(blob);
    walk(L, root, seen, 0);
    fuzz::consume(PackedTable::find_child(root, "name").value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size < 4) return 0;
    uint32_t table_size;
    std::memcpy(&table_size, data, 4);
    const uint8_t* table_bytes = data + 4;
    const size_t rest = size - 4;
    if (table_size > rest) table_size = static_cast<uint32_t>(rest);
    lua_State* L = script_state();
    fuzz::expect(L != nullptr, "no script state");
    const int top = lua_gettop(L);

    uint32_t* table = exact_copy(table_bytes, table_size);
    std::string error;
    if (PackedTable::check(table, table_size, true, &error)) walk_blob(L, table);

    uint32_t* exprs = exact_copy(table_bytes + table_size, rest - table_size);
    if (table_size % 4 == 0 && table_size >= 12) {
        error.clear();
        if (ScriptExprBlock::evaluate_fields(L, table, table_size, exprs, rest - table_size, &error)) {
            std::string again;
            fuzz::expect(PackedTable::check(table, table_size, true, &again), "a patched blob does not check");
            walk_blob(L, table);
        }
    }
    PackedTable::drop_node_cache(L, table);
    engine_heap().free(exprs);
    engine_heap().free(table);
    lua_settop(L, top);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

namespace {

std::vector<uint8_t> framed(const std::vector<uint32_t>& table, size_t table_bytes, const packed_fixture::Blob* exprs) {
    std::vector<uint8_t> out(4 + table_bytes);
    const uint32_t t = static_cast<uint32_t>(table_bytes);
    std::memcpy(out.data(), &t, 4);
    std::memcpy(out.data() + 4, table.data(), table_bytes);
    if (exprs) {
        const auto* e = reinterpret_cast<const uint8_t*>(exprs->data());
        out.insert(out.end(), e, e + exprs->size);
    }
    return out;
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    using namespace packed_fixture;
    const std::vector<uint32_t> table = table_blob();
    // names {M = require "pk"}, a value patch of node 0's first array slot, a vector patch of
    // node 2, and a re-sort of node 0.
    const Blob exprs = assemble({1u, std::string("M"), std::string("string"),
                                 1u, std::string("1 + 41"), 1u, 32u,
                                 1u, std::string("Float4ValueA(1, 2, 3, 4)"), uint32_t(2 << 2 | 1 << 4), 96u,
                                 1u, 0u});
    const Blob empty = assemble({0u, 0u, 0u, 0u});
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"table_only.bin", framed(table, kTableBytes, nullptr)});
    seeds.push_back({"patched.bin", framed(table, kTableBytes, &exprs)});
    seeds.push_back({"empty_patch.bin", framed(table, kTableBytes, &empty)});
    seeds.push_back({"cut_table.bin", framed(table, kTableBytes - 9, nullptr)});
    std::vector<uint32_t> bad = table;
    bad[1] = 0x7FFFFFFF;  // node count far past the blob
    seeds.push_back({"huge_count.bin", framed(bad, kTableBytes, nullptr)});
    bad = table;
    bad[2] = 4;  // dictionary inside the header
    seeds.push_back({"dictionary_in_header.bin", framed(bad, kTableBytes, nullptr)});
    bad = table;
    bad[9] = kNode1 | 0xFFFF0000u;  // a reference far outside
    seeds.push_back({"bad_reference.bin", framed(bad, kTableBytes, &exprs)});
    return seeds;
}
