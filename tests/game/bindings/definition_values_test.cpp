// Definition entries, extras and player ratings: defaults, the label rules, the comparison, the
// saved forms of the maps in both byte orders with counts past the limits, and the script classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "game/bindings/definition_values.h"
#include "game/bindings/definition_values_script.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

namespace {

constexpr const char* kSetRoot = "DefHolder";
constexpr const char* kSideRoot = "SideHolder";

void declare_holder(SchemaContext& ctx) {
    definition_set_schema::declare_entries(ctx, "defs");
    definition_set_schema::declare_extras(ctx, "more");
}
void write_holder(SchemaContext& ctx) {
    definition_set_schema::write_entries(ctx, "defs");
    definition_set_schema::write_extras(ctx, "more");
}
void read_holder(SchemaContext& ctx) {
    definition_set_schema::read_entries(ctx, "defs");
    definition_set_schema::read_extras(ctx, "more");
}
const SchemaRecordType kHolder{kSetRoot, declare_holder, write_holder, read_holder};

void declare_side(SchemaContext& ctx) { side_stats_schema::declare_ratings(ctx, "ratings"); }
void write_side(SchemaContext& ctx) { side_stats_schema::write_ratings(ctx, "ratings"); }
void read_side(SchemaContext& ctx) { side_stats_schema::read_ratings(ctx, "ratings"); }
const SchemaRecordType kSide{kSideRoot, declare_side, write_side, read_side};

DefinitionEntry entry(int32_t k) {
    DefinitionEntry e;
    e.set_defaults();
    e.fa = 0.5f + float(k);
    e.fb = -2.25f;
    e.fc = 3.0f;
    e.fd = 1e6f + float(k);
    std::memcpy(e.label, "LBL", 3);
    e.label[3] = char('A' + k);
    e.mark = uint8_t(200 + k);
    e.span = 7.5f;
    e.number = -100000 - k;
    e.number_b = 0x12345678 + k;
    e.level = 2;
    e.flag_a = 1;
    e.flag_c = k & 1;
    e.flag_b = 1;
    return e;
}
DefinitionExtra extra(int32_t k) {
    DefinitionExtra x;
    x.set_defaults();
    x.fa = 1.5f, x.fb = 2.5f, x.fc = -3.5f, x.fd = float(k);
    x.number = 0x01020304 * (k + 1);
    std::memcpy(x.label, "EXTRA", 5);
    x.mark = uint8_t(9 + k);
    return x;
}

DefinitionSet make_set(int32_t entries, int32_t extras) {
    DefinitionSet s;
    s.construct();
    for (int32_t k = 0; k < entries; ++k) EXPECT_TRUE(definition_set::set_entry(s, 100 + k, entry(k)));
    for (int32_t k = 0; k < extras; ++k) EXPECT_TRUE(definition_set::set_extra(s, 7 - k, extra(k)));
    return s;
}

TEST(DefinitionValues, DefaultsAndStartValues) {
    DefinitionEntry e;
    std::memset(&e, 0xAB, sizeof e);
    e.set_defaults();
    EXPECT_EQ(e.fa, 0.0f);
    EXPECT_EQ(e.fc, 0.0f);
    EXPECT_EQ(e.fd, 1.0f);
    EXPECT_EQ(e.mark, 64);
    EXPECT_EQ(e.span, 20.0f);
    EXPECT_EQ(e.level, 1);
    EXPECT_EQ(e.label[0], 0);
    EXPECT_EQ(e.flag_a + e.flag_b + e.flag_c + e.number + e.number_b, 0);
    DefinitionExtra x;
    std::memset(&x, 0xAB, sizeof x);
    x.set_defaults();
    EXPECT_EQ(x.number, 0);
    EXPECT_EQ(x.mark, 0);
    PlayerRating r;
    r.set_defaults();
    EXPECT_EQ(r.ra, 100.0f);
    EXPECT_EQ(r.rb + r.rc + r.rd, 0.0f);
    EXPECT_EQ(r.rbyte + r.rword, 0);
}

TEST(DefinitionValues, MapsHoldTheirLimitsAndNoMore) {
    DefinitionSet s = make_set(13, 2);
    EXPECT_EQ(s.values.capacity, 17);
    EXPECT_EQ(s.extras.capacity, 3);
    EXPECT_FALSE(definition_set::set_entry(s, 999, entry(0))) << "a 14th key is refused, not fatal";
    EXPECT_FALSE(definition_set::set_extra(s, 999, extra(0)));
    EXPECT_TRUE(definition_set::set_entry(s, 105, entry(9))) << "an existing key is replaced";
    EXPECT_EQ(s.values.count, 13);
    EXPECT_EQ(definition_set::find_entry(s, 105)->number, -100009);
    EXPECT_EQ(definition_set::find_entry(s, 999), nullptr);
}

TEST(DefinitionValues, ConstructedSetsCarryTheClassIdentityAndCopiesKeepIt) {
    DefinitionSet a = make_set(2, 1);
    DefinitionSet b;
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    ASSERT_NE(a.identity, nullptr);
    b.copy_from(a);
    EXPECT_EQ(b.identity, a.identity);
    EXPECT_EQ(definition_set::find_entry(b, 101)->number, definition_set::find_entry(a, 101)->number);
    DefinitionSet c;
    c.construct();
    EXPECT_EQ(c.identity, a.identity) << "one identity for the class";
    static_assert(offsetof(MatchProgress, definitions) % 8 == 0);
}

TEST(DefinitionValues, CompareLooksAtTheFirstSetsKeysAndTheComparedFields) {
    const DefinitionSet a = make_set(3, 1);
    auto r = definition_set::compare(a, a);
    EXPECT_TRUE(r.entries && r.extras);

    DefinitionSet bigger = make_set(4, 2);
    r = definition_set::compare(a, bigger);
    EXPECT_TRUE(r.entries);
    EXPECT_TRUE(r.extras);
    r = definition_set::compare(bigger, a);
    EXPECT_FALSE(r.entries);
    EXPECT_FALSE(r.extras);

    struct Case {
        const char* what;
        void (*edit)(DefinitionEntry&);
        bool equal;
    };
    const Case cases[] = {
        {"flag_a", [](DefinitionEntry& e) { e.flag_a ^= 1; }, true},
        {"flag_c", [](DefinitionEntry& e) { e.flag_c ^= 1; }, true},
        {"flag_b", [](DefinitionEntry& e) { e.flag_b ^= 1; }, false},
        {"number_b", [](DefinitionEntry& e) { e.number_b += 1; }, false},
        {"level", [](DefinitionEntry& e) { e.level = 0; }, false},
        {"label", [](DefinitionEntry& e) { e.label[1] = 'x'; }, false},
        {"span", [](DefinitionEntry& e) { e.span = 7.25f; }, false},
        {"fd NaN", [](DefinitionEntry& e) { e.fd = std::nanf(""); }, true},
    };
    for (const Case& c : cases) {
        DefinitionSet b = make_set(3, 1);
        DefinitionEntry e = *definition_set::find_entry(b, 101);
        c.edit(e);
        definition_set::set_entry(b, 101, e);
        EXPECT_EQ(definition_set::compare(a, b).entries, c.equal) << c.what;
        EXPECT_TRUE(definition_set::compare(a, b).extras) << c.what;
    }
    // NaN on both sides is equal as well.
    DefinitionSet n1 = make_set(1, 0), n2 = make_set(1, 0);
    DefinitionEntry e = *definition_set::find_entry(n1, 100);
    e.fa = e.span = std::nanf("");
    definition_set::set_entry(n1, 100, e);
    definition_set::set_entry(n2, 100, e);
    EXPECT_TRUE(definition_set::compare(n1, n2).entries);
}

bool same_bytes(const DefinitionSet& a, const DefinitionSet& b) {
    return definition_set::compare(a, b).entries && definition_set::compare(b, a).entries &&
           definition_set::compare(a, b).extras && definition_set::compare(b, a).extras;
}

TEST(DefinitionValuesSaved, RoundTripsInBothByteOrders) {
    DefinitionSet src = make_set(5, 2);
    const auto native = blob_test::save(kHolder, &src);
    ASSERT_FALSE(native.empty());
    // The stored pair is the two floats' bytes as they are; the flags compare too, so check them.
    for (const auto& bytes : {native, blob_test::other_order(native, kSetRoot)}) {
        DefinitionSet back = make_set(0, 0);
        definition_set::set_entry(back, 55, entry(1));  // emptied by the read
        ASSERT_EQ(blob_test::load(kHolder, &back, bytes).status, SchemaLoadStatus::Loaded);
        EXPECT_EQ(back.values.count, 5);
        EXPECT_EQ(back.extras.count, 2);
        EXPECT_TRUE(same_bytes(src, back));
        for (int32_t k = 0; k < 5; ++k) {
            const DefinitionEntry* e = definition_set::find_entry(back, 100 + k);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->flag_a, 1);
            EXPECT_EQ(e->flag_c, k & 1);
            EXPECT_EQ(e->fd, 1e6f + float(k));
        }
        EXPECT_EQ(definition_set::find_extra(back, 6)->number, 0x01020304 * 2);
        EXPECT_EQ(definition_set::find_entry(back, 55), nullptr);
    }
    // In the foreign blob the number is swapped and the pair bytes are not.
    const auto foreign = blob_test::other_order(native, kSetRoot);
    // (The positions are the same in both orders; the test reader parses little-endian tables.)
    const long num = blob_test::field_pos(native, {{kSetRoot, "defs_items"}, {"DefinitionEntry", "number"}});
    const long pair = blob_test::field_pos(native, {{kSetRoot, "defs_items"}, {"DefinitionEntry", "pair_a"}});
    ASSERT_GE(num, 0);
    ASSERT_GE(pair, 0);
    DefinitionEntry first;
    std::memcpy(&first, src.values.slot([&] {
        for (int32_t i = 0;; ++i)
            if (src.values.is_live(i)) return i;
    }()) + 4, sizeof first);
    EXPECT_EQ(int32_t(blob_test::get(foreign, size_t(num), 4, true)), first.number);
    float fa;
    const uint32_t bits = uint32_t(blob_test::get(foreign, size_t(pair), 4, false));
    std::memcpy(&fa, &bits, 4);
    EXPECT_EQ(fa, first.fa);
}

