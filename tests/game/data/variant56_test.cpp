// The type-56 controller: its stored values, the setup hook's side markers, the two-weight rule,
// its saved layout and the older layout read part by part, and its script class.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/data/tags/variant56.h"
#include "records/layouts/schema_blob.h"
#include "tests/support/script_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A blob of one root record: the layout table, then the record written at the table's end.
Bytes save_blob(const std::function<void(RecordDatabase&)>& declare,
                const std::function<void(RecordDatabase&, ByteBuffer&, uint32_t)>& write) {
    RecordDatabase db;
    db.init();
    declare(db);
    ByteBuffer out;
    out.init();
    // Both sizes come from the layouts, so the reserve has to follow the declaration. Table plus
    // largest layout is room enough because the blob holds a single root record.
    EXPECT_TRUE(out.reserve(db.serialized_size() + db.largest_layout_size()));
    // The table's end is also where the record starts, so this position is handed to the writer.
    const uint32_t table = db.write_table(out, 0);
    write(db, out, table);
    Bytes bytes(out.data, out.data + out.size);
    out.release();
    db.destroy();
    return bytes;
}
// This returns void because the ASSERT macros leave the function with a plain return. When the
// table is not read as Ok, the callback with its expectations never runs.
void load_blob(const Bytes& bytes, const std::function<void(RecordDatabase&, const RecordBlob&, uint32_t)>& read) {
    RecordDatabase db;
    db.init();
    // The blob only points into the vector, so the bytes have to stay alive and unchanged until
    // the callback is done.
    const RecordBlob blob{bytes.data(), static_cast<uint32_t>(bytes.size())};
    RecordTableStatus status{};
    const uint32_t table = db.read_table(blob, 0, &status);
    ASSERT_EQ(status, RecordTableStatus::Ok);
    read(db, blob, table);
    db.destroy();
}

// Bytes are appended, so the exact contents checked later require an array that starts empty.
void put(DynArray<1>& a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) a.push(b);
}
// An empty array becomes an empty vector without its data pointer being used.
Bytes bytes_of(const DynArray<1>& a) {
    return a.count ? Bytes(static_cast<const uint8_t*>(a.data), static_cast<const uint8_t*>(a.data) + a.count) : Bytes{};
}

// Every list gets its own values, so lists stored in the wrong order or with their halves swapped
// show up: k = 3 gives {13} and {23, 33}.
void fill(Variant56& v) {
    v.core.word = 77;
    put(v.core.buffer, {1, 2, 3});
    v.level = 19;
    for (uint8_t k = 0; k < 5; ++k) {
        put(v.lists[k].first, {static_cast<uint8_t>(10 + k)});
        put(v.lists[k].second, {static_cast<uint8_t>(20 + k), static_cast<uint8_t>(30 + k)});
    }
}
// Whole vectors are compared, so a missing or extra byte fails as well as a wrong one.
void expect_filled(const Variant56& v) {
    EXPECT_EQ(v.core.word, 77u);
    EXPECT_EQ(bytes_of(v.core.buffer), (Bytes{1, 2, 3}));
    EXPECT_EQ(v.level, 19);
    for (uint8_t k = 0; k < 5; ++k) {
        EXPECT_EQ(bytes_of(v.lists[k].first), (Bytes{static_cast<uint8_t>(10 + k)})) << int(k);
        EXPECT_EQ(bytes_of(v.lists[k].second), (Bytes{static_cast<uint8_t>(20 + k), static_cast<uint8_t>(30 + k)}));
    }
}

