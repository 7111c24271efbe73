// The saved member shapes of the pair statistics' values: an entry, nine fielder bytes and two
// field settings in a small holder record, saved, reshaped and read back through the shapes'
// own operations.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "game/ai/pair_stats/pair_value_fields.h"
#include "tests/game/records/blob_reshape.h"

namespace {

namespace pvf = pair_value_fields;
using blob_test::Edit;

// Saves a Holder to a blob, often alters the bytes, loads them into another Holder and compares
// the two. The three callbacks joined in kHolder carry the data, and they work together through
// the member names "entry", "fielders" and "settings", so a name changed in one must change in the
// others. Loads into fresh() show what a read brings in, and loads into filled() show what a read
// clears or leaves alone. Positions in a blob are looked up again after a reshape, because
// changing one member can move others and change the size of a setting.
struct Holder {
    PairStatsEntry entry;
    OptionalInt8Array9 fielders;
    FieldSetting settings[2];
};

void declare_holder(SchemaContext& ctx) {
    SchemaBlob::declare_nested(ctx, "entry", pvf::kEntryLayout, pvf::declare_entry);
    pvf::declare_array_d(ctx, "fielders");
    // The setting's layout has to exist in the database first, because add_nested takes a
    // reference to it. Both settings then form one field with a count of 2.
    RecordLayout* setting = pvf::declare_nested_e(*ctx.db);
    RecordField::add_nested(*ctx.layout, *ctx.db, "settings", *setting, 2);
}
// Relies on declare_holder having filled the same database: the "settings" field and the setting's
// layout are used here without a null test.
void write_holder(SchemaContext& ctx) {
    auto* h = static_cast<Holder*>(ctx.object);
    SchemaBlob::write_nested(ctx, "entry", pvf::kEntryLayout, pvf::write_entry, &h->entry, sizeof(PairStatsEntry), 1);
    pvf::write_array_d(ctx, h->fielders.v, "fielders");
    const RecordField* f = ctx.layout->find_field("settings");
    // Elements are spaced by the declared layout's size, not by sizeof(FieldSetting). Element k
    // starts at base + offset + k * size.
    const uint32_t size = ctx.db->find_layout(pvf::kSettingLayout)->size;
    for (uint32_t k = 0; k < 2; ++k) pvf::write_nested_e(h->settings[k], *ctx.db, *ctx.buffer, ctx.base + f->offset + k * size);
}
// Unlike the writer, this works from the layouts stored in the blob, where a member may be absent
// or have another size or count. What is absent is passed over, and the Holder keeps what it held
// there.
void read_holder(SchemaContext& ctx) {
    auto* h = static_cast<Holder*>(ctx.object);
    if (!ctx.layout) return;
    if (const RecordField* f = ctx.layout->find_field("entry")) pvf::read_map_member(h->entry, *ctx.db, *ctx.blob, ctx.base + f->offset);
    pvf::read_array_c(ctx, h->fielders.v, "fielders");
    const RecordField* f = ctx.layout->find_field("settings");
    // The step between settings comes from the blob's own layout. A test that widens "name" to 40
    // characters makes the stored setting larger, and a fixed step would then start the second
    // setting in the wrong place.
    const RecordLayout* stored = ctx.db->find_layout(pvf::kSettingLayout);
    if (!f || !stored) return;
    // Two limits hold here: the array has room for 2 settings, and the blob may store fewer. With
    // a stored count of 1, settings[1] stays as it was.
    for (uint32_t k = 0; k < 2 && k < f->count; ++k)
        pvf::read_nested_e(h->settings[k], *ctx.db, *ctx.blob, ctx.base + f->offset + k * stored->size);
}
const SchemaRecordType kHolder{"Holder", declare_holder, write_holder, read_holder};

// A slot is a 4-byte key followed by a 4-byte value. The key passes through uint32_t, so -5 is
// held as 0xFFFFFFFB and pairs_of copies the same bits back into an int32_t as -5. The key -1
// cannot be used, since its bits are those of the empty key.
void put_pair(PairStatsEntry& e, int32_t key, int32_t value) {
    bool found = false;
    const int32_t s = e.map.find_or_insert(static_cast<uint32_t>(key), &found);
    std::memcpy(e.map.slot(s) + 4, &value, 4);
}
// Collects the live pairs in key order, so two maps compare equal whatever slots their pairs
// landed in.
std::map<int32_t, int32_t> pairs_of(const PairStatsEntry& e) {
    std::map<int32_t, int32_t> out;
    // The walk covers the capacity, not the count, because live slots can lie anywhere in the
    // table.
    for (int32_t s = 0; s < e.map.capacity; ++s) {
        if (!e.map.is_live(s)) continue;
        int32_t k, v;
        std::memcpy(&k, e.map.slot(s), 4);
        std::memcpy(&v, e.map.slot(s) + 4, 4);
        out[k] = v;
    }
    return out;
}

// filled() builds on this too, so the entry has been constructed before put_pair inserts into its
// map.
std::unique_ptr<Holder> fresh() {
    auto h = std::make_unique<Holder>();
    h->entry.construct();
    h->fielders.set_nil();
    h->settings[0].set_default();
    h->settings[1].set_default();
    return h;
}

// Gives the same content on every call, which lets tests compare against a second filled() instead
// of keeping the first.
std::unique_ptr<Holder> filled() {
    auto h = fresh();
    // Nine pairs are as many as a read accepts. Key 0, value 0, a negative key and a negative
    // value are among them, so a reader that takes zero for empty or drops the sign fails.
    const std::map<int32_t, int32_t> nine = {{0, 64}, {63, 1}, {-5, 7}, {12, 12}, {40, 0},
                                             {7, -9}, {1000, 3}, {2, 2}, {31, 30}};
    for (auto [k, v] : nine) put_pair(h->entry, k, v);
    // Indices 0 and 63 are the two ends of the 64 floats. 1.5 is exact in binary and -0.1f is not,
    // so the second also shows any loss of precision.
    h->entry.values[0] = 1.5f;
    h->entry.values[63] = -0.1f;
    h->entry.last = 6;
    // Gives 10 to 18, after which index 4 becomes kPairNone, so a "none" in the middle must not
    // end the list.
    for (int i = 0; i < 9; ++i) h->fielders.v[i] = uint8_t(10 + i);
    h->fielders.v[4] = kPairNone;
    // The other setting keeps its defaults. A wrong step between elements therefore shows up in
    // this one.
    FieldSetting& s = h->settings[1];
    // Eight characters and the closing zero make the 9 bytes.
    std::memcpy(s.name, "Leg trap", 9);
    // Bits 31, 9 and 0 are set, so a sign extension or a cut to 8 or 16 bits would change the
    // value.
    s.categories = 0x80000201u;
    s.hand = 1;
    s.kind = 4;
    for (int i = 0; i < 9; ++i) s.positions[i] = uint8_t(50 + i);
    s.spare = 1;
    s.enabled = 0;
    return h;
}

// Gives the stored size, which the tests add to a position in the first setting to reach the
// second. The layout must be in the blob, since the index found is used directly.
uint32_t layout_size(const std::vector<uint8_t>& blob, const std::string& layout) {
    const blob_test::Table t = blob_test::parse(blob);
    return t.layouts[size_t(blob_test::find_layout(t, layout))].size;
}

// Follows Holder to the member `outer`, then `layout` to `field`. For "settings" the result lies
// in the first element. A negative result means the path was not found.
long pos(const std::vector<uint8_t>& blob, const std::string& layout, const std::string& field, const std::string& outer) {
    return blob_test::field_pos(blob, {{"Holder", outer}, {layout, field}});
}

}  // namespace

