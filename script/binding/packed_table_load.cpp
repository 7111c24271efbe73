// Loading packed tables: reading the table and expression blobs, applying the expression patches
// and publishing the root getter.
#include "script/binding/packed_table_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/thread/thread.h"
#include "script/binding/blob_registry.h"
#include "script/binding/heap.h"
#include "script/binding/script_state.h"
#include "script/binding/value_classes.h"

namespace {

struct TextBlob {
    const char* bytes;
    size_t size;
    size_t last_zero;  // position of the last zero byte, size when none

    // The zero-terminated text at a byte offset, or null when it does not end inside the blob.
    const char* at(uint32_t offset) const {
        return (offset < size && last_zero < size && offset <= last_zero) ? bytes + offset : nullptr;
    }
};

struct Patch {
    const char* expression;
    const uint32_t* targets;
    uint32_t count;
    uint32_t kind;  // vector patches
    uint32_t sub_kind;
};

struct Sections {
    std::vector<std::pair<const char*, const char*>> names;
    std::vector<Patch> values;
    std::vector<Patch> vectors;
    const uint32_t* resort = nullptr;
    uint32_t resort_count = 0;
};

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

uint32_t vector_bytes(uint32_t sub_kind) { return sub_kind * 4 + 8; }

// Reads the four sections, checking every count, text offset and target against its blob.
// Value and vector targets must lie in the node area (below the dictionary at `node_end`): a patch
// of the dictionary would change the lookups that the later patches make.
bool parse(const uint32_t* words, size_t size, size_t table_size, uint32_t node_end, Sections* out,
           std::string* error) {
    const size_t n_words = size / 4;
    size_t pos = 0;
    TextBlob texts{reinterpret_cast<const char*>(words), size, size};
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    for (size_t k = size; k > 0; --k)
        if (bytes[k - 1] == 0) {
            texts.last_zero = k - 1;
            break;
        }
    auto next = [&](uint32_t* v) {
        if (pos >= n_words) return false;
        *v = words[pos++];
        return true;
    };
    auto take_targets = [&](uint32_t n, const uint32_t** targets) {
        if (n > n_words - pos) return false;
        *targets = words + pos;
        pos += n;
        return true;
    };
    auto in_table = [&](uint32_t t, uint32_t width) { return t % 4 == 0 && static_cast<uint64_t>(t) + width <= table_size; };
    auto target_ok = [&](uint32_t t, uint32_t width) { return in_table(t, width) && static_cast<uint64_t>(t) + width <= node_end; };

    uint32_t count = 0;
    if (!next(&count)) return fail(error, "packed expressions: missing name section");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = 0, argument = 0;
        if (!next(&name) || !next(&argument)) return fail(error, "packed expressions: name section runs past the blob");
        const char* n = texts.at(name);
        const char* a = texts.at(argument);
        if (!n || !a) return fail(error, "packed expressions: name text outside the blob");
        out->names.emplace_back(n, a);
    }
    if (!next(&count)) return fail(error, "packed expressions: missing value section");
    for (uint32_t i = 0; i < count; ++i) {
        Patch p{};
        uint32_t text = 0;
        if (!next(&text) || !next(&p.count) || !take_targets(p.count, &p.targets))
            return fail(error, "packed expressions: value section runs past the blob");
        if (!(p.expression = texts.at(text))) return fail(error, "packed expressions: expression text outside the blob");
        for (uint32_t k = 0; k < p.count; ++k)
            if (!target_ok(p.targets[k], 4)) return fail(error, "packed expressions: value target outside the nodes");
        out->values.push_back(p);
    }
    if (!next(&count)) return fail(error, "packed expressions: missing vector section");
    for (uint32_t i = 0; i < count; ++i) {
        Patch p{};
        uint32_t text = 0, type = 0;
        if (!next(&text) || !next(&type)) return fail(error, "packed expressions: vector section runs past the blob");
        p.sub_kind = type & 3u;
        p.kind = (type >> 2) & 3u;
        p.count = type >> 4;
        if (!take_targets(p.count, &p.targets)) return fail(error, "packed expressions: vector section runs past the blob");
        if (!(p.expression = texts.at(text))) return fail(error, "packed expressions: expression text outside the blob");
        const bool known = (p.kind == 1 && p.sub_kind <= 2) || (p.kind == 2 && p.sub_kind == 2) ||
                           (p.kind == 3 && p.sub_kind == 0);
        if (!known) return fail(error, "packed expressions: vector patch of an unknown kind");
        for (uint32_t k = 0; k < p.count; ++k)
            if (!target_ok(p.targets[k], vector_bytes(p.sub_kind)))
                return fail(error, "packed expressions: vector target outside the nodes");
        out->vectors.push_back(p);
    }
    if (!next(&count) || !take_targets(count, &out->resort)) return fail(error, "packed expressions: re-sort section runs past the blob");
    out->resort_count = count;
    for (uint32_t k = 0; k < count; ++k)
        if (!in_table(out->resort[k], 4)) return fail(error, "packed expressions: re-sort node outside the table");
    return true;
}

