// The match AI's script records: sample window, resource text, resource group and entry names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ai/script/entry_name_library.h"
#include "game/ai/script/resource_group.h"
#include "game/ai/script/resource_text.h"
#include "game/ai/script/sample_window.h"
#include "platform/text/text_table.h"
#include "script/binding/lua_class.h"
#include "platform/services/service_environment.h"
#include "tests/support/script_fixture.h"

using ai_script::SampleWindow;

namespace {

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

SampleWindow fresh_window() {
    SampleWindow w;
    // Every field starts at zero whatever the constructor does, so each test sets only the fields
    // it depends on.
    std::memset(&w, 0, sizeof(w));
    return w;
}

TEST(SampleWindowTest, AverageTakesRecentThenPrimaryThenFallback) {
    SampleWindow w = fresh_window();
    w.fallback = 9;
    // With no recent entries and a sample_count of 0 there is nothing to divide by, so the
    // fallback is returned as it is.
    EXPECT_EQ(w.average(), 9);
    w.sample_count = 2;
    // The two samples sit at opposite ends of the array while sample_count is 2. The sum therefore
    // has to cover the slots by position, not just the first sample_count of them; the count is
    // only the divisor.
    w.samples[0] = 50;
    w.samples[59] = 67;
    EXPECT_EQ(w.average(), 58);  // 117 / 2
    w.samples[0] = -10;
    w.samples[59] = 3;
    EXPECT_EQ(w.average(), -3);  // -7 / 2 toward zero
    // Zero marks an unused recent slot. The divisor is the number of non-zero entries: (59 + 60 +
    // 61) / 3 = 60, where dividing by 32 slots or more would give 5 or less.
    w.recent[0] = 59;
    w.recent[7] = 60;
    w.recent[31] = 61;
    EXPECT_EQ(w.average(), 60);  // the three non-zero recent entries win over the primary samples
}

TEST(SampleWindowTest, TakeResultReportsOnceAtTheThreshold) {
    SampleWindow w = fresh_window();
    w.active = 1;
    // 57 is just below the threshold and 58, further down, just reaches it. A miss still sets
    // reported but leaves the window active, so the one attempt is spent even though no value came
    // back.
    w.recent[0] = 57;
    EXPECT_EQ(w.take_result(), -1);
    EXPECT_EQ(w.reported, 1);
    EXPECT_EQ(w.active, 1);
    w.recent[0] = 70;
    EXPECT_EQ(w.take_result(), -1);  // already reported: nothing is computed

    w = fresh_window();
    w.active = 1;
    w.generation = 4;
    w.sample_count = 1;
    w.samples[3] = 58;
    // The recent entry supplies the average of 58. A successful take then ends the measurement:
    // active, sample_count and the samples are cleared and generation goes from 4 to 5, while
    // reported stays set.
    w.recent[2] = 58;
    w.tail_word = 77;
    EXPECT_EQ(w.take_result(), 58);
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(w.reported, 1);
    EXPECT_EQ(w.sample_count, 0);
    EXPECT_EQ(w.samples[3], 0);
    EXPECT_EQ(w.generation, 5);
    EXPECT_EQ(w.recent[2], 58);  // only reset_all clears the recent entries
    EXPECT_EQ(w.tail_word, 77);
    w.reset_all();
    EXPECT_EQ(w.recent[2], 0);
    EXPECT_EQ(w.tail_word, 0);
    // reset_all advances the generation too, from 5 to 6, so a change of generation marks either
    // kind of reset.
    EXPECT_EQ(w.generation, 6);

    // Here active is 0, so even an average of 90 gives -1, and reported is left alone. A window
    // that is not running does not use up its single report.
    w = fresh_window();
    w.recent[0] = 90;
    EXPECT_EQ(w.take_result(), -1);  // no measurement running
    EXPECT_EQ(w.reported, 0);
}

// A resource layer holding one text resource whose state the test sets.
class FakeTextLayer : public TextResourceLayer {
public:
    std::string bytes_text;
    int32_t current_state = 0;
    bool present = true;
    int lookups = 0;
    int releases = 0;
    bool lookup(const void*, const char* key, uint32_t flags, ResourceLookup* out) override {
        ++lookups;
        EXPECT_STREQ(key, ResourceText::kResourceKey);
        EXPECT_EQ(flags, 0u);
        if (!present) return false;
        // The reference carries this layer as its handle, and release() below checks it, so a
        // reference has to come back to the layer that issued it.
        out->ref = ResourceRef{this, 5, 1, 1, {}, nullptr};
        out->data = "initial";
        out->length = 7;
        out->info_word = 0x1122334455667788ull;
        out->info_int = -4;
        return true;
    }
    int32_t state(const ResourceRef&) override { return current_state; }
    // The pointer goes into bytes_text, so it holds only until the test assigns a new string. The
    // length goes with it, and the reader must honour it.
    const char* bytes(const ResourceRef&, int32_t* length) override {
        *length = static_cast<int32_t>(bytes_text.size());
        return bytes_text.data();
    }
    void release(ResourceRef& ref) override {
        EXPECT_EQ(ref.handle, this);
        ++releases;
    }
};

std::string first_word(const ResourceText& r) {
    // The formatter hands its caller a name handle to release. The characters are copied out first
    // because the handle must not be read afterwards.
    NameHandle* name = format_first_word_name(r);
    std::string s(name->c_str(), name->length());
    name_release(name);
    return s;
}

TEST(ResourceTextTest, FirstWordCutsAtASpaceAfterTheStart) {
    FakeTextLayer layer;
    ResourceText r(&layer, nullptr);
    // A space at index 0 does not cut, so " lead space" comes back whole, and with "a  b" the
    // first of the two spaces ends the word.
    const struct {
        const char* text;
        const char* word;
    } cases[] = {{"Sam Lee", "Sam"}, {"Alone", "Alone"}, {" lead space", " lead space"}, {"", ""}, {"a  b", "a"}};
    for (const auto& c : cases) {
        r.set_text(NameArg(c.text));
        EXPECT_EQ(first_word(r), c.word) << c.text;
    }
    // A full text has no terminator: it is read with its length, never past it.
    const std::string full(128, 'q');
    // 128 + 8 = 136 characters go in, and the 128-character buffer keeps the first 128.
    const std::string longer = full + "overflow";
    r.set_text(NameArg(longer.c_str()));
    EXPECT_EQ(std::string(r.text, 128), full);
    EXPECT_EQ(r.text[127], 'q');
    EXPECT_EQ(first_word(r), full);
    // A short text after a full one must clear the whole tail. The last slot held 'q' a moment
    // ago, and a leftover there would show up in any read that uses the full length.
    r.set_text(NameArg("ab"));
    EXPECT_EQ(r.text[2], 0);
    EXPECT_EQ(r.text[127], 0);
}

TEST(ResourceTextTest, RefreshCopiesOnlyALoadedResource) {
    FakeTextLayer layer;
    layer.bytes_text = "Loaded Name";
    {
        // The constructor makes the single lookup and keeps its data, length and info words.
        // refresh() later works from the held reference.
        ResourceText r(&layer, nullptr);
        EXPECT_EQ(layer.lookups, 1);
        EXPECT_EQ(r.info_word, 0x1122334455667788ull);
        EXPECT_EQ(r.info_int, -4);
        ASSERT_EQ(r.data_length, 7);
        EXPECT_EQ(std::string(r.data, 7), "initial");
        r.set_text(NameArg("before"));
        // State 0 returns false. States 2 and 11 return true yet leave the text alone, and only
        // state 1 copies, so a true result does not prove that the text changed. State 1 comes
        // last because it overwrites "before".
        const struct {
            int32_t state;
            bool result;
            const char* text;
        } cases[] = {{0, false, "before"}, {2, true, "before"}, {11, true, "before"}, {1, true, "Loaded Name"}};
        for (const auto& c : cases) {
            layer.current_state = c.state;
            EXPECT_EQ(r.refresh(), c.result) << c.state;
            EXPECT_STREQ(r.text, c.text) << c.state;
        }
        // current_state is still 1 from the last case, so this refresh copies, and 300 characters
        // are cut to 128.
        layer.bytes_text = std::string(300, 'z');
        EXPECT_TRUE(r.refresh());
        EXPECT_EQ(std::string(r.text, 128), std::string(128, 'z'));
        EXPECT_EQ(layer.releases, 0);
    }
    EXPECT_EQ(layer.releases, 1);  // the owned reference goes back with the record

    // A failed lookup leaves a usable record: refresh() reports false and the text is empty.
    layer.present = false;
    ResourceText missing(&layer, nullptr);
    EXPECT_FALSE(missing.refresh());
    EXPECT_EQ(first_word(missing), "");
}

// Resources that record what was asked of them.
struct ResourceLog {
    // The three lists keep call order, which lets the tests check the sequence of calls as well as
    // their number.
    std::vector<std::string> acquired;
    std::vector<int> queried;
    std::vector<int> released;
};
class FakeResource : public CountedResource {
public:
    FakeResource(CountedResourceService* s, ResourceLog* log, int id) : CountedResource(s), log_(log), id_(id) {}
    bool is_ready() const override {
        log_->queried.push_back(id_);
        return ready;
    }
    bool ready = true;
    int id() const { return id_; }

private:
    ResourceLog* log_;
    int id_;
};
class FakeResourceService : public CountedResourceService {
public:
    ResourceLog log;
    // The service owns every resource until it is destroyed. release() only logs, so a released
    // pointer stays valid and its id can still be read.
    std::vector<std::unique_ptr<FakeResource>> made;
    CountedResource* acquire(NameHandle* name) override {
        log.acquired.emplace_back(name->c_str(), name->length());
        // The id is the count before the push plus one, so ids run from 1 in acquisition order and
        // continue across loads: the first load of a group gets 1 to 5, the second 6 to 10.
        made.push_back(std::make_unique<FakeResource>(this, &log, static_cast<int>(made.size()) + 1));
        return made.back().get();
    }
    void release(CountedResource* resource) override { log.released.push_back(static_cast<FakeResource*>(resource)->id()); }
};

TEST(ResourceGroupTest, LoadsFiveNamesAndReleasesFromTheLastDown) {
    FakeResourceService service;
    ServiceEnvironment env;
    ASSERT_TRUE(env.set(NameArg("resources"), &service));
    ResourceGroup5 group{};
    EXPECT_FALSE(group.all_ready());  // an empty element is not ready
    group.load(&env);
    EXPECT_EQ(service.log.acquired,
              (std::vector<std::string>{"models/crowd/variant_1.mdl", "models/crowd/variant_2.mdl",
                                        "models/crowd/variant_3.mdl", "models/crowd/variant_4.mdl",
                                        "models/crowd/extra.mdl"}));
    EXPECT_TRUE(group.all_ready());
    service.log.queried.clear();
    // made[2] has id 3. The check stops at the first resource that is not ready, so 4 and 5 are
    // never asked.
    service.made[2]->ready = false;
    EXPECT_FALSE(group.all_ready());
    EXPECT_EQ(service.log.queried, (std::vector<int>{1, 2, 3}));

    group.load(&env);  // held references are given back before they are replaced
    // A reload gives the old references back in ascending order, 1 to 5, unlike release(), which
    // goes from the last down.
    EXPECT_EQ(service.log.released, (std::vector<int>{1, 2, 3, 4, 5}));
    service.log.released.clear();
    group.release();
    EXPECT_EQ(service.log.released, (std::vector<int>{10, 9, 8, 7, 6}));
    for (CountedResource* r : group.items.items) EXPECT_EQ(r, nullptr);
    // release() has set the items to null, so a second call finds nothing to give back and the log
    // stays at five.
    group.release();
    EXPECT_EQ(service.log.released.size(), 5u);

    ServiceEnvironment empty;
    group.load(&empty);  // no resource service: nothing is acquired
    for (CountedResource* r : group.items.items) EXPECT_EQ(r, nullptr);
}

class AiScriptRecordsScript : public ScriptFixture {};

TEST_F(AiScriptRecordsScript, SampleWindowMethods) {
    SampleWindow w = fresh_window();
    w.active = 1;
    w.recent[0] = 61;
    // The script object refers to w itself: the assignment from Lua below shows up in the C++
    // field. w must therefore outlive its use by the script.
    LuaBinding::push_object(L, &g_ai_sample_window_class.descriptor, &w);
    lua_setglobal(L, "w");
    EXPECT_EQ(number("w:average()"), 61);
    // Any truthy Lua value is stored as 1, here a string.
    run("w.display_enabled = 'yes'");
    EXPECT_EQ(w.display_enabled, 1);
    EXPECT_EQ(number("w:take_result()"), 61);
    // The first take cleared active and set reported, so the second gives -1 although the recent
    // entry is still 61.
    EXPECT_EQ(number("w:take_result()"), -1);
    run("w:reset_all()");
    EXPECT_EQ(w.recent[0], 0);
}

TEST_F(AiScriptRecordsScript, ResourceArrayIndicesOutsideOneToFiveAreNil) {
    FakeResourceService service;
    ServiceEnvironment env;
    env.set(NameArg("resources"), &service);
    LuaBinding::push_object(L, &g_service_environment_class.descriptor, &env);
    lua_setglobal(L, "env");
    run("g = ResourceGroup5()");
    EXPECT_EQ(number("g.items.count"), 5);
    // An empty array still yields five pairs. The loop is driven by the index, so a nil value does
    // not end it early.
    EXPECT_EQ(text("(function() local keys = {} for k, v in g.items:iterate() do keys[#keys + 1] = k .. tostring(v) end"
                   " return table.concat(keys, ',') end)()"),
              "1nil,2nil,3nil,4nil,5nil");
    run("g:load(env)");
    EXPECT_TRUE(truth("g:all_ready()"));
    EXPECT_TRUE(truth("g:extra() ~= nil and g.items:at(5) ~= nil and g.items:get(1) ~= nil"));
    EXPECT_TRUE(truth("g.items:at(0) == nil and g.items:at(6) == nil and #g.items.all == 5"));
    // Positions 0 and 6 are ignored without an error; only position 2 is stored.
    run("a = ResourceArray5() a:set(6, g:extra()) a:set(0, g:extra()) a:set(2, g:extra())");
    EXPECT_TRUE(truth("a:at(1) == nil and a:at(2) ~= nil and a:at(2):is_ready()"));
    run("g:release()");
    // Each resource is given back once even though the array a still holds the extra one, because
    // a has no reference of its own.
    EXPECT_EQ(service.log.released, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(truth("g:extra() == nil"));
    EXPECT_NE(run_error("g:load(g)").find("ServiceEnvironment"), std::string::npos);
}

// The array's arguments: the resource is read (and checked) before the position is, a nil stores
// nothing in its place, and the array holds no reference of its own (a replaced resource is not
// given back).
TEST_F(AiScriptRecordsScript, ResourceArrayChecksTheResourceEvenOutsideOneToFive) {
    FakeResourceService service;
    ServiceEnvironment env;
    env.set(NameArg("resources"), &service);
    LuaBinding::push_object(L, &g_service_environment_class.descriptor, &env);
    lua_setglobal(L, "env");
    run("g = ResourceGroup5() g:load(env) a = ResourceArray5() e = g:extra()");
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"a:set(6, g)", "test:1: bad argument #2 to 'set' (CountedResource expected, got ResourceGroup5)"},
        {"a:set(1, 5)", "test:1: bad argument #2 to 'set' (CountedResource expected, got number)"},
        {"a:set('x', e)", "test:1: bad argument #1 to 'set' (number expected, got string)"},
        {"a:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"ResourceArray5.get(g, 1)", "test:1: bad argument #1 to 'get' (ResourceArray5 expected, got ResourceGroup5)"},
    };
    for (const auto& c : errors) EXPECT_EQ(first_line(run_error(c.code)), c.error) << c.code;
    // An explicit nil clears position 1, and leaving the argument out clears position 3 in the
    // same way, so only position 2 still holds the resource.
    run("a:set(1, e) a:set(2, e) a:set(1, nil) a:set(3, e) a:set(3)");
    EXPECT_TRUE(truth("a:get(1) == nil and a:get(2):is_ready() and a:get(3) == nil and a:get(-1) == nil"));
    EXPECT_TRUE(service.log.released.empty());
    EXPECT_TRUE(truth("a.all[1] == nil and a.all[2]:is_ready() and a.count == 5"));
    // The iterate step past the end gives one nil.
    EXPECT_TRUE(truth("select('#', select(1, a:iterate())(a, 5)) == 1 and select(1, a:iterate())(a, 5) == nil"));
    // Stepping from -1 lands on 0, outside the range, and gives the same single nil that ends a
    // loop.
    EXPECT_TRUE(truth("select('#', select(1, a:iterate())(a, -1)) == 1"));
    // Stepping from 1 returns the index 2 and its resource; the outer select picks the resource.
    EXPECT_TRUE(truth("select(2, select(1, a:iterate())(a, 1)):is_ready()"));
    EXPECT_NE(run_error("a:append(e)").find("append"), std::string::npos);
}

class FakeNameSource : public EntryNameSource {
public:
    // The source owns the interned handle and gives it back in its destructor. name() returns a
    // reference to the member, so it is valid only while the source lives.
    explicit FakeNameSource(const char* text) : name_(StringPool::instance().intern(text)) {}
    ~FakeNameSource() override { name_release(name_); }
    NameHandle* const& name() const override { return name_; }

private:
    NameHandle* name_;
};
class FakeCollection : public EntryCollection {
public:
    std::vector<CollectionEntry> entries;
    const CollectionEntry* entry(int32_t n) const override {
        // Entries count from 1 as in Lua, so n = 1 reads entries[0], and anything outside the
        // range gives null.
        return n >= 1 && n <= static_cast<int32_t>(entries.size()) ? &entries[n - 1] : nullptr;
    }
};

TEST_F(AiScriptRecordsScript, EntryNameLibrary) {
    // Arguments are cut to their low 32 bits before the signed comparison. 4294967299 is 2^32 + 3
    // and becomes 3, so 3 <= 3 holds; 4294967298 becomes 2, so 3 <= 2 fails.
    const struct {
        const char* args;
        bool result;
    } cases[] = {{"3, 3", true}, {"4, 3", false}, {"-5, 2", true}, {"4294967299, 3", true}, {"3, 4294967298", false},
                 {"2147483648, 0", true}};  // the low 32 bits of 2^31 are INT32_MIN
    for (const auto& c : cases) EXPECT_EQ(truth(std::string("EntryNames.is_at_most(") + c.args + ")"), c.result) << c.args;
    EXPECT_FALSE(truth("EntryNames.always_false()"));
    // In Lua nil == false is not true, so this proves that the function returns a real boolean.
    EXPECT_TRUE(truth("EntryNames.always_false() == false"));

    FakeNameSource source("Keeper");
    FakeCollection collection;
    // The entries cover two of the three outcomes: one with a source gives its name, and one with
    // a null source gives the default name. Index 3 is past the end and takes the fallback text.
    collection.entries = {CollectionEntry{&source}, CollectionEntry{nullptr}};
    LuaBinding::push_object(L, &g_entry_collection_class.descriptor, &collection);
    lua_setglobal(L, "c");
    EXPECT_EQ(text("EntryNames.entry_name(c, c, 1)"), "Keeper");
    EXPECT_EQ(text("EntryNames.entry_name(c, c, 2)"), EntryNameLibrary::kDefaultName);
    NameHandle** fallback = text_lookup(NameArg(EntryNameLibrary::kFallbackKey));
    // Either the lookup result or the handle behind it may be null; the expected text is then
    // empty.
    const std::string expected = fallback && *fallback ? (*fallback)->c_str() : "";
    EXPECT_EQ(text("EntryNames.entry_name(c, c, 3)"), expected);
    EXPECT_NE(run_error("EntryNames.entry_name(c, 5, 1)").find("EntryCollection"), std::string::npos);
}

}  // namespace