TEST(DefinitionValuesSaved, EmptyMissingAndLongLabels) {
    DefinitionSet empty = make_set(0, 0);
    const auto bytes = blob_test::save(kHolder, &empty);
    const long used = blob_test::root_field_pos(bytes, kSetRoot, "defs_used");
    ASSERT_GE(used, 0);
    EXPECT_EQ(blob_test::get(bytes, size_t(used), 2, false), 0u);
    DefinitionSet back = make_set(2, 1);
    blob_test::load(kHolder, &back, bytes);
    EXPECT_EQ(back.values.count + back.extras.count, 0);

    // Missing members keep the defaults; a 12-character label reads 7 and a terminator.
    DefinitionSet one = make_set(1, 1);
    auto shaped = blob_test::reshape(blob_test::save(kHolder, &one), kSetRoot,
                                     {{"DefinitionEntry", "label", false, 0, 12},
                                      {"DefinitionEntry", "span", true},
                                      {"DefinitionEntry", "level", true},
                                      {"DefinitionExtra", "label", false, 0, 12},
                                      {"DefinitionExtra", "mark", true}},
                                     false);
    for (const char* layout : {"DefinitionEntry", "DefinitionExtra"}) {
        const long at = blob_test::field_pos(shaped, {{kSetRoot, layout[10] == 'E' && layout[11] == 'n' ? "defs_items" : "more_items"}, {layout, "label"}});
        ASSERT_GE(at, 0) << layout;
        std::memcpy(&shaped[size_t(at)], "ABCDEFGHIJKL", 12);
    }
    DefinitionSet read = make_set(0, 0);
    blob_test::load(kHolder, &read, shaped);
    const DefinitionEntry* e = definition_set::find_entry(read, 100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->label, 8), std::string("ABCDEFG\0", 8));
    EXPECT_EQ(e->span, 20.0f);
    EXPECT_EQ(e->level, 1);
    EXPECT_EQ(e->number, -100000);
    const DefinitionExtra* x = definition_set::find_extra(read, 7);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(std::string(x->label, 8), std::string("ABCDEFG\0", 8));
    EXPECT_EQ(x->mark, 0);
    EXPECT_EQ(x->number, 0x01020304);
}