TEST(PairValueFields, MemberNamesOfTheStoredShapes) {
    // The temporary from filled() lives until the end of this statement, so the pointer stays good
    // for the whole save.
    const auto blob = blob_test::save(kHolder, filled().get());
    for (const char* f : {"map_used", "map_key", "map_items", "floats_used", "floats_items", "index"})
        EXPECT_GE(pos(blob, "PairStatsEntry", f, "entry"), 0) << f;
    for (const char* f : {"name", "band", "mode", "tags", "slots_used", "slots_items", "option_a", "option_b"})
        EXPECT_GE(pos(blob, "FieldSetting", f, "settings"), 0) << f;
    // The fielders' two members sit directly in Holder rather than in a nested layout, hence the
    // root lookup.
    for (const char* f : {"fielders_used", "fielders_items"}) EXPECT_GE(blob_test::root_field_pos(blob, "Holder", f), 0) << f;
    // Counts: 9 pairs, 64 floats, 9 fielders, 9 slots, each a 16-bit value.
    EXPECT_EQ(blob_test::get(blob, size_t(pos(blob, "PairStatsEntry", "map_used", "entry")), 2, false), 9u);
    EXPECT_EQ(blob_test::get(blob, size_t(pos(blob, "PairStatsEntry", "floats_used", "entry")), 2, false), 64u);
    EXPECT_EQ(blob_test::get(blob, size_t(blob_test::root_field_pos(blob, "Holder", "fielders_used")), 2, false), 9u);
    EXPECT_EQ(blob_test::get(blob, size_t(pos(blob, "FieldSetting", "slots_used", "settings")), 2, false), 9u);
}