TEST(Variant56, StoredValuesAndSetupHookMarksPlayersFrom2022) {
    struct Case {
        uint16_t year;
        // The cases sit on both sides of the boundary: 2021 leaves the markers at 0, while 2022 is
        // the first year to set them.
        uint8_t side0, side1;
    } cases[] = {{2021, 0, 0}, {2022, 51, 52}, {2040, 51, 52}};
    for (const Case& c : cases) {
        // Each case needs a fresh controller, because markers set for one year would still be
        // there for the next.
        Variant56 v;
        EXPECT_EQ(v.type_code(), 56);
        EXPECT_EQ(v.version(), 5);
        EXPECT_EQ(v.enabled, 1);
        EXPECT_EQ(v.slot_count, 14);
        // Six entries make 0 to 5 the valid indices, which is what puts 900 out of range below.
        for (uint16_t n = 0; n < 6; ++n) v.players.push(ControllerPlayer{n, 0, 0});
        v.teams[0].count = 2;
        v.teams[0].players[0] = 1;
        v.teams[0].players[1] = 3;
        v.teams[1].count = 2;
        v.teams[1].players[0] = 4;
        v.teams[1].players[1] = 900;  // outside the player table: skipped
        v.setup_sides(0, 0, 0, nullptr, nullptr, nullptr, nullptr, &c.year);
        // Team 0 lists players 1 and 3 and team 1 lists player 4, so 2022 gives {0, 51, 0, 51, 52,
        // 0} and 2021 gives six zeros. Players on neither team keep 0.
        const uint8_t expected[6] = {0, c.side0, 0, c.side0, c.side1, 0};
        for (int n = 0; n < 6; ++n) EXPECT_EQ(v.players.as<ControllerPlayer>(n).side_marker, expected[n]) << c.year << " " << n;
    }
}

TEST(Variant56, NegativeSetupValueBecomesLevelMinusEleven) {
    Variant56 v;
    v.level = 20;
    const uint16_t year = 2000;
    v.setup_sides(0, 0, 0, nullptr, nullptr, nullptr, nullptr, &year);
    // The answer has not been set yet and counts as negative, so the level decides: 20 - 11 = 9.
    EXPECT_EQ(v.applied_setup_value, 9);
    // Zero is the edge of the rule: it is not negative, so it is applied as it is and the level of
    // 20 plays no part.
    v.setup_answer = 0;
    v.setup_sides(0, 0, 0, nullptr, nullptr, nullptr, nullptr, &year);
    EXPECT_EQ(v.applied_setup_value, 0);
    EXPECT_EQ(v.setup_calls, 2);
}

// Outside mode 1, A takes the full weight when exactly one of two things holds: A has fewer, or
// bit 1 of the flags is set. Otherwise B takes it, and the loser gets 0. With counts 1 and 2 and
// flags 2 both hold, so B wins.
TEST(Variant56, TwoWeightRule) {
    struct Case {
        int32_t mode;
        uint16_t a, b;
        uint8_t flags;
        float weight_a, weight_b;
    } cases[] = {
        {1, 1, 2, 0, 0.25f, 0.5f},   // mode 1: untouched
        {0, 3, 3, 0, 0.0f, 1.0f},    // equal counts, flag clear: B
        {0, 1, 2, 0, 1.0f, 0.0f},    // A fewer, flag clear: A
        {0, 1, 2, 2, 0.0f, 1.0f},    // A fewer, flag set: B
        {2, 5, 2, 2, 1.0f, 0.0f},    // A not fewer, flag set: A
        {0, 5, 2, 1, 0.0f, 1.0f},    // bit 0 is not the flag
    };
    for (const Case& c : cases) {
        Variant56 v;
        // The starting weights are neither 0 nor 1, so a case that leaves them alone can be told
        // from one that assigns them.
        WeightState s{c.a, c.b, c.flags, 0.25f, 0.5f};
        v.assign_weights(c.mode, s);
        EXPECT_EQ(s.weight_a, c.weight_a) << c.mode << " " << c.a << " " << c.b << " " << int(c.flags);
        EXPECT_EQ(s.weight_b, c.weight_b);
    }
}

TEST(Variant56, OwnLayoutRoundTripsUnderItsName) {
    Variant56 source;
    fill(source);
    const Bytes blob = save_blob([&](RecordDatabase& db) { source.declare_layout(db); },
                                 [&](RecordDatabase& db, ByteBuffer& out, uint32_t at) { source.write(db, out, at); });
    load_blob(blob, [&](RecordDatabase& db, const RecordBlob& b, uint32_t at) {
        // The name carries the type code 56 and the version 5, so a change to either would leave
        // older blobs without a match here.
        EXPECT_NE(db.find_layout(NameArg("Controller_56_5")), nullptr);
        Variant56 back;
        back.read(db, b, at);
        expect_filled(back);
    });
}

// Declaring and writing share this name, since the nested part has to be written under the layout
// it was declared with.
constexpr const char* kPartLayout = "ControllerPart";

