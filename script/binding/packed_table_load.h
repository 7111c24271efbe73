#pragma once
// Expression patches of packed tables. A packed table ships with a ScriptExprBlock: script
// expressions whose values are computed at load time and written into the table blob, and names
// those expressions may use. All words unsigned 32-bit little-endian; text offsets are byte
// offsets into the expression blob (zero-terminated texts), target offsets byte offsets into the
// table blob. Sections, one after the other:
//   1 names          C1, then C1 {name offset, argument offset}: name = require(argument)
//   2 value patches  C2, then C2 {expression offset, n, n target offsets}: the value word of the
//                    expression's result goes to every target word
//   3 vector patches C3, then C3 {expression offset, type word, n target offsets}: type word bits
//                    0-1 sub-kind, 2-3 kind, 4-31 n; the vector node body goes to every target
//   4 re-sort        C4, then C4 table-node offsets whose pairs are sorted again after patching
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/binding/packed_table.h"

constexpr const char* kPackedTableSuffix = ".ptab";
constexpr const char* kPackedExprSuffix = ".pexp";
constexpr const char* kPackedModuleKey = "PackedData";
constexpr const char* kPackedRootGetKey = "get";
constexpr const char* kPackedNameFunction = "require";
constexpr int32_t kPackedTextCapacity = 513;

struct ScriptExprBlock {
    // Applies the expression blob to the table blob in the script state: binds the names (unknown
    // globals resolve through them from here on when the globals had no metatable), evaluates and
    // stores the value and vector patches, re-sorts the listed nodes, sets word 0 to 0 and checks
    // the patched blob whole. False with the reason in error when a section, offset or target
    // lies outside its blob, a name or expression fails to compile or run, a vector result is
    // not of its value type, or the patched blob does not check; the globals' metatable is put
    // back as on success.
    static bool evaluate_fields(lua_State* L, uint32_t* table, size_t table_size, const uint32_t* exprs,
                                size_t exprs_size, std::string* error);
};