TEST(PairValueFields, RoundTripInBothByteOrders) {
    auto a = filled();
    const auto blob = blob_test::save(kHolder, a.get());
    // The same blob is loaded as saved and with its byte order changed, so both passes must end in
    // identical values.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // A new destination for each pass keeps the second from succeeding on values left by the
        // first.
        auto b = fresh();
        ASSERT_EQ(blob_test::load(kHolder, b.get(), big ? blob_test::other_order(blob, "Holder") : blob).status,
                  SchemaLoadStatus::Loaded);
        EXPECT_EQ(pairs_of(b->entry), pairs_of(a->entry));
        EXPECT_EQ(b->entry.values[0], 1.5f);
        EXPECT_EQ(b->entry.values[63], -0.1f);
        EXPECT_EQ(b->entry.last, 6);
        EXPECT_EQ(std::memcmp(b->fielders.v, a->fielders.v, 9), 0);
        // Compares whole structs, so the bytes after the end of the name and the flags count as
        // well as the members checked by name.
        for (int k = 0; k < 2; ++k) EXPECT_EQ(std::memcmp(&b->settings[k], &a->settings[k], sizeof(FieldSetting)), 0) << k;
        EXPECT_EQ(b->settings[1].categories, 0x80000201u);
    }
}

TEST(PairValueFields, EmptyAndMissingMapMembers) {
    // An empty map writes count 0 and reads back empty over a filled destination.
    auto empty = fresh();
    const auto blob = blob_test::save(kHolder, empty.get());
    EXPECT_EQ(blob_test::get(blob, size_t(pos(blob, "PairStatsEntry", "map_used", "entry")), 2, false), 0u);
    // The destination starts with nine pairs and a first value of 1.5, so the zeros below can only
    // come from the load.
    auto b = filled();
    blob_test::load(kHolder, b.get(), blob);
    EXPECT_EQ(b->entry.map.count, 0);
    // The floats are stored even when the map is empty, and their zeros replace the old values.
    EXPECT_EQ(b->entry.values[0], 0.0f);

    // Without the count members the map is empty and the values stay; without the index it stays.
    const auto full = blob_test::save(kHolder, filled().get());
    const auto cut = blob_test::reshape(full, "Holder",
                                        {Edit{"PairStatsEntry", "map_used", true}, Edit{"PairStatsEntry", "floats_used", true},
                                         Edit{"PairStatsEntry", "index", true}});
    auto c = filled();
    // 8.0 and 41 differ from the blob's 1.5 and 6, so a kept value can be told from one that was
    // read.
    c->entry.values[0] = 8.0f;
    c->entry.last = 41;
    blob_test::load(kHolder, c.get(), cut);
    EXPECT_EQ(c->entry.map.count, 0);
    EXPECT_EQ(c->entry.values[0], 8.0f);
    EXPECT_EQ(c->entry.last, 41);

    // A missing key member empties the map too.
    auto d = filled();
    // The count of 9 and the items are still stored here. Without keys there is nothing to insert
    // them under.
    blob_test::load(kHolder, d.get(), blob_test::reshape(full, "Holder", {Edit{"PairStatsEntry", "map_key", true}}));
    EXPECT_EQ(d->entry.map.count, 0);
}

