/*
 * Drives the process-wide text table through an in-memory reader and checks what lookups give
 * back: table texts, brace groups, bracket markup, fallbacks for missing names, and the refusal of
 * damaged files. A typical test builds a file image from pairs, loads it, and looks keys up
 * together with the fixture's argument map. Table, result slot and cached texts are global, so the
 * fixture unloads before and after each test. Later tests read from real temporary folders, and
 * the last one checks the globals in a process of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host/os/files.h"
#include "platform/text/text_markup.h"
#include "script/binding/blob_registry.h"
#include "platform/text/text_table.h"
#include "tests/support/text_table_file.h"

namespace {

// Finishes every read inside start_read, so a load on top of it never has to wait and its outcome
// depends on the test's map and flag alone.
class MemoryReader : public TextFileReader {
public:
    std::map<std::string, std::string> files;
    bool fail_read = false;
    int released = 0;
    // An unknown name gives -1 and not 0, which keeps a missing file apart from an empty one.
    int64_t size_of(const char* name) override {
        auto it = files.find(name);
        return it == files.end() ? -1 : static_cast<int64_t>(it->second.size());
    }
    // The name must be in the map and size must not exceed what size_of reported, since the copy
    // checks neither. The handle 7 carries no meaning: poll and release ignore it.
    int32_t start_read(const char* name, void* buffer, int64_t size) override {
        std::memcpy(buffer, files[name].data(), static_cast<size_t>(size));
        return 7;
    }
    // With fail_read set, the bytes are already in the buffer when this says failed, so a load
    // that ignored the poll result would wrongly succeed.
    Poll poll(int32_t) override { return fail_read ? Poll::failed : Poll::done; }
    void release(int32_t) override { ++released; }
};

// Records the arguments it is given and produces a fixed text.
class RecordingHandler : public TextMarkupHandler {
public:
    // Borrowed from the test: the vector has to be alive whenever the handler is invoked.
    std::vector<std::string>* seen;
    std::string output;
    RecordingHandler(std::vector<std::string>* s, std::string o) : seen(s), output(std::move(o)) {}
    // Clearing first means seen holds the arguments of the latest call only. The handler's own
    // name is not among them: "[name,1]" records just "1".
    void produce(const MarkupArgs& args, TextBuffer1025* out) override {
        seen->clear();
        for (int32_t i = 0; i < args.count(); ++i) seen->push_back(args.at(i).data);
        out->assign(output.c_str());
    }
};

class TextLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextTable::unload();
        args.init();
    }
    // Ends what args.init() began, the entries before the map itself.
    void TearDown() override {
        args.destroy_entries();
        args.destroy();
        TextTable::unload();
    }
    // Each call replaces the same file image, but the table is not emptied in between, so a second
    // load in one test merges into the first. A failed ASSERT leaves only this helper; the test
    // body goes on.
    void load(const std::vector<std::pair<std::string, std::string>>& pairs, bool mask = false) {
        reader.files["t.bin"] = text_table_file(pairs);
        ASSERT_TRUE(TextTable::load(reader, "t.bin", mask));
    }
    // Copies the text out at once, because the next lookup overwrites the slot it came from. An
    // argument set earlier in the test takes part in every later call.
    std::string lookup(const char* key) { return (*text_lookup(NameArg(key), args))->c_str(); }
    // A fallback text is cut at 261 characters. With the prefix "MISSING:" (8 characters), a key
    // of 600 letters keeps 253 of them.
    static std::string missing_key(const std::string& k) {
        char b[400];
        std::snprintf(b, sizeof b, kTextMissingKeyFormat, k.c_str());
        return std::string(b).substr(0, 261);
    }
    // Makes no cut of its own, so it suits only short names.
    static std::string missing_placeholder(const std::string& k) {
        char b[400];
        std::snprintf(b, sizeof b, kTextMissingPlaceholderFormat, k.c_str());
        return b;
    }
    MemoryReader reader;
    TextArgMap args;
};

// The pool's size counts names still held, so a single key, text or result kept past the unload
// makes the two sizes differ.
TEST_F(TextLookupTest, UnloadLeavesNoNameOfTheTableBehind) {
    const size_t before = StringPool::instance().size();
    load({{"substitute_name", "Sam Smith"}, {"k", "a text of the table"}});
    // The braces send this through expansion, so the result slot is filled before the unload has
    // to empty it.
    EXPECT_EQ(lookup("{k}"), "a text of the table");
    EXPECT_STREQ(g_cached_text_0->c_str(), "Sam Smith");
    TextTable::unload();
    // The result slot and the cached texts held texts of the table: they went with it.
    EXPECT_EQ(StringPool::instance().size(), before);
    EXPECT_STREQ(g_text_result->c_str(), "");
    EXPECT_STREQ((*text_fixed_choice(false, false))->c_str(), "");
}

TEST_F(TextLookupTest, TableKeysArgumentsAndTemplates) {
    load({{"plain", "Just text"}, {"greet", "Hello {name}"}, {"who", "table wins"}});
    EXPECT_EQ(lookup("plain"), "Just text");
    // A table text is not expanded on the direct road.
    EXPECT_EQ(lookup("greet"), "Hello {name}");
    args.set(NameArg("name"), NameArg("Ann"));
    // Expansion repeats on what it brings in: {greet} becomes "Hello {name}", and that inner group
    // then becomes "Ann".
    EXPECT_EQ(lookup("{greet}"), "Hello Ann");
    // Table first, then arguments.
    args.set(NameArg("who"), NameArg("argument"));
    EXPECT_EQ(lookup("{who}"), "table wins");
    // With arguments, an unknown key comes back unchanged.
    EXPECT_EQ(lookup("nothing here"), "nothing here");
}

TEST_F(TextLookupTest, MissingKeysAndPlaceholders) {
    load({{"x", "y"}});
    EXPECT_EQ(lookup("no_such_key"), missing_key("no_such_key"));
    // Only the group is replaced by a notice; the text around it stays. A plain key that is not
    // found is replaced as a whole.
    EXPECT_EQ(lookup("Score {nobody}!"), "Score " + missing_placeholder("nobody") + "!");
    const std::string long_key(600, 'k');
    EXPECT_EQ(lookup(long_key.c_str()), missing_key(long_key));
    EXPECT_EQ(lookup(long_key.c_str()).size(), 261u);
}

TEST_F(TextLookupTest, BraceGroupRules) {
    // The pair "b" to "b" serves the nested case: in "{a{b}}" the inner group gives "b", which
    // leaves "{ab}", and that key gives "nested".
    load({{"player", "Sam"}, {"y", "Why"}, {"ab", "nested"}, {"b", "b"}});
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"{ player }", "Sam"},           // spaces inside groups go first
        {"x } {y}", "x } Why"},          // a close at depth 0 is text
        {"{a} {b", kTextUnbalancedNotice},
        {"{a{b}}", "nested"},            // inner group first, then the name it makes
        {"no close {", "no close {"},    // without a '}' nothing is expanded
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.in), c.out) << c.in;
    EXPECT_EQ(std::strlen(kTextUnbalancedNotice), 19u);
}

TEST_F(TextLookupTest, MarkupArgumentsAndUnknownHandlers) {
    load({});
    std::vector<std::string> seen;
    markup_handler_register("name", new RecordingHandler(&seen, "OUT"));
    // A plain key without arguments takes the missing-key road; one argument opens expansion.
    EXPECT_EQ(lookup("[name,1]"), missing_key("[name,1]"));
    // No text refers to this argument. A map that is not empty is enough to have brackets expanded
    // in a text without braces.
    args.set(NameArg("unused"), NameArg("-"));
    // The space before 2 is dropped, and the two commas in a row make an empty argument that keeps
    // its place.
    EXPECT_EQ(lookup("a [name,1, 2,,3] b"), "a OUT b");
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "", "3"}));
    EXPECT_EQ(lookup("[name,x,]"), "OUT");
    EXPECT_EQ(seen, (std::vector<std::string>{"x"}));  // a trailing empty argument is not kept
    // An unknown handler name turns its group into the notice, and the text after it is kept.
    EXPECT_EQ(lookup("[zzz] end"), std::string(kTextUnknownMarkup) + " end");
    // Without brackets, a leading handler name changes nothing.
    EXPECT_EQ(lookup("name,1,2"), "name,1,2");
}

// sel counts from zero, so index 1 picks "b" from a, b, c, and index 2 of a two-item list is
// already outside. 12 takes "th" although it ends in 2, while 23 takes "rd". The value
// -9223372036854775808 has no positive counterpart in 64 bits, so an ordinal that simply negated
// its number would overflow.
TEST_F(TextLookupTest, BuiltInHandlers) {
    load({});
    args.set(NameArg("unused"), NameArg("-"));
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"[ordinal_text,1]", "1st"}, {"[ordinal_text,12]", "12th"}, {"[ordinal_text,23]", "23rd"},
        {"[upr,abc]", "ABC"},        {"[thousands,1234567]", "1,234,567"}, {"[plur,1,run,runs]", "run"},
        {"[plur,4,run,runs]", "runs"}, {"[sel,1,a,b,c]", "b"},   {"[pct,0.25]", "25%"},
        // Extreme numbers from the text: no overflow, the choice stays empty outside the list.
        {"[ordinal_text,-21]", "-21st"}, {"[ordinal_text,-9223372036854775808]", "-9223372036854775808th"},
        {"[sel,9223372036854775807,a,b]", ""}, {"[sel,2,a,b]", ""}, {"[sel,-1,a,b]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup(c.in), c.out) << c.in;
}

// The returned pointer is the address of one shared slot, not of a result of its own. After the
// second call the first pointer reads "second", so a caller must copy the text before looking up
// anything else.
TEST_F(TextLookupTest, ResultSlotIsReplacedByTheNextCall) {
    load({{"a", "first"}, {"b", "second"}});
    NameHandle** first = text_lookup(NameArg("a"));
    EXPECT_STREQ((*first)->c_str(), "first");
    NameHandle** second = text_lookup(NameArg("b"));
    EXPECT_EQ(first, second);
    EXPECT_STREQ((*first)->c_str(), "second");
}

TEST_F(TextLookupTest, LaterFilesOverridePerKeyAndCachedTextsRefresh) {
    load({{"k", "one"}, {"keep", "kept"}, {kTextCachedKey0, "Player"}});
    EXPECT_STREQ(g_cached_text_0->c_str(), "Player");
    // This file lacks "keep" and the first cached key, and both must survive: a load replaces only
    // the keys it brings. "k" goes from "one" to "two".
    load({{"k", "two"}, {kTextCachedKey1, "Other"}});
    EXPECT_EQ(lookup("k"), "two");
    EXPECT_EQ(lookup("keep"), "kept");
    // With the first flag true, the second one picks between the two cached texts.
    EXPECT_STREQ((*text_fixed_choice(true, true))->c_str(), "Other");
    EXPECT_STREQ((*text_fixed_choice(true, false))->c_str(), "Player");
    EXPECT_TRUE(text_find(NameArg("keep")));
    EXPECT_FALSE(text_find(NameArg("gone")));
}

TEST_F(TextLookupTest, EmptyFileKeepsTableButRefreshes) {
    load({{kTextCachedKey0, "Name"}});
    // A file with a count of zero is valid: the load succeeds and neither clears the table nor
    // loses the cached text.
    reader.files["empty.bin"] = text_table_file({});
    ASSERT_TRUE(TextTable::load(reader, "empty.bin", false));
    EXPECT_STREQ(g_cached_text_0->c_str(), "Name");
    EXPECT_TRUE(text_find(NameArg(kTextCachedKey0)));
}

TEST_F(TextLookupTest, DamagedOrUnreadableFilesAreRefusedWhole) {
    load({{"k", "before"}});
    // The first pair of this file is sound even where a later part is damaged. If pairs were
    // merged while reading, "k" would turn into "after"; the checks below demand "before", so
    // nothing may enter the table until the whole file has been checked.
    std::string file = text_table_file({{"k", "after"}, {"x", "y"}});
    std::vector<std::string> damaged = {
        file.substr(0, file.size() - 1),  // last text runs past the end
        file.substr(0, 2),                // count cut
    };
    std::string huge = file;
    // Bytes 0 to 3 hold the pair count and bytes 4 to 7 the first key's length, lowest byte first.
    // Adding a length this large to a 32-bit position would overflow, so the bound has to be
    // checked without that sum.
    huge[4] = '\xFF', huge[5] = '\xFF', huge[6] = '\xFF', huge[7] = '\x7F';  // key length 2^31-1
    damaged.push_back(huge);
    std::string negative = file;
    negative[4] = '\xFF', negative[5] = '\xFF', negative[6] = '\xFF', negative[7] = '\xFF';  // -1
    damaged.push_back(negative);
    // Claims 2^31-1 pairs with no data behind the count.
    std::string many = text_table_file({});
    many[0] = '\xFF', many[1] = '\xFF', many[2] = '\xFF', many[3] = '\x7F';
    damaged.push_back(many);
    for (const std::string& d : damaged) {
        reader.files["bad.bin"] = d;
        EXPECT_FALSE(TextTable::load(reader, "bad.bin", false));
        EXPECT_EQ(lookup("k"), "before");
        EXPECT_FALSE(text_find(NameArg("x")));
    }
    // The same bytes undamaged, so only the failed read can be the reason for the refusal.
    reader.files["ok.bin"] = file;
    reader.fail_read = true;
    EXPECT_FALSE(TextTable::load(reader, "ok.bin", false));
    EXPECT_EQ(lookup("k"), "before");
    EXPECT_FALSE(TextTable::load(reader, "missing.bin", false));
}

TEST_F(TextLookupTest, MaskingKeepsConversionsAndPlaceholders) {
    NameHandle* in = StringPool::instance().intern("Score: %d {points} pts");
    // Letters become X, while the conversion, the brace group and the punctuation stay as they
    // are. The test holds a reference to both names and releases each.
    NameHandle* out = text_mask(in);
    EXPECT_STREQ(out->c_str(), "XXXXX: %d {points} XXX");
    name_release(in);
    name_release(out);
    // An opening brace without a close protects the rest of the text: "ab" is masked, "{open" is
    // not. The key is not masked, or the lookup would miss it.
    load({{"k", "ab {open"}}, true);
    EXPECT_EQ(lookup("k"), "XX {open");
}

TEST_F(TextLookupTest, SelfReferenceStopsExpanding) {
    // {loop} gives itself back, and {twice} gives two of itself, so its text grows with every
    // step. The first two lookups check only that the call returns at all.
    load({{"loop", "{loop}"}, {"twice", "{twice}{twice}"}, {"m", "[m]"}});
    std::vector<std::string> seen;
    markup_handler_register("m", new RecordingHandler(&seen, "[m][m]"));
    lookup("{loop}");
    lookup("{twice}");
    const std::string r = lookup("[m]");
    EXPECT_LE(r.size(), 1025u);
}

// Random texts of braces, brackets, commas and spaces: every result fits the buffers.
TEST_F(TextLookupTest, LimitsHoldOnAnyInput) {
    // The two texts refer to each other, and each {a} brings in two texts of 903 characters, well
    // over the 1025 a buffer may hold.
    load({{"a", "{b}{b}[upr,x]"}, {"b", std::string(900, 'z') + "{a}"}});
    std::vector<std::string> seen;
    markup_handler_register("h", new RecordingHandler(&seen, std::string(1000, 'q')));
    // The fixed seed gives the same 300 texts on every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    const char alphabet[] = "{}[], ahbz";
    for (int round = 0; round < 300; ++round) {
        std::string s;
        // Lengths run from 0 to 1499, on both sides of the 1025 limit.
        const size_t n = rng() % 1500;
        for (size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        // Round 0 sets this already and nothing clears it within the test, so the argument map is
        // filled in every round and brackets are expanded too.
        if (round % 3 == 0) args.set(NameArg("a"), NameArg(std::string(1100, 'w').c_str()));
        const std::string r = lookup(s.c_str());
        ASSERT_LE(r.size(), 1025u);
        ASSERT_LE(g_text_work.length, 1025);
        // The terminator has to sit exactly at the recorded length, also when the buffer is full.
        ASSERT_EQ(g_text_out.data[g_text_out.length], 0);
    }
}

TEST_F(TextLookupTest, StyleContext) {
    unsigned char value[64];
    // All 64 bytes differ, so a copy that is short or shifted shows in the comparison.
    for (int i = 0; i < 64; ++i) value[i] = static_cast<unsigned char>(i);
    text_set_style_context(true, value, NameArg("ctx"), 77);
    EXPECT_TRUE(g_text_substitute_names);
    EXPECT_EQ(std::memcmp(g_text_context_value, value, 64), 0);
    EXPECT_STREQ(g_text_context_name->c_str(), "ctx");
    EXPECT_EQ(g_text_context_number, 77u);
    // A NameArg without a text resets the context name to the empty name, not to null.
    text_set_style_context(false, value, NameArg(), 0);
    EXPECT_STREQ(g_text_context_name->c_str(), "");
}

// A text table stored as a loose named blob: the tag, the 16-byte record (size in word 1), the data.
TEST_F(TextLookupTest, LoadsFromTheBlobRegistry) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char folder[] = "/tmp/platform_text_blob_XXXXXX";  // a folder of this run alone
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string data = text_table_file({{"blob_key", "from blob"}});
    std::string file = "BLOB";
    // Writes the lowest byte first: 0x0102 becomes 02 01 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(0);
    put32(static_cast<uint32_t>(data.size()));
    put32(0);
    put32(0);
    file += data;
    host::File* f = host::file_open((std::string(folder) + "/texts.lb").c_str(), host::FileAccess::write,
                                    host::FileCreate::create_always);
    ASSERT_NE(f, nullptr);
    uint32_t put = 0;
    ASSERT_TRUE(host::file_write(f, file.data(), static_cast<uint32_t>(file.size()), &put));
    host::file_close(f);
    // Each object keeps a pointer to the one before it, so they are declared in this order and
    // destroyed in reverse.
    FolderBlobFiles files(folder);
    BlobRegistry registry(&files);
    BlobTextFileReader blob_reader(&registry);
    // The blob is asked for by its bare name, although the file in the folder is texts.lb.
    ASSERT_TRUE(TextTable::load(blob_reader, "texts", false));
    EXPECT_EQ(lookup("blob_key"), "from blob");
    host::remove_tree(folder);
}

// Text-table files of a folder: one reached through a symbolic link is read at the size of the
// file it leads to; a FIFO or a folder in a file's place is refused without waiting, and the
// reader says what stands there.
TEST_F(TextLookupTest, AFolderReaderReadsRegularFilesOnlyAndSaysWhatElseStandsThere) {
    char folder[] = "/tmp/platform_text_folder_XXXXXX";  // a folder of this run alone
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string in = std::string(folder) + "/";
    const std::string data = text_table_file({{"folder_key", "from the folder"}});
    host::File* f = host::file_open((in + "real.bin").c_str(), host::FileAccess::write,
                                    host::FileCreate::create_always);
    ASSERT_NE(f, nullptr);
    uint32_t put = 0;
    ASSERT_TRUE(host::file_write(f, data.data(), static_cast<uint32_t>(data.size()), &put));
    host::file_close(f);
    // A link's own size is the length of the path it stores. A reader that took that size would
    // cut the table short.
    ASSERT_EQ(symlink((in + "real.bin").c_str(), (in + "linked.bin").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo((in + "fifo.bin").c_str(), 0644), 0);
    ASSERT_TRUE(host::directory_create((in + "folder.bin").c_str()));
    FolderTextFileReader folder_reader(folder);
    ASSERT_TRUE(TextTable::load(folder_reader, "linked.bin", false));
    EXPECT_EQ(lookup("folder_key"), "from the folder");
    // The text is empty after a successful load; after a refusal it describes the latest file.
    EXPECT_STREQ(folder_reader.problem(), "");
    EXPECT_FALSE(TextTable::load(folder_reader, "fifo.bin", false));
    EXPECT_STREQ(folder_reader.problem(), "is a FIFO, not a regular file");
    EXPECT_FALSE(TextTable::load(folder_reader, "folder.bin", false));
    EXPECT_STREQ(folder_reader.problem(), "is a folder, not a regular file");
    host::remove_tree(folder);
}

// Before any lookup, load or context change, the result slot, the two cached texts and the
// context name are the pool's empty name, so readers in other modules never meet a null name.
// The check runs in a freshly started process (death tests re-execute the binary).
TEST(TextLookupStart, GlobalNamesStartAsThePoolsEmptyName) {
    // Uses plain TEST, since the fixture's SetUp would unload the table before the globals are
    // read. The child reports through its exit code: 0 only if all four names are the empty name.
    EXPECT_EXIT(
        {
            NameHandle* empty = StringPool::instance().empty();
            const bool ok = g_text_result == empty && g_cached_text_0 == empty && g_cached_text_1 == empty &&
                            g_text_context_name == empty;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