void declare_older(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(NameArg(Variant56::kOlderLayoutName), &existed);
    // Declaring needs only the layout and the database, so the object and both buffers stay null.
    SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
    // The lists first and the base part last, so that the fields' offsets matter.
    for (int k = 0; k < 5; ++k) {
        // For k = 2 the field is "pairs_2" and its nested layout is the older name followed by
        // "_pairs_2". The strings are named locals so that their characters outlive the call that
        // uses them.
        const std::string field = "pairs_" + std::to_string(k);
        const std::string list = std::string(Variant56::kOlderLayoutName) + "_pairs_" + std::to_string(k);
        SchemaBlob::declare_nested(ctx, NameArg(field.c_str()), list.c_str(), DualList192::declare);
    }
    SchemaBlob::declare_nested(ctx, NameArg("base"), kPartLayout, CalendarControllerBase::declare_part);
}
// Field and layout names have to be built exactly as in declare_older, or the nested writes would
// not find what was declared.
void write_older(RecordDatabase& db, ByteBuffer& out, uint32_t at, Variant56& source) {
    SchemaContext ctx{db.find_layout(NameArg(Variant56::kOlderLayoutName)), &db, &source, &out, nullptr, at, 0};
    for (int k = 0; k < 5; ++k) {
        const std::string field = "pairs_" + std::to_string(k);
        const std::string list = std::string(Variant56::kOlderLayoutName) + "_pairs_" + std::to_string(k);
        SchemaBlob::write_nested(ctx, NameArg(field.c_str()), list.c_str(), DualList192::write, &source.lists[k],
                                 sizeof(DualList192), 1);
    }
    // The base part is written from the whole controller, whereas each list above is handed over
    // on its own.
    SchemaBlob::write_nested(ctx, NameArg("base"), kPartLayout, CalendarControllerBase::write_part, &source, 0, 1);
}

TEST(Variant56, OlderLayoutIsReadPartByPart) {
    // The nested list names are built from this one, so its length is pinned to catch an
    // accidental edit of the constant.
    EXPECT_EQ(std::string(Variant56::kOlderLayoutName).size(), 36u);
    Variant56 source;
    fill(source);
    const Bytes blob = save_blob(declare_older, [&](RecordDatabase& db, ByteBuffer& out, uint32_t at) {
        write_older(db, out, at, source);
    });
    load_blob(blob, [&](RecordDatabase& db, const RecordBlob& b, uint32_t at) {
        // With the current layout absent, the values can only have come through the older one.
        EXPECT_EQ(db.find_layout(NameArg("Controller_56_5")), nullptr);
        Variant56 back;
        back.read(db, b, at);
        expect_filled(back);
    });
}

TEST(Variant56, BlobWithNeitherLayoutChangesNothing) {
    Variant56 source;
    fill(source);
    const Bytes blob = save_blob(
        [](RecordDatabase& db) {
            bool existed = false;
            RecordLayout* l = db.find_or_create_layout(NameArg("Unrelated"), &existed);
            // The field is called "level" like the controller's own, so a reader that matched
            // field names without checking the layout would be caught.
            RecordField::add_u8(*l, db, NameArg("level"), 1);
        },
        [](RecordDatabase&, ByteBuffer&, uint32_t) {});
    load_blob(blob, [&](RecordDatabase& db, const RecordBlob& b, uint32_t at) {
        Variant56 back;
        // A value set by hand before the read shows that the read does not reset members either.
        back.level = 4;
        back.read(db, b, at);
        EXPECT_EQ(back.level, 4);
        EXPECT_EQ(back.core.buffer.count, 0);
        EXPECT_EQ(back.core.word, 1u);
    });
}

using Variant56Script = ScriptFixture;

TEST_F(Variant56Script, PushedAsItsOwnClassWithTheBaseMembers) {
    Variant56 v;
    v.level = 17;
    push_controller(L, &v);
    // The class is checked while the object is still on top of the stack, because lua_setglobal
    // pops it.
    EXPECT_EQ(LuaBinding::descriptor_of(L, -1), &g_variant56_class.descriptor);
    lua_setglobal(L, "v");
    EXPECT_EQ(number("v.type_code"), 56);
    EXPECT_EQ(number("v.version"), 5);
    EXPECT_EQ(number("v.level"), 17);
    // Scripts can't create this controller: the call has to fail, with an error that mentions
    // "new".
    EXPECT_NE(run_error("return Variant56.new()").find("new"), std::string::npos);
}

}  // namespace
