// Expression patches and loading packed tables from named blobs.
#include "script/binding/packed_table_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "script/binding/blob_registry.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "tests/script/binding/packed_blob_fixture.h"
#include "tests/support/script_fixture.h"

using namespace packed_fixture;

namespace {

// Binds M to a module, patches root[2], the key of root's first pair, and node 2 (as a kind-1
// three-float vector), then re-sorts root's pairs.
Blob full_patch() {
    // The sections follow one another: names with their modules, expressions with a target count
    // and byte offsets, vectors with a type word and an offset, and nodes to re-sort. Targets
    // count bytes from the start of the table blob, so 32 is word 8, root[2], and 40 is word 10,
    // the key 7 that becomes 2^28. The re-sort has to follow that change, which moves the pair
    // from first place to last.
    return assemble({
        1u, std::string("M"), std::string("test_packed_module"),
        2u, std::string("M.k + 33"), 1u, 32u,
        std::string("2^28"), 1u, 40u,
        1u, std::string("Float4ValueA(5, 6, 7)"), (1u << 4) | (1u << 2) | 1u, 96u,
        1u, 24u,
    });
}

// Four zero counts: each section is present but empty. A blob that ends before its sections is
// refused instead.
Blob empty_patch() { return assemble({0u, 0u, 0u, 0u}); }

// Evaluates expression blobs directly on a table blob in memory, without files or a loader.
// Evaluation writes into `blob`, so tests that run several cases rebuild it for each one.
class PackedPatch : public ScriptFixture {
protected:
    std::vector<uint32_t> blob = table_blob();

