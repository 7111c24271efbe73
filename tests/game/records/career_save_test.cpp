/*
 * Saves a small made-up career state through the save form's background worker and loads the blob
 * into a second state to compare. The form works on views into a state, so the same arrays serve
 * as source when writing and as target when loading. A write follows a fixed order: declare the
 * layouts, reserve the buffer, write the table, start the worker, then poll until it is done. Two
 * atomic flags and a static start hook let a test hold the worker at its start. The tests cover
 * what the blob captures, overlapping writes, cut counts and damaged blobs.
 */
#include "game/records/saves/career_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// The size has to match the 40 given for member 6 in parts().
struct Entry40 {
    uint8_t bytes[40];
};
struct Word {
    int32_t v;
};

// A small career state with every list of the saved form.
struct State {
    int32_t team_count = 0, m2_count = 0, ca_count = 0, cb_count = 0, player_count = 0, m6_count = 0, m6b_count = 0,
            m8_count = 0, m9_count = 0, m9v_count = 0;
    // The array lengths are the capacities that parts() reports, so the two have to change
    // together.
    Word teams[12]{}, m2[4]{}, ca[4]{}, cb[4]{}, players[6]{}, m6b[4]{}, m7[3]{}, m8[4]{}, m9[4]{}, m9v[4]{}, items[5]{};
    Entry40 m6[4]{};
    int32_t m7_value = 0, m9_value = 0;

    // The views point into this object, so it has to outlive the form and stay where it is. A team
    // capacity below 12 imitates a smaller target while the spare slots remain there to be
    // checked.
    CareerParts10 parts(int32_t team_capacity = 12) {
        auto v = [](void* d, uint32_t size, int32_t* c, int32_t cap) { return CareerListView{d, size, c, cap}; };
        CareerParts10 p;
        p.teams = v(teams, 4, &team_count, team_capacity);
        p.member2 = v(m2, 4, &m2_count, 4);
        p.companions_a = v(ca, 4, &ca_count, 4);
        p.companions_b = v(cb, 4, &cb_count, 4);
        p.players = v(players, 4, &player_count, 6);
        p.member6 = v(m6, 40, &m6_count, 4);
        p.member6_second = v(m6b, 4, &m6b_count, 4);
        // A null count marks a list of fixed length: all three elements belong to it, as do the
        // five struct items below.
        p.member7 = v(m7, 4, nullptr, 3);
        p.member7_value = &m7_value;
        p.member8 = v(m8, 4, &m8_count, 4);
        p.member9 = v(m9, 4, &m9_count, 4);
        p.member9_values = v(m9v, 4, &m9v_count, 4);
        p.member9_value = &m9_value;
        p.struct_items = v(items, 4, nullptr, 5);
        return p;
    }
};

// The test thread and the worker both touch these flags, hence the atomics.
std::atomic<bool> g_hold{false};
std::atomic<bool> g_in_worker{false};
void hold_worker();
void hold_worker() {
    // Raised before the wait, so that a test can tell a worker being held from one that has not
    // started yet.
    g_in_worker = true;
    while (g_hold.load()) {
    }
}

// Declares, sizes and writes the blob through the worker, polling until done.
std::vector<uint8_t> save(CareerSaveForm& form, State* change_after_start = nullptr) {
    RecordDatabase db;
    db.init();
    form.declare_schema(db);
    // The table is written at 0, so its size is also the position where the record begins.
    const uint32_t table = db.serialized_size();
    ByteBuffer buffer;
    buffer.init();
    EXPECT_TRUE(buffer.reserve(table + db.largest_layout_size()));
    db.write_table(buffer, 0);
    // The worker is held at its start while the live state changes.
    g_hold = true;
    // The hold is already set at this point. A worker started before that could run straight
    // through the hook and miss the change below.
    CareerSaveForm::worker_start_hook = hold_worker;
    EXPECT_TRUE(form.write_schema(db, buffer, table));
    if (State* c = change_after_start) {
        // Every member changes while the worker waits: none of it reaches the blob.
        c->teams[0].v = -999;
        c->m2[0].v = -999;
        c->m6[0].bytes[0] = 0xEE;
        c->m6b[0].v = -999;
        c->m7[2].v = -999;
        c->m7_value = -999;
        c->m8[0].v = -999;
        c->m9[0].v = -999;
        c->m9v[1].v = -999;
        c->m9_value = -999;
        // The count changes too, because a writer that copied the elements but read the count
        // later would save an empty list.
        c->m9_count = 0;
        c->items[4].v = -999;
    }
    // The hold has to go before the polling starts, or the worker would never finish and the loop
    // would never end.
    g_hold = false;
    while (!form.poll_write()) {
    }
    // The hook is static and would otherwise stay in place for every later form.
    CareerSaveForm::worker_start_hook = nullptr;
    // The bytes are copied only after polling reports the end, since the worker fills the buffer
    // until then.
    std::vector<uint8_t> out(buffer.data, buffer.data + buffer.size);
    buffer.release();
    db.destroy();
    return out;
}