TEST(PairValueFields, CountsBeyondTheRecordAreClamped) {
    const auto full = blob_test::save(kHolder, filled().get());
    // Twelve stored pairs (members widened to 12, distinct keys) read as the first nine.
    auto wide = blob_test::reshape(full, "Holder",
                                   {Edit{"PairStatsEntry", "map_key", false, 0, 12}, Edit{"PairStatsEntry", "map_items", false, 0, 12}});
    // Positions are taken from the reshaped blob, because the wider members have moved what
    // follows them.
    const long used = pos(wide, "PairStatsEntry", "map_used", "entry");
    const long keys = pos(wide, "PairStatsEntry", "map_key", "entry");
    blob_test::put(wide, size_t(used), 12, 2, false);
    // Indices 9 to 11 get the keys 509, 510 and 511. None is among the first nine, so reading too
    // far would show as extra pairs.
    for (int i = 9; i < 12; ++i) blob_test::put(wide, size_t(keys) + 4 * i, 500 + i, 4, false);
    auto b = fresh();
    blob_test::load(kHolder, b.get(), wide);
    EXPECT_EQ(b->entry.map.count, 9);
    EXPECT_EQ(pairs_of(b->entry), pairs_of(filled()->entry));

    // A count of 5000 over the 9-element members reads the 9 stored pairs; the empty key is skipped.
    auto over = full;
    // The member's own element count limits the read, so 5000 does not carry it past the ninth
    // key.
    blob_test::put(over, size_t(pos(over, "PairStatsEntry", "map_used", "entry")), 5000, 2, false);
    blob_test::put(over, size_t(pos(over, "PairStatsEntry", "map_key", "entry")), 0xFFFFFFFFu, 4, false);
    auto c = fresh();
    blob_test::load(kHolder, c.get(), over);
    // Nine pairs are read, and the one whose key was overwritten is left out.
    EXPECT_EQ(c->entry.map.count, 8);

    // Fielders: a stored count of 12 reads 9; a count of 4 reads 4 and leaves 5-9.
    auto twelve = blob_test::reshape(full, "Holder", {Edit{"Holder", "fielders_items", false, 0, 12}});
    blob_test::put(twelve, size_t(blob_test::root_field_pos(twelve, "Holder", "fielders_used")), 12, 2, false);
    auto d = fresh();
    blob_test::load(kHolder, d.get(), twelve);
    // Memory after the nine bytes belongs to other members of Holder, so the limit of 9 also
    // protects those.
    EXPECT_EQ(std::memcmp(d->fielders.v, filled()->fielders.v, 9), 0);
    auto four = full;
    blob_test::put(four, size_t(blob_test::root_field_pos(four, "Holder", "fielders_used")), 4, 2, false);
    auto e = fresh();
    // 77 occurs nowhere in the stored fielders, so untouched bytes are easy to tell.
    std::memset(e->fielders.v, 77, 9);
    blob_test::load(kHolder, e.get(), four);
    // The stored none at index 4 is not reached, and 77 stays there as in the rest.
    const uint8_t expect[9] = {10, 11, 12, 13, 77, 77, 77, 77, 77};
    EXPECT_EQ(std::memcmp(e->fielders.v, expect, 9), 0);

    // Slots the same way.
    auto slots4 = full;
    // This is the count in the first setting. The next line adds one stored setting size to reach
    // the second, the one that holds 50 to 58.
    const long s0 = blob_test::field_pos(slots4, {{"Holder", "settings"}, {"FieldSetting", "slots_used"}});
    blob_test::put(slots4, size_t(s0) + layout_size(slots4, "FieldSetting"), 4, 2, false);  // the second setting
    auto f = fresh();
    std::memset(f->settings[1].positions, 9, 9);
    blob_test::load(kHolder, f.get(), slots4);
    const uint8_t slots_expect[9] = {50, 51, 52, 53, 9, 9, 9, 9, 9};
    EXPECT_EQ(std::memcmp(f->settings[1].positions, slots_expect, 9), 0);
    auto slots12 = blob_test::reshape(full, "Holder", {Edit{"FieldSetting", "slots_items", false, 0, 12}});
    const long t0 = blob_test::field_pos(slots12, {{"Holder", "settings"}, {"FieldSetting", "slots_used"}});
    // The step must come from slots12 itself: its wider slots member makes a setting larger than
    // in `full`.
    blob_test::put(slots12, size_t(t0) + layout_size(slots12, "FieldSetting"), 12, 2, false);
    auto g = fresh();
    blob_test::load(kHolder, g.get(), slots12);
    EXPECT_EQ(std::memcmp(g->settings[1].positions, filled()->settings[1].positions, 9), 0);
}