// Compiles and runs one expression; its one result is left on the stack.
bool run_expression(lua_State* L, const char* text, std::string* error) {
    char chunk[kPackedTextCapacity + 1];
    const int n = std::snprintf(chunk, sizeof chunk, "return %s", text);
    // A cut expression would compute something else.
    if (n < 0 || n > kPackedTextCapacity) return fail(error, std::string("packed expressions: expression too long: ") + text);
    if (script_load_text(L, chunk, static_cast<size_t>(n), "=packed expression") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        std::string why = std::string("packed expressions: '") + text + "' failed: " + (message ? message : "error");
        lua_pop(L, 1);
        return fail(error, why);
    }
    return true;
}

struct VectorRead {
    LuaClassDescriptor* descriptor;
    float values[4];
};

int read_vector(lua_State* L) {
    auto* read = static_cast<VectorRead*>(lua_touserdata(L, 2));
    read->descriptor->to_native(L, read->descriptor, 1, read->values);
    return 0;
}

LuaClassDescriptor* vector_class(uint32_t kind, uint32_t sub_kind) {
    if (kind == 2) return &g_float4_value_c_class.descriptor;
    if (kind == 3) return &g_float2_value_b_class.descriptor;
    if (sub_kind == 0) return &g_float2_value_class.descriptor;
    if (sub_kind == 1) return &g_float4_value_class.descriptor;
    return &g_float4_value_b_class.descriptor;
}

bool apply_patches(lua_State* L, uint32_t* table, size_t table_size, const Sections& s, std::string* error) {
    unsigned char* bytes = reinterpret_cast<unsigned char*>(table);
    const PackedTableRef root = PackedTable::root(table);
    for (const Patch& p : s.values) {
        if (!run_expression(L, p.expression, error)) return false;
        uint32_t w = PackedTable::encode_value(root, L, -1).value;
        if (w == kPackedAbsent) w = kPackedNil;
        lua_pop(L, 1);
        for (uint32_t k = 0; k < p.count; ++k) std::memcpy(bytes + p.targets[k], &w, 4);
    }
    for (const Patch& p : s.vectors) {
        if (!run_expression(L, p.expression, error)) return false;
        VectorRead read{vector_class(p.kind, p.sub_kind), {0, 0, 0, 0}};
        lua_pushcfunction(L, read_vector);
        lua_insert(L, -2);
        lua_pushlightuserdata(L, &read);
        if (lua_pcall(L, 2, 0, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            std::string why = std::string("packed expressions: '") + p.expression + "': " + (message ? message : "error");
            lua_pop(L, 1);
            return fail(error, why);
        }
        uint32_t words[4];
        std::memcpy(words, read.values, 16);
        if (p.kind == 1 && p.sub_kind == 1) words[3] = 0;
        words[0] = (words[0] & ~3u) | p.kind;
        if (p.kind == 1) words[1] = (words[1] & ~3u) | p.sub_kind;
        for (uint32_t k = 0; k < p.count; ++k) std::memcpy(bytes + p.targets[k], words, vector_bytes(p.sub_kind));
    }
    for (uint32_t k = 0; k < s.resort_count; ++k) {
        uint32_t* node = table + s.resort[k] / 4;
        const uint32_t a = PackedTable::array_length(node), n = PackedTable::pair_count(node);
        if ((node[0] & 3u) != 0 || s.resort[k] + 4ull + 4ull * a + 8ull * n > table_size)
            return fail(error, "packed expressions: re-sort entry is not a table node of the blob");
        auto* pairs = reinterpret_cast<PackedPair*>(node + 1 + a);
        std::sort(pairs, pairs + n, PackedTable::key_less);
    }
    return true;
}

}  // namespace

bool ScriptExprBlock::evaluate_fields(lua_State* L, uint32_t* table, size_t table_size, const uint32_t* exprs,
                                      size_t exprs_size, std::string* error) {
    if (!PackedTable::check(table, table_size, false, error)) return false;
    if (!exprs || reinterpret_cast<uintptr_t>(exprs) % 4 != 0) return fail(error, "packed expressions: blob not word aligned");
    Sections sections;
    if (!parse(exprs, exprs_size, table_size, table[2], &sections, error)) return false;

    const int top = lua_gettop(L);
    PackedTable::reset_node_cache(L, table, static_cast<int>(table[1]) - 1);

    // Unknown globals of the expressions resolve through the bound names.
    const bool had_metatable = lua_getmetatable(L, LUA_GLOBALSINDEX) != 0;
    const int saved = lua_gettop(L);
    bool ok = true;
    lua_createtable(L, 0, 1);
    const int fallback = lua_gettop(L);
    lua_newtable(L);
    const int names = lua_gettop(L);
    for (const auto& [name, argument] : sections.names) {
        lua_getglobal(L, kPackedNameFunction);
        lua_pushstring(L, argument);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            fail(error, std::string("packed expressions: name '") + name + "' failed: " + (message ? message : "error"));
            ok = false;
            break;
        }
        lua_setfield(L, names, name);
    }
    if (ok) {
        lua_pushvalue(L, names);
        lua_setfield(L, fallback, "__index");
        lua_pushvalue(L, fallback);
        lua_setmetatable(L, LUA_GLOBALSINDEX);
        ok = apply_patches(L, table, table_size, sections, error);
    }
    if (had_metatable) {
        lua_pushvalue(L, saved);
        lua_setmetatable(L, LUA_GLOBALSINDEX);
    }
    lua_settop(L, top);
    if (!ok) return false;
    table[0] = 0;
    return PackedTable::check(table, table_size, true, error);
}