    void SetUp() override {
        ScriptFixture::SetUp();
        // package.preload lets the module be required without a file on disk. Its k = 9 makes `M.k
        // + 33` come to 42.
        run("package.preload.test_packed_module = function() return {k = 9} end");
    }
    // Both sizes are in bytes. exprs.size ends with the last text's terminator and need not be a
    // multiple of four, unlike the padded storage behind it.
    bool evaluate(const Blob& exprs, std::string* error = nullptr) {
        return ScriptExprBlock::evaluate_fields(L, blob.data(), kTableBytes, exprs.data(), exprs.size, error);
    }
    // The global refers into `blob`, so the vector must keep its storage while scripts read
    // `root`.
    void publish_root() {
        PackedTable::convert_value(PackedTable::root(blob.data()), L);
        lua_setglobal(L, "root");
    }
};

// A successful evaluation turns the state word from 1 to 0 even with nothing to patch. The other
// 40 words must come out unchanged.
TEST_F(PackedPatch, EmptyBlockOnlyClearsTheStateWord) {
    const auto before = blob;
    ASSERT_TRUE(evaluate(empty_patch()));
    EXPECT_EQ(blob[0], 0u);
    for (size_t i = 1; i < blob.size(); ++i) EXPECT_EQ(blob[i], before[i]) << i;
}

TEST_F(PackedPatch, AppliesNamesValuesVectorsAndResort) {
    std::string error;
    ASSERT_TRUE(evaluate(full_patch(), &error)) << error;
    EXPECT_EQ(blob[0], 0u);
    // An integer is stored as value * 4 + 2, so 9 + 33 = 42 becomes 170.
    EXPECT_EQ(blob[8], 42u * 4 + 2);
    // The vector body: kind 1 in the first float's low bits, sub-kind 1 in the second's; 12 bytes.
    EXPECT_EQ(blob[24], 0x40A00001u);
    EXPECT_EQ(blob[25], 0x40C00001u);
    EXPECT_EQ(blob[26], 0x40E00000u);
    // The old fourth float, 4.0, is still here, since a three-float vector ends at word 26.
    EXPECT_EQ(blob[27], 0x40800000u);
    // The patched key 2^28 (word 0x40000002) sorts after the string keys.
    const uint32_t pairs[8] = {kRefName, kRefAlpha, kRefSub, kNode1, kRefVec, kNode2, 0x40000002u, 0x3FC00001u};
    // Keys are ordered as plain unsigned words: 2^28 * 4 + 2 = 0x40000002 is above the string
    // references 1124, 1164 and 1196, while the old key 7, word 30, was below them. A value has to
    // move together with its key, so 1.5 now ends the list.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(blob[10 + i], pairs[i]) << i;

    publish_root();
    EXPECT_EQ(number("root[2]"), 42);
    EXPECT_EQ(number("root[2^28]"), 1.5);
    EXPECT_EQ(text("root.name"), "alpha");
    EXPECT_TRUE(truth("getmetatable(root.vec) == Float4ValueA"));
    run("out = {} for k in root:pairs() do out[#out + 1] = tostring(k) end result = table.concat(out, ' ')");
    EXPECT_EQ(text("result"), "1 2 3 name sub vec 268435456");
    // 5 + 60 + 700 is already 765, so w must read as 0 and not as the 4.0 left behind in the blob.
    EXPECT_EQ(number("root.vec.x + 10 * root.vec.y + 100 * root.vec.z + 1000 * root.vec.w"), 765);
    // With no metatable on the globals before, unknown globals keep resolving through the names.
    EXPECT_EQ(number("M.k"), 9);
}

// Bits 2 and 3 of the type word give the kind and bits 0 and 1 the sub-kind. Together they decide
// which class the expression must return and how many words are written.
TEST_F(PackedPatch, VectorKindsCopyTheirSizes) {
    struct Case {
        uint32_t type;
        const char* expression;
        int words;
    } cases[] = {
        {(1u << 4) | (1u << 2) | 0u, "Float2ValueA(5, 6)", 2},
        {(1u << 4) | (2u << 2) | 2u, "Float4ValueC(5, 6, 7, 8)", 4},
        {(1u << 4) | (3u << 2) | 0u, "Float2ValueB(5, 6)", 2},
        {(1u << 4) | (1u << 2) | 2u, "Float4ValueB(5, 6, 7, 8)", 4},
    };
    for (const Case& c : cases) {
        blob = table_blob();
        // The markers fill node 2 so that a write beyond the vector shows: after a two-word
        // vector, words 26 and 27 must still hold the last two.
        std::vector<uint32_t> marker = {0xAAAAAAA0u, 0xBBBBBBB0u, 0xCCCCCCC0u, 0xDDDDDDD0u};
        for (int i = 0; i < 4; ++i) blob[24 + i] = marker[i];
        ASSERT_TRUE(evaluate(assemble({0u, 0u, 1u, std::string(c.expression), c.type, 96u, 0u}))) << c.expression;
        const uint32_t kind = (c.type >> 2) & 3u, sub = c.type & 3u;
        EXPECT_EQ(blob[24], 0x40A00000u | kind) << c.expression;
        // Kind 1 also stores its sub-kind, in the second float: Float4ValueB, sub-kind 2, turns
        // 6.0 into 0x40C00002. Kinds 2 and 3 leave that word as the plain float.
        EXPECT_EQ(blob[25], kind == 1 ? (0x40C00000u | sub) : 0x40C00000u) << c.expression;
        for (int i = c.words; i < 4; ++i) EXPECT_EQ(blob[24 + i], marker[i]) << c.expression;
    }
}

TEST_F(PackedPatch, SameTargetTwiceAndUnencodableValues) {
    // Byte 28 is word 7, root[1], listed twice for one expression, with the same result as a
    // single write. 'vec' can be stored because the dictionary has it.
    ASSERT_TRUE(evaluate(assemble({0u, 2u, std::string("'vec'"), 2u, 28u, 28u, std::string("{}"), 1u, 32u, 0u, 0u})));
    EXPECT_EQ(blob[7], kRefVec);
    EXPECT_EQ(blob[8], 0u);  // a table cannot be encoded: stored as nil
}

TEST_F(PackedPatch, FailedExpressionsFailTheEvaluation) {
    struct Case {
        const char* what;
        Blob exprs;
        const char* message;
    } cases[] = {
        {"syntax error", assemble({0u, 1u, std::string("1 +"), 1u, 28u, 0u, 0u}), "failed"},
        {"run-time error", assemble({0u, 1u, std::string("nil + 1"), 1u, 28u, 0u, 0u}), "arithmetic"},
        {"failing name", assemble({1u, std::string("X"), std::string("no_such_module"), 0u, 0u, 0u}), "no_such_module"},
        {"vector of the wrong type", assemble({0u, 0u, 1u, std::string("42"), (1u << 4) | (1u << 2) | 1u, 96u, 0u}),
         "Float4ValueA"},
        {"expression longer than a chunk", assemble({0u, 1u, std::string(600, '1'), 1u, 28u, 0u, 0u}), "too long"},
    };
    // A failed evaluation reports through its return value and message, brings the Lua stack back
    // to its old height and leaves the state word at 1, which marks the blob as not yet evaluated.
    for (const Case& c : cases) {
        blob = table_blob();
        std::string error;
        const int top = lua_gettop(L);
        EXPECT_FALSE(evaluate(c.exprs, &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(lua_gettop(L), top) << c.what;
        EXPECT_EQ(blob[0], 1u) << c.what;
    }
}

// Offset 164 is the first byte past the table, and a four-word vector at 152 would end at 168.
// Offset 29 is inside the table but not at the start of a word.
TEST_F(PackedPatch, RefusesSectionsOutsideTheirBlobs) {
    struct Case {
        const char* what;
        Blob exprs;
    } cases[] = {
        {"missing sections", assemble({0u, 0u})},
        {"name count past the end", assemble({5u, 0u, 0u, 0u})},
        {"text offset outside", assemble({0u, 1u, 5000u, 1u, 28u, 0u, 0u})},
        {"target count past the end", assemble({0u, 1u, std::string("1"), 900u, 28u, 0u, 0u})},
        {"target past the table", assemble({0u, 1u, std::string("1"), 1u, 164u, 0u, 0u})},
        {"target not aligned", assemble({0u, 1u, std::string("1"), 1u, 29u, 0u, 0u})},
        {"vector past the table", assemble({0u, 0u, 1u, std::string("Float4ValueC()"), (1u << 4) | (2u << 2) | 2u, 152u, 0u})},
        {"vector of kind 0", assemble({0u, 0u, 1u, std::string("1"), (1u << 4) | 2u, 96u, 0u})},
        {"vector with a sub-kind its kind lacks", assemble({0u, 0u, 1u, std::string("1"), (1u << 4) | (2u << 2), 96u, 0u})},
        {"re-sort of a vector node", assemble({0u, 0u, 0u, 1u, 96u})},
        {"re-sort past the table", assemble({0u, 0u, 0u, 1u, 400u})},
        // A patch that breaks a node header is caught by the check of the patched blob.
        {"patch that breaks a node", assemble({0u, 1u, std::string("'vec'"), 1u, 72u, 0u, 0u})},
    };
    // In the last case byte 72 is the header of node 1. The reference to "vec", 1196, read as a
    // header means no array and 299 pairs, far more than fit before byte 112.
    for (const Case& c : cases) {
        blob = table_blob();
        std::string error;
        EXPECT_FALSE(evaluate(c.exprs, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// The dictionary must stay fixed while patching, because encoding a string result looks the text
// up in it. In the first case 131068 would be stored as 131068 * 4 + 2 and read back as a count of
// 131068 entries, which the next expression, 'name', would then search. The vector starts inside
// the nodes at 100, but its 16 bytes end at 116.
TEST_F(PackedPatch, RefusesTargetsInTheDictionary) {
    // The dictionary starts at byte 112: its header word, an entry's hash, and a vector that would
    // run from the last node word into it. Refused before any expression runs, the blob untouched.
    struct Case {
        const char* what;
        Blob exprs;
    } cases[] = {
        {"dictionary header", assemble({0u, 2u, std::string("131068"), 1u, 112u, std::string("'name'"), 1u, 40u, 0u, 0u})},
        {"dictionary entry", assemble({0u, 1u, std::string("1"), 1u, 120u, 0u, 0u})},
        {"vector into the dictionary", assemble({0u, 0u, 1u, std::string("Float4ValueC()"), (1u << 4) | (2u << 2) | 2u, 100u, 0u})},
    };
    for (const Case& c : cases) {
        blob = table_blob();
        const std::vector<uint32_t> before = blob;
        std::string error;
        EXPECT_FALSE(evaluate(c.exprs, &error)) << c.what;
        EXPECT_NE(error.find("outside the nodes"), std::string::npos) << c.what << ": " << error;
        // This covers word 0 too: a refused patch leaves the state at 1.
        EXPECT_EQ(blob, before) << c.what;
    }
}

// The names reach the expressions through a metatable on the globals, so a script's own metatable
// has to step aside during evaluation and come back after it. The patch succeeds only if M is the
// module, as the fallback would answer with a string that has no k.
TEST_F(PackedPatch, GlobalsMetatableIsRestored) {
    run("strict = setmetatable(_G, {__index = function(_, k) return 'fallback ' .. k end})");
    ASSERT_TRUE(evaluate(full_patch()));
    EXPECT_EQ(text("M"), "fallback M");
}

// ---------------------------------------------------------------------------------------------

class PackedLoad : public ScriptFixture {
protected:
    std::filesystem::path folder;

    void SetUp() override {
        ScriptFixture::SetUp();
        // The test name keeps the tests of one run out of each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("packed_load_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was cut off can leave a folder of the same name, so start from an
        // empty one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        run("package.preload.test_packed_module = function() return {k = 9} end");
    }
    void TearDown() override {
        // The hook is a global. Left in place, it would throw in later tests as well.
        g_fatal_error_hook = nullptr;
        std::filesystem::remove_all(folder);
        ScriptFixture::TearDown();
    }
    // A loose blob file: the tag, the record {type 0, size, 0, 0}, then `data_bytes` of the data.
    void write_blob(const std::string& name, const void* data, uint32_t size, uint32_t data_bytes) {
        // `size` is what the record declares and `data_bytes` is what really follows, so a smaller
        // `data_bytes` makes a truncated file.
        std::ofstream out(folder / (name + ".lb"), std::ios::binary);
        const uint32_t header[5] = {0x424F4C42u, 0, size, 0, 0};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(static_cast<const char*>(data), data_bytes);
    }
    // Writes the two blobs that load looks up for the name "pt". Only the table's data can be cut
    // short; its record still declares 164 bytes.
    void write_pair(const Blob& exprs, uint32_t table_data_bytes = kTableBytes) {
        auto blob = table_blob();
        write_blob("pt.ptab", blob.data(), kTableBytes, table_data_bytes);
        write_blob("pt.pexp", exprs.data(), static_cast<uint32_t>(exprs.size), static_cast<uint32_t>(exprs.size));
    }
};

TEST_F(PackedLoad, LoadsPatchesAndPublishesTheRootGetter) {
    write_pair(full_patch());
    FolderBlobFiles files(folder.c_str());
    BlobRegistry registry(&files);
    BlobLoader loader{&registry};
    std::string error;
    uint32_t size = 0;
    // The blob stays with the caller until it is handed to release. Until then the global pointer
    // and PackedData.get both refer to it.
    uint32_t* table = PackedTable::load(L, loader, "pt", &error, &size);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(size, kTableBytes);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(g_packed_table_current, table);

    EXPECT_EQ(text("PackedData.get('name')"), "alpha");
    EXPECT_TRUE(truth("PackedData.get('nope') == nil"));
    EXPECT_TRUE(truth("PackedData.get('alpha') == nil"));  // a value text is no root name
    EXPECT_EQ(text("PackedData.get('sub').name"), "beta");
    EXPECT_TRUE(truth("rawequal(PackedData.get('sub'), PackedData.get('sub'))"));
    // 7 comes from the patch; the table file has z = 3.
    EXPECT_EQ(number("PackedData.get('vec').z"), 7);
    EXPECT_NE(run_error("PackedData.get({})").find("string expected"), std::string::npos);

    // Release takes back both parts of publishing, the current-table pointer and the script
    // getter.
    PackedTable::release(L, table);
    EXPECT_EQ(g_packed_table_current, nullptr);
    EXPECT_TRUE(truth("PackedData.get == nil"));
}

TEST_F(PackedLoad, FailuresFreeEverything) {
    FolderBlobFiles files(folder.c_str());
    BlobRegistry registry(&files);
    BlobLoader loader{&registry};
    std::string error;

    // Both files are intact here, and the load fails only when the expression runs.
    write_pair(assemble({0u, 1u, std::string("nil + 1"), 1u, 28u, 0u, 0u}));
    EXPECT_EQ(PackedTable::load(L, loader, "pt", &error), nullptr);
    EXPECT_NE(error.find("arithmetic"), std::string::npos) << error;

    // (Leaks are left to the sanitizer build.) A data file shorter than its record says fails
    // before its declared size is allocated: 100 bytes of the table's data, and a header alone
    // declaring 4 GiB - 1 bytes.
    for (int damaged = 0; damaged < 2; ++damaged) {
        write_pair(empty_patch(), 100);
        // The second round replaces the table file with a bare header.
        if (damaged == 1) write_blob("pt.ptab", nullptr, 0xFFFFFFFFu, 0);
        EXPECT_EQ(PackedTable::load(L, loader, "pt", &error), nullptr);
        EXPECT_NE(error.find("reading"), std::string::npos) << error;
        EXPECT_NE(error.find("shorter than its record"), std::string::npos) << error;
    }

    // An overlong name gives an ordinary error, unlike an absent blob, which is fatal.
    EXPECT_EQ(PackedTable::load(L, loader, std::string(600, 'n').c_str(), &error), nullptr);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    EXPECT_TRUE(truth("PackedData.get == nil"));
}

TEST_F(PackedLoad, MissingBlobIsFatal) {
    FolderBlobFiles files(folder.c_str());
    BlobRegistry registry(&files);
    BlobLoader loader{&registry};
    // Throwing from the hook brings control back to the test. An absent blob goes this way, while
    // a damaged one makes load return null with a message.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    std::string error;
    EXPECT_THROW(PackedTable::load(L, loader, "absent", &error), std::runtime_error);
}

}  // namespace