TEST(DefinitionValuesSaved, CountsAboveTheLimitsReadTheLimit) {
    DefinitionSet full = make_set(13, 2);
    auto bytes = blob_test::reshape(blob_test::save(kHolder, &full), kSetRoot,
                                    {{kSetRoot, "defs_key", false, 0, 20},
                                     {kSetRoot, "defs_items", false, 0, 20},
                                     {kSetRoot, "more_key", false, 0, 5},
                                     {kSetRoot, "more_items", false, 0, 5}},
                                    false);
    for (auto [field, n] : {std::pair{"defs_used", 20}, std::pair{"more_used", 5}}) {
        const long pos = blob_test::root_field_pos(bytes, kSetRoot, field);
        ASSERT_GE(pos, 0);
        blob_test::put(bytes, size_t(pos), uint64_t(n), 2, false);
    }
    DefinitionSet back = make_set(0, 0);
    blob_test::load(kHolder, &back, bytes);
    EXPECT_EQ(back.values.count, 13);
    EXPECT_EQ(back.extras.count, 2);
    EXPECT_TRUE(same_bytes(full, back));
}

TEST(PlayerRatingsSaved, RoundTripAndStartValues) {
    auto side = std::make_unique<SideStatsBlock>();
    player_ratings::construct(side->player_ratings);
    EXPECT_EQ(side->player_ratings.capacity, 46);
    for (int32_t id : {3, 40, -7}) {
        PlayerRating r{};
        r.ra = 1.25f * float(id);
        r.rb = 2.0f, r.rc = -1.0f, r.rd = 0.5f;
        r.rbyte = uint8_t(id);
        r.rword = uint16_t(60000 + id);
        EXPECT_TRUE(player_ratings::set(side->player_ratings, id, r));
    }
    const auto native = blob_test::save(kSide, side.get());
    for (const auto& bytes : {native, blob_test::other_order(native, kSideRoot)}) {
        auto back = std::make_unique<SideStatsBlock>();
        player_ratings::construct(back->player_ratings);
        blob_test::load(kSide, back.get(), bytes);
        EXPECT_EQ(back->player_ratings.count, 3);
        const PlayerRating* r = player_ratings::find(back->player_ratings, -7);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->ra, -8.75f);
        EXPECT_EQ(r->rword, 59993);
        EXPECT_EQ(r->rbyte, uint8_t(-7));
    }
    // Absent members keep the start values.
    const auto shaped = blob_test::reshape(native, kSideRoot, {{"PlayerRating", "ra", true}, {"PlayerRating", "rc", true}}, false);
    auto back = std::make_unique<SideStatsBlock>();
    player_ratings::construct(back->player_ratings);
    blob_test::load(kSide, back.get(), shaped);
    const PlayerRating* r = player_ratings::find(back->player_ratings, 40);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ra, 100.0f);
    EXPECT_EQ(r->rc, 0.0f);
    EXPECT_EQ(r->rb, 2.0f);
}