TEST(CareerSaveTest, WrittenByItsWorkerLoadsBack) {
    auto a = std::make_unique<State>();
    a->team_count = 2;
    a->teams[0].v = 11;
    a->teams[1].v = 12;
    a->player_count = 1;
    a->players[0].v = 77;
    a->ca_count = 1;
    a->ca[0].v = 5;
    a->cb_count = 2;
    a->cb[1].v = 6;
    // Only the last of the three fixed elements is set, so it arrives only if the full length is
    // stored.
    a->m7[2].v = 8;
    a->m7_value = 1234;
    a->m9_count = 1;
    a->m9[0].v = 9;
    a->m9v_count = 2;
    a->m9v[1].v = 10;
    a->m9_value = -3;
    a->items[4].v = 44;
    a->m6_count = 1;
    a->m6[0].bytes[32] = 1;
    a->m6[0].bytes[33] = 4;
    a->m6b_count = 1;
    a->m6b[0].v = 66;
    a->m6[0].bytes[0] = 0x5A;
    a->m2_count = 1;
    a->m2[0].v = 22;
    a->m8_count = 1;
    a->m8[0].v = 88;
    CareerSaveForm writer(a->parts());
    const std::vector<uint8_t> blob = save(writer, a.get());  // what changes after the start is not written

    auto b = std::make_unique<State>();
    CareerSaveForm reader(b->parts());
    reader.load_blob(RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())});
    EXPECT_EQ(b->team_count, 2);
    EXPECT_EQ(b->teams[0].v, 11);
    EXPECT_EQ(b->teams[1].v, 12);
    EXPECT_EQ(b->player_count, 1);
    EXPECT_EQ(b->players[0].v, 77);
    EXPECT_EQ(b->ca[0].v, 5);
    EXPECT_EQ(b->cb_count, 2);
    EXPECT_EQ(b->cb[1].v, 6);
    EXPECT_EQ(b->m7[2].v, 8);
    EXPECT_EQ(b->m7_value, 1234);
    EXPECT_EQ(b->m9[0].v, 9);
    EXPECT_EQ(b->m9v_count, 2);
    EXPECT_EQ(b->m9v[1].v, 10);
    EXPECT_EQ(b->m9_value, -3);
    EXPECT_EQ(b->items[4].v, 44);
    EXPECT_EQ(b->m6b[0].v, 66);
    EXPECT_EQ(b->m6[0].bytes[32], 1);  // small values stay
    EXPECT_EQ(b->m6[0].bytes[33], 4);
    EXPECT_EQ(b->m6[0].bytes[0], 0x5A);
    EXPECT_EQ(b->m2[0].v, 22);
    EXPECT_EQ(b->m8[0].v, 88);
    EXPECT_EQ(b->m9_count, 1);
    // The reader keeps the whole blob byte for byte, table included.
    EXPECT_EQ(reader.kept_blob(), blob);
}

TEST(CareerSaveTest, PollIsTrueBeforeFalseWhileRunningAndASecondWriteIsRefused) {
    auto a = std::make_unique<State>();
    CareerSaveForm form(a->parts());
    // A form that has not started a write counts as finished.
    EXPECT_TRUE(form.poll_write());
    g_hold = true;
    // Earlier saves leave this flag set, so without the reset the wait below could end before this
    // worker has started.
    g_in_worker = false;
    CareerSaveForm::worker_start_hook = hold_worker;
    RecordDatabase db;
    db.init();
    form.declare_schema(db);
    ByteBuffer buffer;
    buffer.init();
    ASSERT_TRUE(buffer.reserve(db.serialized_size() + db.largest_layout_size()));
    ASSERT_TRUE(form.write_schema(db, buffer, db.serialized_size()));
    // Once the worker is known to be inside the hook, the two checks that follow don't depend on
    // timing.
    while (!g_in_worker.load()) {
    }
    EXPECT_FALSE(form.poll_write());
    EXPECT_FALSE(form.write_schema(db, buffer, db.serialized_size()));
    g_hold = false;
    while (!form.poll_write()) {
    }
    // Asking again after the end still gives true, so the result is not used up by the first poll.
    EXPECT_TRUE(form.poll_write());
    CareerSaveForm::worker_start_hook = nullptr;
    buffer.release();
    db.destroy();
}