// ---------------------------------------------------------------------------------------------

int PackedTable::script_root_get(lua_State* L) {
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    const auto* blob = static_cast<const uint32_t*>(lua_touserdata(L, lua_upvalueindex(1)));
    const PackedTableRef root = PackedTable::root(blob);
    const uint32_t key = find_child_by_hash(root, name, length).value;
    if (key == kPackedAbsent) {
        lua_pushnil(L);
        return 1;
    }
    convert_value({blob, pair_value(root, key), root.dictionary}, L);
    return 1;
}

namespace {

void push_module_table(lua_State* L) {
    lua_getglobal(L, kPackedModuleKey);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, kPackedModuleKey);
}

void* allocate_blob(uint32_t size) { return engine_heap().allocate(size > 0 ? size : 4); }

}  // namespace

uint32_t* PackedTable::load(lua_State* L, BlobLoader& loader, const NameArg& name, std::string* error,
                            uint32_t* size_out) {
    const char* suffixes[2] = {kPackedTableSuffix, kPackedExprSuffix};
    BlobReadRequest requests[2];
    void* buffers[2] = {nullptr, nullptr};
    uint32_t sizes[2] = {0, 0};
    blob_request_clear_link(&requests[0]);
    blob_request_clear_link(&requests[1]);
    auto give_up = [&](const std::string& why) -> uint32_t* {
        for (int j = 0; j < 2; ++j) {
            blob_request_free(&requests[j]);
            engine_heap().free(buffers[j]);
        }
        if (error) *error = why;
        return nullptr;
    };

    for (int j = 0; j < 2; ++j) {
        char blob_name[kPackedTextCapacity + 1];
        const int n = std::snprintf(blob_name, sizeof blob_name, "%s%s", name.c_str() ? name.c_str() : "", suffixes[j]);
        if (n < 0 || n > kPackedTextCapacity) return give_up("packed table: name too long");
        BlobRecord record;
        bool oversized = false;
        loader.registry->find(&record, blob_name, &oversized);
        // Refused before anything of its declared size is allocated.
        if (oversized) return give_up(std::string("packed table: reading ") + blob_name + " failed: damaged or shorter than its record");
        sizes[j] = record.size;
        buffers[j] = allocate_blob(record.size);
        if (!buffers[j]) return give_up(std::string("packed table: no memory for ") + blob_name);
        loader.start_read(blob_request_clear_link(&requests[j]), blob_name, buffers[j], record.size);
    }
    for (;;) {
        const int32_t a = loader.poll(&requests[0]), b = loader.poll(&requests[1]);
        if (a == BlobReadRequest::kStatusFailed || b == BlobReadRequest::kStatusFailed)
            return give_up(std::string("packed table: reading ") + name.c_str() + " failed");
        if (a == BlobReadRequest::kStatusFinished && b == BlobReadRequest::kStatusFinished) break;
        host::sleep_ms(1);
    }

    auto* table = static_cast<uint32_t*>(buffers[0]);
    std::string why;
    if (!ScriptExprBlock::evaluate_fields(L, table, sizes[0], static_cast<const uint32_t*>(buffers[1]), sizes[1], &why)) {
        PackedTable::drop_node_cache(L, table);
        return give_up(why);
    }
    engine_heap().free(buffers[1]);
    buffers[1] = nullptr;

    g_packed_table_current = table;
    push_module_table(L);
    lua_pushlightuserdata(L, table);
    lua_pushcclosure(L, script_root_get, 1);
    lua_setfield(L, -2, kPackedRootGetKey);
    lua_pop(L, 1);

    blob_request_free(&requests[0]);
    blob_request_free(&requests[1]);
    if (size_out) *size_out = sizes[0];
    return table;
}

void PackedTable::release(lua_State* L, uint32_t* blob) {
    if (!blob) return;
    drop_node_cache(L, blob);
    if (g_packed_table_current == blob) {
        g_packed_table_current = nullptr;
        // The published getter would read the freed blob.
        lua_getglobal(L, kPackedModuleKey);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            lua_setfield(L, -2, kPackedRootGetKey);
        }
        lua_pop(L, 1);
    }
    engine_heap().free(blob);
}

namespace {
// The module table exists from bring-up on; a load adds its root getter.
int32_t g_packed_data_module_slot;
const LuaClassSpec kPackedDataModule{.name = kPackedModuleKey, .bound = nullptr, .module = kPackedModuleKey};
const LuaClassRegistration kPackedDataRegistration(&lua_registration_thunk<kPackedDataModule>,
                                                   &g_packed_data_module_slot);
}  // namespace