// ---- script classes ------------------------------------------------------------------------------

class DefinitionScripts : public ScriptFixture {
protected:
    template <typename T>
    T native(LuaBoundClass& c, const char* expression) {
        run(std::string("return ") + expression, 1);
        const T* p = static_cast<const T*>(LuaBinding::to_native(L, &c.descriptor, -1, nullptr));
        T out{};
        if (p) out = *p;
        lua_pop(L, 1);
        return out;
    }
    void push_global(LuaBoundClass& c, const char* name, const void* object) {
        c.descriptor.push(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
};

TEST_F(DefinitionScripts, EntryMembersAndLabels) {
    run("e = DefinitionEntry() e.label = 'ABCDEFGH' f = DefinitionEntry() f.label = 'XYZ' f.number = -4 f.span = 2.5");
    EXPECT_EQ(number("e.mark"), 64);
    EXPECT_EQ(number("e.span"), 20.0);
    EXPECT_EQ(text("e.label"), "ABCDEFGH");
    const auto e = native<DefinitionEntry>(g_definition_entry_class, "e");
    EXPECT_EQ(std::string(e.label, 8), "ABCDEFGH");
    EXPECT_EQ(e.mark, 64) << "the label leaves the next field alone";
    const auto f = native<DefinitionEntry>(g_definition_entry_class, "f");
    EXPECT_EQ(std::string(f.label, 8), std::string("XYZ\0\0\0\0\0", 8));
    EXPECT_EQ(f.number, -4);
    EXPECT_EQ(f.span, 2.5f);
    EXPECT_EQ(f.level, 1);
}

TEST_F(DefinitionScripts, SetsCloneAndCompare) {
    DefinitionSet a = make_set(2, 1), b = make_set(3, 2);
    push_global(g_definition_set_class, "a", &a);
    push_global(g_definition_set_class, "b", &b);
    run("return DefinitionSet.compare(a, b)", 2);
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 2);
    run("return DefinitionSet.compare(b, a)", 2);
    EXPECT_FALSE(lua_toboolean(L, -2));
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 2);
    run("c = DefinitionSet.clone(b) return DefinitionSet.compare(c, b)", 2);
    EXPECT_TRUE(lua_toboolean(L, -2) && lua_toboolean(L, -1));
    lua_pop(L, 2);
    const auto c = native<DefinitionSet>(g_definition_set_class, "c");
    EXPECT_TRUE(same_bytes(c, b));
    EXPECT_NE(run_error("DefinitionSet.compare(a, 5)"), "");
}