TEST(CareerSaveTest, CountsAreCutAndMemberSixClampedOnlyWhenPresent) {
    auto a = std::make_unique<State>();
    a->team_count = 9;
    for (int i = 0; i < 9; ++i) a->teams[i].v = 100 + i;
    a->m6_count = 2;
    a->m6[0].bytes[32] = 7;
    a->m6[0].bytes[33] = 9;
    CareerSaveForm writer(a->parts());
    const std::vector<uint8_t> blob = save(writer);

    auto b = std::make_unique<State>();
    CareerSaveForm reader(b->parts(4));  // room for 4 teams only
    reader.load_blob(RecordBlob{blob.data(), static_cast<uint32_t>(blob.size())});
    // Nine teams are stored but only four fit: the count becomes 4, team 3 arrives as 100 + 3 =
    // 103 and slot 4 keeps its 0.
    EXPECT_EQ(b->team_count, 4);
    EXPECT_EQ(b->teams[3].v, 103);
    EXPECT_EQ(b->teams[4].v, 0);
    // Values too large are replaced on loading: 7 becomes 0 and 9 becomes 3, while the 1 and 4 of
    // the first test pass unchanged.
    EXPECT_EQ(b->m6[0].bytes[32], 0);
    EXPECT_EQ(b->m6[0].bytes[33], 3);

    // A root without members changes nothing and clamps nothing.
    RecordDatabase db;
    db.init();
    bool existed = false;
    // The root exists but has no fields, so the blob is a valid table with nothing to read behind
    // it.
    db.find_or_create_layout(career_save::kRoot, &existed);
    ByteBuffer bare;
    bare.init();
    ASSERT_TRUE(bare.reserve(db.serialized_size() + db.largest_layout_size()));
    db.write_table(bare, 0);
    auto c = std::make_unique<State>();
    // The same 7 and 9 as above, now in the live state, would show a clamp that ran without member
    // 6 having been read.
    c->m6_count = 1;
    c->m6[0].bytes[32] = 7;
    c->m6[0].bytes[33] = 9;
    c->team_count = 1;
    CareerSaveForm third(c->parts());
    third.load_blob(RecordBlob{bare.data, bare.size});
    EXPECT_EQ(c->m6[0].bytes[32], 7);
    EXPECT_EQ(c->m6[0].bytes[33], 9);
    EXPECT_EQ(c->team_count, 1);
    bare.release();
    db.destroy();
}

// A blob that ends inside the career record (here inside member 7's trailing value) is refused
// whole: nothing of it is read, nor kept. One whose table is not valid changes only the copy.
TEST(CareerSaveTest, ABlobCutInsideTheRecordIsRefusedAndABadTableChangesOnlyTheCopy) {
    auto a = std::make_unique<State>();
    a->m7_value = 55;
    a->team_count = 1;
    a->teams[0].v = 3;
    CareerSaveForm writer(a->parts());
    const std::vector<uint8_t> blob = save(writer);

    RecordDatabase db;
    db.init();
    const RecordBlob whole{blob.data(), static_cast<uint32_t>(blob.size())};
    const uint32_t table = db.read_table(whole, 0);
    ASSERT_GT(table, 0u);
    // Member 7's offset counts from the root record and the value's offset from member 7, so both
    // are added to the table's end.
    const uint32_t at = table + db.find_layout(career_save::kRoot)->find_field(career_save::kMember7)->offset +
                        db.find_layout(career_save::kMember7Type)->find_field(career_save::kMember7Value)->offset;
    db.destroy();
    auto b = std::make_unique<State>();
    // These values differ from the stored 55 and 3, so even a partial read would be noticed.
    b->m7_value = 99;
    b->team_count = 1;
    b->teams[0].v = 7;
    CareerSaveForm reader(b->parts());
    // Two bytes past its start is the middle of the four-byte value, so everything laid out before
    // it is complete.
    EXPECT_FALSE(reader.load_blob(RecordBlob{blob.data(), at + 2}));
    EXPECT_EQ(b->m7_value, 99);
    EXPECT_EQ(b->teams[0].v, 7) << "the teams arrived, but the record did not: none of it is taken";
    EXPECT_TRUE(reader.kept_blob().empty());
    // A refusal leaves the reader usable: the same form takes the full blob afterwards.
    EXPECT_TRUE(reader.load_blob(whole));
    EXPECT_EQ(b->m7_value, 55);

    std::vector<uint8_t> bad = blob;
    // The first byte belongs to the marker that opens the table, so flipping it (0xBC becomes
    // 0x43) spoils the table and leaves the record bytes as they were.
    bad[0] ^= 0xFF;
    auto c = std::make_unique<State>();
    c->teams[0].v = 8;
    CareerSaveForm third(c->parts());
    third.load_blob(RecordBlob{bad.data(), static_cast<uint32_t>(bad.size())});
    EXPECT_EQ(c->teams[0].v, 8);
    // Unlike the cut blob, this one is kept, though none of its values reach the state.
    EXPECT_EQ(third.kept_blob(), bad);
}

}  // namespace
