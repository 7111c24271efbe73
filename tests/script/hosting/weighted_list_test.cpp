// Weighted lists over a test blob: filling, script filters, condition filters, usage aggregates
// and picks.
#include <gtest/gtest.h>

#include <cmath>

#include "script/binding/tick_time.h"
#include "script/hosting/weighted_list.h"
#include "tests/support/memory_blob_files.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_blob_writer.h"

namespace {

TestBlobEntry entry(const std::string& name, std::vector<TestBlobParam> params = {}) {
    TestBlobEntry e{name};
    e.params = std::move(params);
    return e;
}

// Group "moves": five entries with conditions; "runs" and "runs_v" differ by the variant suffix.
std::vector<uint8_t> moves_blob() {
    // Groups hold positions in the entries vector, so reordering the entries changes what the
    // groups contain and which item a seeded pick lands on.
    TestBlobWriter w;
    w.entries = {
        entry("runs", {TestBlobParam::integer("selector", 1), TestBlobParam::name("variant", "alternate"),
                       TestBlobParam::name("min_level", "quantity_2")}),
        entry("runs_v", {TestBlobParam::integer("selector", 0), TestBlobParam::boolean("marker", false)}),
        entry("hops", {TestBlobParam::name("variant", "base"), TestBlobParam::number("lower", 2.0f),
                       TestBlobParam::number("upper", 4.0f), TestBlobParam::name("max_level", "quantity_1")}),
        entry("", {TestBlobParam::integer("selector", 1)}),
        entry("skips"),
    };
    w.groups = {TestBlobGroup{"moves", {0, 1, 2, 3, 4}}, TestBlobGroup{"few", {4}}};
    return w.build();
}

class WeightedListTest : public ScriptFixture {
protected:
    // blob points straight into this buffer, so the bytes have to live as long as the fixture.
    AlignedBlob bytes{moves_blob()};
    const DataBlob* blob = nullptr;
    WeightedList list;
    void SetUp() override {
        ScriptFixture::SetUp();
        // Validation comes before the cast because the cast reads the raw bytes as a DataBlob. A
        // failed assertion here also keeps the test body from running.
        ASSERT_TRUE(data_blob_validate(bytes.data(), bytes.size));
        blob = static_cast<const DataBlob*>(bytes.data());
        blob->find_group("moves")->append_children(&list);
    }
    // Joins the names in list order with "-" for an unnamed entry, so one string comparison checks
    // both which items are left and their order.
    std::string names() const {
        std::string s;
        for (int32_t i = 0; i < list.count; ++i) s += std::string(i ? "," : "") + (list.items[i].entry->name() ? list.items[i].entry->name() : "-");
        return s;
    }
    const BlobParamList* params_of(const char* name) const { return blob->find_entry_by_name(name)->params(); }
};

TEST_F(WeightedListTest, PicksUseTheStepOfTheSeedUniformlyOrByRunningTotal) {
    // States after one step (independent vectors): 12345 -> 1126322325, -7 -> 2010399173.
    EXPECT_STREQ(list.pick_with_seed(12345)->name(), "runs");   // 1126322325 mod 5 = 0
    EXPECT_STREQ(list.pick_with_seed(-7)->name(), nullptr);     // 2010399173 mod 5 = 3: the unnamed one
    list.weighted = true;
    EXPECT_STREQ(list.pick_with_seed(-7)->name(), "runs");      // all weights 0: the first item
    // Cutting count to 3 takes the last two items out of the draw and leaves runs, runs_v and
    // hops.
    list.count = 3;
    const float weights[] = {1.0f, 2.0f, 1.0f};
    // The weights add up to 4 with running totals 1, 3 and 4. A draw of 2.098 falls between 1 and
    // 3 and picks runs_v, while 3.745 falls in the last step and picks hops.
    for (int i = 0; i < 3; ++i) list.items[i].weight = weights[i];
    EXPECT_STREQ(list.pick_with_seed(12345)->name(), "runs_v");  // r = 0.5244847 x 4 = 2.098
    EXPECT_STREQ(list.pick_with_seed(-7)->name(), "hops");       // r = 3.745
    // A NaN weight turns the sum into NaN, and ordered comparisons with NaN are false. The
    // expected answer is then the last item of the shortened list.
    list.items[1].weight = std::nanf("");                         // the walk never reaches r
    EXPECT_STREQ(list.pick_with_seed(-7)->name(), "hops");
    // An empty list gives a null entry, so a caller must check the result before asking for its
    // name.
    list.count = 0;
    EXPECT_EQ(list.pick_with_seed(1), nullptr);
}

TEST_F(WeightedListTest, AFullListDropsFurtherItems) {
    WeightedList full;
    // The index wraps over five entries, so repeated entries are stored as separate items. Of 130
    // calls the last two find the list full and leave count at 128.
    for (int i = 0; i < 130; ++i) full.add(list.items[i % 5].entry);
    EXPECT_EQ(full.count, 128);
    EXPECT_FALSE(full.add(list.items[0].entry));
}

TEST_F(WeightedListTest, ConditionFiltersReadTheFirstItemOfEachKey) {
    // The filters remove items in place, so the selector test works on its own list and leaves all
    // five items for the variant test below.
    WeightedList by_selector;
    blob->find_group("moves")->append_children(&by_selector);
    // Unlike the variant filter, this one drops entries that lack the key: hops and skips have no
    // selector and go, as does runs_v with selector 0.
    by_selector.keep_selector(1);
    std::string kept;
    for (int32_t i = 0; i < by_selector.count; ++i) kept += by_selector.items[i].entry->name() ? by_selector.items[i].entry->name() : "-";
    EXPECT_EQ(kept, "runs-");
    list.keep_variant(kVariantBase);  // "runs" wants the alternate; entries without a variant stay
    EXPECT_EQ(names(), "runs_v,hops,-,skips");

    // Both ends of the range from lower 2 to upper 4 count as inside.
    const BlobParamList* hops = params_of("hops");
    struct Bound {
        float x;
        bool inside;
    };
    for (const Bound& b : {Bound{2.0f, true}, Bound{4.0f, true}, Bound{3.0f, true}, Bound{1.99f, false}, Bound{4.01f, false}})
        EXPECT_EQ(SelectionContext::in_bounds(hops, b.x), b.inside) << b.x;
    EXPECT_FALSE(SelectionContext::in_bounds(params_of("runs_v"), 3.0f));  // no bounds
    EXPECT_TRUE(SelectionContext::has_marker(params_of("runs_v")));        // presence, whatever its value
    EXPECT_FALSE(SelectionContext::has_marker(params_of("hops")));
    EXPECT_TRUE(SelectionContext::variant_is(params_of("hops"), kVariantBase));
    EXPECT_FALSE(SelectionContext::variant_is(params_of("hops"), 2));  // compares with the empty name

    SelectionProfile profile;
    // quantity[0] is what the name quantity_1 refers to. With a tolerance of 1 the upper limit
    // becomes 5 + 1 = 6, so 6 passes and 6.01 fails; hops sets no minimum, so 0 passes too.
    profile.quantity[0] = 5.0f;
    SelectionContext context;
    context.profile = &profile;
    context.tolerance = 1.0f;
    struct Range {
        float magnitude;
        bool passes;
    };
    for (const Range& r : {Range{6.0f, true}, Range{6.01f, false}, Range{0.0f, true}})  // max_level: quantity_1 = 5
        EXPECT_EQ((context.magnitude = r.magnitude, context.passes_range_conditions(hops)), r.passes) << r.magnitude;
    context.magnitude = -1.0f;
    EXPECT_TRUE(context.passes_range_conditions(params_of("runs")));  // min_level: quantity_2 = 0 <= 0
    // The tolerance lifts -1.5 only to -0.5, which is still below the minimum of 0.
    context.magnitude = -1.5f;
    EXPECT_FALSE(context.passes_range_conditions(params_of("runs")));
    // Detaches the profile, a local object, before the context is destroyed.
    context.profile = nullptr;
}

TEST_F(WeightedListTest, AggregatesGroupNamesThatDifferByTheVariantSuffix) {
    NameValueMap usage;
    usage.init();
    for (const char* n : {"runs", "runs_v", "hops", "skips", ""}) {
        usage.add(n, ~0ull);  // count 1, stamp -1
    }
    usage.add("runs_v", 1000);  // count 2, used at tick 1000
    {
        // Each block fills a fresh list because the aggregate filter removes items. The newest
        // stamp counts for the whole group: runs itself has stamp -1, but runs_v was used at 1000,
        // so both are dropped.
        WeightedList copy;
        blob->find_group("moves")->append_children(&copy);
        const int64_t limit = seconds_to_ticks(0.5f);
        copy.aggregate_max_by_id(usage, 1000 + limit, 0.5f);  // exactly `limit` ticks ago: inside
        std::string kept;
        for (int32_t i = 0; i < copy.count; ++i) kept += std::string(copy.items[i].entry->name() ? copy.items[i].entry->name() : "-") + ";";
        EXPECT_EQ(kept, "hops;-;skips;");
    }
    {
        WeightedList copy;
        blob->find_group("moves")->append_children(&copy);
        // One tick later the last use lies just outside the window, so no group is dropped and all
        // five items stay.
        copy.aggregate_max_by_id(usage, 1001 + seconds_to_ticks(0.5f), 0.5f);
        EXPECT_EQ(copy.count, 5);
    }
    // Counts: runs + runs_v = 3, the others 1 each: the least-used groups stay.
    list.aggregate_count_by_id(usage);
    EXPECT_EQ(names(), "hops,-,skips");
    usage.destroy();
}

TEST_F(WeightedListTest, GroupUseCountsSaturateInsteadOfWrapping) {
    NameValueMap usage;
    usage.init();
    // Each name ends at 200, which fits in a byte. Only the sum over the group goes past 255.
    for (int i = 0; i < 200; ++i) {
        usage.add("runs", 5);
        usage.add("runs_v", 5);
    }
    // hops gets 1 here and 40 more below. Its 41 loses to the count of 1 held by skips and the
    // unnamed entry, so those two are the ones that remain.
    usage.add("hops", 5);
    usage.add("skips", 5);
    usage.add("", 5);
    // runs + runs_v = 400, which wrapped to 144 would still lose; 200 + 200 stops at 255.
    for (int i = 0; i < 40; ++i) usage.add("hops", 5);
    list.aggregate_count_by_id(usage);
    EXPECT_EQ(names(), "-,skips");
    usage.destroy();
}

TEST_F(WeightedListTest, GroupIdsStripOnlyATrailingSuffix) {
    EXPECT_EQ(weighted_group_id("runs_v"), hash_name32("runs"));
    EXPECT_EQ(weighted_group_id("runs"), hash_name32("runs"));
    EXPECT_EQ(weighted_group_id("_v"), hash_name32("_v"));  // not longer than the suffix
    // The suffix characters are present but not at the end, so the whole name is hashed.
    EXPECT_EQ(weighted_group_id("a_vx"), hash_name32("a_vx"));
}

// Loads the same blob through a BlobLibrary backed by in-memory files and leaves the globals
// library, blob and list for the scripts of each test.
class WeightedListScript : public ScriptFixture {
protected:
    MemoryBlobFiles files;
    BlobLibrary* library = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        files.files["moves"] = moves_blob();
        library = new BlobLibrary(&files);
        LuaBinding::push_object(L, &g_blob_library_class.descriptor, library);
        // Setting the global pops the pushed object, which keeps the Lua stack balanced for the
        // check on lua_gettop.
        lua_setglobal(L, "library");
        run("blob = library:load('moves').blob; list = blob:find('moves').weighted_list");
    }
    // The base fixture is torn down first because the script globals still refer to the library.
    // Deleting it earlier would leave them pointing at freed memory.
    void TearDown() override {
        ScriptFixture::TearDown();
        delete library;
    }
};