TEST_F(DefinitionScripts, RatingMapAndLoadRatings) {
    auto side = std::make_unique<SideStatsBlock>();
    player_ratings::construct(side->player_ratings);
    push_global(g_side_stats_block_class, "s", side.get());
    // Without the pair statistics class installed the member reads nil and refuses assignment.
    const TallyPairsBinding installed = g_tally_pairs_binding;
    g_tally_pairs_binding = {};
    EXPECT_TRUE(truth("s.tally_pairs == nil"));
    EXPECT_NE(run_error("s.tally_pairs = 1").find("tally_pairs"), std::string::npos);
    g_tally_pairs_binding = installed;
    run("m = s.player_ratings");
    EXPECT_TRUE(truth("m:get(5) == nil"));
    run("r = PlayerRating() r.rb = 3 m:set(5, r) r.rb = 4 m:set(5, r)");
    EXPECT_EQ(side->player_ratings.count, 1);
    EXPECT_EQ(player_ratings::find(side->player_ratings, 5)->rb, 4.0f);
    EXPECT_EQ(number("m:get(5).ra"), 100.0);

    run("r1 = PlayerRating() r1.rword = 11 r2 = PlayerRating() r2.rword = 22 s:load_ratings({[7] = r1, [9] = r2})");
    EXPECT_EQ(side->player_ratings.count, 3);
    EXPECT_EQ(player_ratings::find(side->player_ratings, 7)->rword, 11);
    EXPECT_EQ(player_ratings::find(side->player_ratings, 9)->rword, 22);
    EXPECT_NE(run_error("s:load_ratings({x = r1})"), "");
    EXPECT_NE(run_error("s:load_ratings({[12] = 5})"), "");
    EXPECT_EQ(side->player_ratings.count, 3);
    const std::string full = run_error("local t = {} for i = 100, 140 do t[i] = PlayerRating() end s:load_ratings(t)");
    EXPECT_NE(full.find("full"), std::string::npos) << full;
    EXPECT_EQ(side->player_ratings.count, 35);
}

}  // namespace