TEST(PairValueFields, StoredWidthsAndTexts) {
    const auto full = blob_test::save(kHolder, filled().get());
    // Floats stored as doubles narrow back; tags stored as 8 bytes keep their low word.
    auto b = fresh();
    blob_test::load(kHolder, b.get(),
                    blob_test::reshape(full, "Holder",
                                       {Edit{"PairStatsEntry", "floats_items", false, 65011},
                                        Edit{"FieldSetting", "tags", false, 65009}},
                                       true));
    // Widening a float to double and narrowing it again gives back the same float, so exact
    // equality is right even for -0.1f.
    EXPECT_EQ(b->entry.values[63], -0.1f);
    EXPECT_EQ(b->settings[1].categories, 0x80000201u);

    // A 40-character name member holding a 30-character text keeps its first 24 characters.
    auto wide = blob_test::reshape(full, "Holder", {Edit{"FieldSetting", "name", false, 0, 40}});
    const long name = blob_test::field_pos(wide, {{"Holder", "settings"}, {"FieldSetting", "name"}});
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    // The text has 26 letters and 4 digits, and the other 10 bytes become zero.
    for (size_t i = 0; i < 40; ++i) wide[size_t(name) + i] = i < text.size() ? uint8_t(text[i]) : 0;
    auto c = fresh();
    blob_test::load(kHolder, c.get(), wide);
    // The kept text ends at 'x', the 24th letter. The terminator then takes name[24].
    EXPECT_EQ(std::string(c->settings[0].name), text.substr(0, 24));
    EXPECT_EQ(c->settings[0].name[24], 0);

    // Missing members: the name empties, the others keep their fields.
    auto d = filled();
    blob_test::load(kHolder, d.get(),
                    blob_test::reshape(full, "Holder", {Edit{"FieldSetting", "name", true}, Edit{"FieldSetting", "band", true},
                                                        Edit{"FieldSetting", "slots_items", true}}));
    // "Leg trap" was in the destination, so the empty name shows that a missing text is cleared
    // rather than kept.
    EXPECT_EQ(d->settings[1].name[0], 0);
    EXPECT_EQ(d->settings[1].hand, 1);
    // The slot count of 9 is still stored, but with the items gone no byte is copied.
    EXPECT_EQ(d->settings[1].positions[8], 58);
}

TEST(PairValueFields, DeclaringTwiceAndAbsentLayouts) {
    RecordDatabase db;
    db.init();
    RecordLayout* first = pvf::declare_nested_e(db);
    const int32_t fields = first->field_count();
    // The eight are name, band, mode, tags, the two slot members and the two options.
    EXPECT_EQ(fields, 8);
    // A second call must find the existing layout. Adding it again would double the fields, which
    // the count below rules out.
    EXPECT_EQ(pvf::declare_nested_e(db), first);
    EXPECT_EQ(first->field_count(), fields);

    // A database without the layouts leaves both values untouched.
    RecordDatabase other;
    other.init();
    // Zero bytes at position 0 give a reader something to copy, so one that went on without a
    // layout would wipe the values compared below.
    const uint8_t bytes[64] = {};
    const RecordBlob blob{bytes, sizeof bytes};
    auto h = filled();
    pvf::read_nested_e(h->settings[1], other, blob, 0);
    pvf::read_map_member(h->entry, other, blob, 0);
    EXPECT_EQ(std::memcmp(&h->settings[1], &filled()->settings[1], sizeof(FieldSetting)), 0);
    EXPECT_EQ(h->entry.map.count, 9);
    other.destroy();
    db.destroy();
}