TEST_F(WeightedListScript, AGroupBecomesAListThatScriptsFilterWeighAndPick) {
    EXPECT_EQ(text("list.name"), "moves");
    EXPECT_EQ(number("list.count"), 5);
    // names skips the unnamed entry, so it has four elements while count and entries report five.
    EXPECT_EQ(text("table.concat(list.names, ',')"), "runs,runs_v,hops,skips");
    EXPECT_EQ(number("#list.entries"), 5);
    EXPECT_TRUE(truth("list:contains('hops') and not list:contains('jumps')"));
    EXPECT_EQ(text("list:find('hops').name"), "hops");
    EXPECT_EQ(text("list:find('jumps')"), "nil");
    EXPECT_EQ(text("list:find_by_id(12)"), "nil");

    // The callback logs its arguments to show that an unnamed entry arrives with a nil name and an
    // entry without parameters with nil params.
    run("args = {}\n"
        "list:filter(function(name, params) args[#args + 1] = (name or '-') .. ':' .. (params and params.count or 'none'); "
        "return name ~= 'runs' end)");
    EXPECT_EQ(text("table.concat(args, ',')"), "runs:3,runs_v:2,hops:4,-:1,skips:none");
    EXPECT_EQ(text("table.concat(list.names, ',')"), "runs_v,hops,skips");
    // When the predicate rejects everything, the list keeps its contents and the call returns
    // false, so count is still 4.
    EXPECT_TRUE(truth("list:filter_or_keep(function() return false end) == false"));
    EXPECT_EQ(number("list.count"), 4);
    // The weights for runs_v, hops, the unnamed entry and skips are 0, 5, 0 and 2, which brings
    // hops and then skips to the front.
    run("list:weigh(function(name) return name == 'hops' and 5 or (name == 'skips' and 2 or 0) end)");
    EXPECT_EQ(text("list.names[1] .. list.names[2]"), "hopsskips");
    run("list:weigh(function(name) return name == 'skips' and 1 or 0 end)");
    EXPECT_EQ(text("list.names[1]"), "skips");
    EXPECT_EQ(text("list:pick().name"), "skips");  // the only weight: every draw lands on it
    // A filter argument that is not a function and a weight that is not a number both raise a
    // script error.
    EXPECT_FALSE(run_error("list:filter(3)").empty());
    EXPECT_FALSE(run_error("list:weigh(function() return 'x' end)").empty());
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(WeightedListScript, ContextMethodsCheckTheirArgumentsAndAnswer) {
    // Lua counts from 1, so entries[3] is hops, the entry with bounds 2 to 4 and the base variant.
    run("c = SelectionContext(); p = blob:find('moves').entries[3].params");
    EXPECT_TRUE(truth("c:in_bounds(p, 2) and not c:in_bounds(p, 5)"));
    EXPECT_TRUE(truth("c:variant_is(p, VariantKind.base) and not c:variant_is(p, VariantKind.alternate)"));
    EXPECT_TRUE(truth("c:accept_default(1, p, blob:find('moves').entries[3]) == true"));
    EXPECT_TRUE(truth("c:reject_default_b(1, p) == false and c:score_default(1, p) == 0"));
    EXPECT_FALSE(run_error("c:reject_default('x', p)").empty());
    // The limit is quantity_1 plus tolerance, 2 + 1.25 = 3.25, so a magnitude of 3.25 passes and
    // 3.5 does not. These values are exact in binary, so the boundary test does not depend on
    // rounding.
    run("c:set_tolerance(1.25); prof = SelectionProfile(); prof.quantity_1 = 2; c.profile = prof; c.magnitude = 3.25");
    EXPECT_EQ(number("c.tolerance"), 1.25);
    EXPECT_TRUE(truth("c:passes_range_conditions(p)"));
    run("c.magnitude = 3.5");
    EXPECT_FALSE(truth("c:passes_range_conditions(p)"));
    // Keeps runs and the unnamed entry, the two whose selector is 1.
    run("list:keep_selector(c, SelectorKind.nearest_ahead)");
    EXPECT_EQ(number("list.count"), 2);
    // One selector enumeration of five values serves every module that keeps a selector.
    EXPECT_EQ(number("SelectorKind.__count"), 5);
    EXPECT_FALSE(truth("SelectorKind.random_pick == SelectorKind.undefined"));
}

}  // namespace
