// Play records: defaults, resets and copies through scripts, and the play record's visitor
// stream (field order, ranges, the time against its reference) through a recording visitor.
#include "game/types/play_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state/visitor.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every coded value with its range (a raw block and a name as one entry each) and, when
// reading, plays the recorded values back.
struct RecordingVisitor : Visitor {
    // What value and range mean depends on op: the coded number and its range for 'r' and 'u', the
    // byte count and 0 for 'b', and nothing for 'n', which uses name instead.
    struct Entry {
        char op;  // 'r' ranged, 'u' 64-bit, 'b' raw block, 'n' name
        uint64_t value;
        uint64_t range;
        std::vector<uint8_t> bytes;
        // Holds one counted reference. Copying an Entry copies the pointer without adding another,
        // so only the entry kept in seen may be released.
        NameHandle* name = nullptr;
    };
    std::vector<Entry> seen;
    // Read position shared by all the visit methods. Nothing rewinds it, so a recording can be
    // played back once.
    size_t next = 0;
    bool has_reference = false;
    int64_t reference = 0;

    // Gives back the references taken in visit_name; fields filled by reading hold their own.
    ~RecordingVisitor() override {
        for (Entry& e : seen) name_release(e.name);
    }
    // Reading past the recording throws from at(). The op is not compared here, so the tests check
    // the order of entries on seen.
    Entry& take() { return seen.at(next++); }
    // A negative value survives the trip through uint64_t, because the cast back keeps the low 32
    // bits.
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (writing()) {
            seen.push_back({'r', static_cast<uint64_t>(value), static_cast<uint64_t>(range), {}});
            return value;
        }
        return static_cast<int32_t>(take().value);
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        if (writing()) seen.push_back({'u', *value, maximum, {}});
        else *value = take().value;
    }
    // The read must ask for the same n as the write did, since the copy length comes from the
    // caller.
    void visit_raw(void* data, uint32_t n) override {
        auto* p = static_cast<uint8_t*>(data);
        if (writing()) seen.push_back({'b', n, 0, std::vector<uint8_t>(p, p + n)});
        else std::memcpy(data, take().bytes.data(), n);
    }
    void visit_name(NameHandle** field, NameHandle* default_name) override {
        if (writing()) {
            Entry e{'n', 0, 0, {}};
            e.name = name_add_ref(*field ? *field : default_name);
            seen.push_back(e);
        } else {
            // The new reference is taken before the old one is released, so a field that already
            // holds the same name never drops its last reference in between.
            NameHandle* n = name_add_ref(take().name);
            name_release(*field);
            *field = n;
        }
    }
    // When it returns false, out is left untouched and the caller has to choose its own reference.
    bool reference_time(uint64_t channel, int64_t* out) const override {
        if (!has_reference || channel != kPlayTimeChannel) return false;
        *out = reference;
        return true;
    }
};

// The entry of the time in a written stream: after the name, six words, name, two words, the
// kind, the block and the two counts.
constexpr size_t kTimeEntry = 14;

// One time and the entries expected for it; last_value is the value of the last entry in coded.
struct TimeCase {
    int64_t reference;
    bool has_reference;
    int64_t time;
    std::vector<std::pair<char, uint64_t>> coded;  // (op, range) from the time on
    uint64_t last_value;
};

TEST(PlayRecordVisit, TimeIsCodedAgainstTheReference) {
    const int64_t r = 1000000000;
    // With d = time - reference, d = 0 takes a single flag of 1. From -8388607 to 8388606 it takes
    // two flags and d + 8388607, so the ends code as 0 and 16777213, just inside the range
    // 16777214. One step further on either side, the whole time is written plus 2^63, which maps
    // the signed range onto the unsigned one.
    const TimeCase cases[] = {
        {r, true, r, {{'r', 2}}, 1},
        {r, true, r + 8388606, {{'r', 2}, {'r', 2}, {'u', 16777214}}, 16777213},
        {r, true, r - 8388607, {{'r', 2}, {'r', 2}, {'u', 16777214}}, 0},
        {r, true, r + 8388607, {{'r', 2}, {'r', 2}, {'u', 0}}, static_cast<uint64_t>(r + 8388607) + (1ull << 63)},
        {r, true, r - 8388608, {{'r', 2}, {'r', 2}, {'u', 0}}, static_cast<uint64_t>(r - 8388608) + (1ull << 63)},
        // No reference list: the reference is 0.
        {r, false, 5, {{'r', 2}, {'r', 2}, {'u', 16777214}}, 5 + 8388607},
        {r, false, 0, {{'r', 2}}, 1},
    };
    for (const TimeCase& c : cases) {
        PlayRecord rec;
        PlayRecord::init(&rec);
        rec.time = c.time;
        RecordingVisitor w;
        w.mode = 1;
        w.has_reference = c.has_reference;
        w.reference = c.reference;
        PlayRecord::visit(&rec, &w);
        // Stops the test before the indexing below could run past the recording.
        ASSERT_GT(w.seen.size(), kTimeEntry + c.coded.size());
        for (size_t i = 0; i < c.coded.size(); ++i) {
            EXPECT_EQ(w.seen[kTimeEntry + i].op, c.coded[i].first) << c.time << " entry " << i;
            EXPECT_EQ(w.seen[kTimeEntry + i].range, c.coded[i].second) << c.time << " entry " << i;
        }
        EXPECT_EQ(w.seen[kTimeEntry + c.coded.size() - 1].value, c.last_value) << c.time;
        // Read back with the same reference.
        PlayRecord back;
        PlayRecord::init(&back);
        // The same visitor now plays back what it recorded, starting at entry 0.
        w.mode = 0;
        PlayRecord::visit(&back, &w);
        EXPECT_EQ(back.time, c.time);
        // Reading must consume exactly the entries that writing produced, or the fields after the
        // time would shift.
        EXPECT_EQ(w.next, w.seen.size());
        PlayRecord::release_names(&back);
        PlayRecord::release_names(&rec);
    }
}

TEST(PlayRecordVisit, FieldOrderRangesAndRoundTrip) {
    PlayRecord rec;
    PlayRecord::init(&rec);
    // init leaves a name reference in the field, so it is released before being overwritten;
    // release_names at the end gives back the new one.
    name_release(rec.first_name);
    rec.first_name = StringPool::instance().intern("bowled");
    rec.first_point[0] = 1.5f;
    rec.value_b = -2.0f;
    rec.kind = 4;
    rec.vector_a[3] = 9.0f;
    rec.count_a = -1;
    rec.count_b = 7;
    rec.window = {0.25f, 0.75f, 2.0f, -3};
    rec.value_e = 3.0f;
    rec.vector_f[0] = 4.0f;
    rec.count_c = 42;  // not streamed
    rec.value_h = 5.0f;
    rec.key = 0xFEDCBA9876543210ull;
    rec.flag = 1;
    rec.code = 2;

    RecordingVisitor w;
    w.mode = 1;
    PlayRecord::visit(&rec, &w);
    // name, 6 words, name, 2 words, kind, block, 2 counts, time flag, 2 blocks, 4 window words,
    // 2 blocks, 2 words, block, 2 words, key, flag, code.
    const char ops[] = "nuuuuuunuurbuurbbuuuubbuubuuurr";
    // The sizeof counts the terminating zero, hence the - 1, leaving 31 entries. The time was not
    // set and there is no reference, so it takes only the flag at entry 14.
    ASSERT_EQ(w.seen.size(), sizeof ops - 1);
    for (size_t i = 0; i < w.seen.size(); ++i) EXPECT_EQ(w.seen[i].op, ops[i]) << i;
    float x = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    EXPECT_EQ(w.seen[1].value, bits);  // a float's bits unchanged
    EXPECT_EQ(w.seen[1].range, 1ull << 32);
    // Ranges are exclusive: the kind 4 set above is the largest that fits in 5.
    EXPECT_EQ(w.seen[10].range, 5u);                  // kind
    EXPECT_EQ(w.seen[12].value, 0x7FFFFFFFu);         // count -1 + 2^31
    EXPECT_EQ(w.seen[13].value, 0x80000007u);         // count 7 + 2^31
    EXPECT_EQ(w.seen[20].value, 0x7FFFFFFDu);         // window code -3 + 2^31
    EXPECT_EQ(w.seen[28].range, 0xFFFFFFFFFFFFFFFFull);  // key
    EXPECT_EQ(w.seen[28].value, 0xFEDCBA9876543210ull);
    EXPECT_EQ(w.seen[29].range, 2u);
    EXPECT_EQ(w.seen[30].range, 256u);
    EXPECT_EQ(w.seen[30].value, 2u);

    PlayRecord back;
    PlayRecord::init(&back);
    // Differs from the 42 in rec, so a read that touched this field would show.
    back.count_c = -9;
    w.mode = 0;
    PlayRecord::visit(&back, &w);
    EXPECT_STREQ(back.first_name->c_str(), "bowled");
    EXPECT_EQ(back.count_a, -1);
    EXPECT_EQ(back.count_b, 7);
    EXPECT_EQ(back.window.code, -3);
    EXPECT_EQ(back.window.scale, 2.0f);
    EXPECT_EQ(back.vector_a[3], 9.0f);
    EXPECT_EQ(back.key, rec.key);
    EXPECT_EQ(back.flag, 1);
    EXPECT_EQ(back.count_c, -9);  // field 22 keeps its own value
    PlayRecord::release_names(&back);
    PlayRecord::release_names(&rec);
}

TEST(PlayRecordVisit, DefaultNameCodingSurvivesARoundTrip) {
    // The visitor's own name coding (length, then bytes).
    struct ByteVisitor : Visitor {
        std::vector<uint64_t> values;
        size_t next = 0;
        int32_t visit_ranged(int32_t v, int32_t, void*) override {
            if (writing()) values.push_back(static_cast<uint64_t>(v));
            return writing() ? v : static_cast<int32_t>(values.at(next++));
        }
        void visit_u64(uint64_t* v, uint64_t) override {
            if (writing()) values.push_back(*v);
            else *v = values.at(next++);
        }
    } v;
    NameHandle* empty = StringPool::instance().empty();
    NameHandle* a = StringPool::instance().intern("cover");
    NameHandle* b = nullptr;
    v.mode = 1;
    v.visit_name(&a, empty);
    v.visit_name(&b, empty);  // null codes as the default (empty) name
    // The length and five letters of "cover", then a lone length of 0 for the null name.
    EXPECT_EQ(v.values.size(), 1u + 5u + 1u);
    NameHandle* ra = nullptr;
    // Starts with a name already in place, so the read has to replace it and not just fill a null
    // field.
    NameHandle* rb = StringPool::instance().intern("old");
    v.mode = 0;
    v.visit_name(&ra, empty);
    v.visit_name(&rb, empty);
    // Names are interned, so equal text gives the same handle and comparing pointers is enough.
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, empty);
    name_release(a);
    name_release(ra);
    name_release(rb);
}

class PlayRecordScript : public ScriptFixture {};

TEST_F(PlayRecordScript, OptionsDefaultsResetAndClear) {
    run("o = PlayOptions()");
    EXPECT_EQ(number("o:instance_size()"), 304);
    // The settings start 0, 2, 2, 0, 1, 1, 1, 1.
    lua_getglobal(L, "o");
    // The pointer stays valid after the pop because the global o still keeps the object alive.
    auto* o = static_cast<PlayOptions*>(LuaBinding::to_native(L, &g_play_options_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(o, nullptr);
    const int32_t expected[8] = {0, 2, 2, 0, 1, 1, 1, 1};
    // 16 bytes are four int32_t: setting3 is compared with the first half of expected and setting5
    // with the second.
    EXPECT_EQ(std::memcmp(o->setting3, expected, 16), 0);
    EXPECT_EQ(std::memcmp(o->setting5, expected + 4, 16), 0);
    // reset keeps the settings but zeroes the flag and the value; only clear puts the settings
    // back as well.
    run("o.setting3_2 = PlaySetting3.low; o.flag_3 = true; o.value_a = 4; o:reset()");
    EXPECT_TRUE(truth("o.setting3_2 == PlaySetting3.low"));
    EXPECT_TRUE(truth("not o.flag_3 and o.value_a == 0"));
    run("o:clear()");
    EXPECT_TRUE(truth("o.setting3_2 == PlaySetting3.high"));
    // A negative striker reads back as nil, while 3 is kept.
    run("o.striker = -5");
    EXPECT_TRUE(truth("o.striker == nil"));
    run("o.striker = 3");
    EXPECT_EQ(number("o.striker"), 3);
    run("o.kind = PlayKind.kind_3");
    EXPECT_TRUE(truth("o:kind_is_3()"));
    run("o.kind = PlayKind.kind_4");
    EXPECT_FALSE(truth("o:kind_is_3()"));
}

TEST_F(PlayRecordScript, OptionsTextsKeepTheirTerminators) {
    run("o = PlayOptions()");
    EXPECT_TRUE(truth("o.short_text == nil and o.text == nil"));
    run("o.short_text = '123456789'");
    EXPECT_EQ(text("o.short_text"), "123456789");
    // Longer texts are cut without an error, leaving room for the terminator: 16 letters become 9,
    // 40 become 31 and 70 become 63.
    run("o.short_text = 'abcdefghijklmnop'; o.text = string.rep('t', 40); o.first_name = string.rep('l', 70)");
    EXPECT_EQ(text("o.short_text"), "abcdefghi");
    EXPECT_EQ(text("o.text"), std::string(31, 't'));
    EXPECT_EQ(text("o.first_name"), std::string(63, 'l'));
    run("o.short_text = nil");
    EXPECT_TRUE(truth("o.short_text == nil"));
    // Copying from an object of another type raises a script error.
    EXPECT_FALSE(run_error("o.copy_from(o, PlayRecord())").empty());
}

TEST_F(PlayRecordScript, RecordListAddsEightAndCopiesShareNames) {
    run("l = PlayRecordList()");
    // Eight records of 240 bytes make 1920, and the list adds 32 more.
    EXPECT_EQ(number("l:instance_size()"), 1952);
    run("for i = 1, 8 do local r = l:add(); r.first_name = 'n' .. i end");
    EXPECT_EQ(number("l:count()"), 8);
    // The list has a fixed capacity of eight; a ninth add returns nil and leaves the count alone.
    EXPECT_TRUE(truth("l:add() == nil"));
    EXPECT_EQ(number("l:count()"), 8);
    run("l:clear()");
    EXPECT_EQ(number("l:count()"), 0);
    NameHandle* type = PlayRecordList::type_name();
    EXPECT_EQ(type->length(), 24u);
    // type_name hands the caller a reference, which has to be released here.
    name_release(type);

    run("a = PlayRecord(); b = PlayRecord(); b.first_name = 'shared_name_text'; b.count_a = -1; a:copy_from(b)");
    EXPECT_EQ(number("a:instance_size()"), 240);
    run("b = nil");
    // Collecting b makes it give up its reference, so the text can survive only if the copy took
    // one of its own.
    collect();
    EXPECT_EQ(text("a.first_name"), "shared_name_text");
    EXPECT_EQ(number("a.count_a"), -1);
    run("a:clear()");
    EXPECT_EQ(text("a.first_name"), "");
}

TEST_F(PlayRecordScript, FullRecordOptionalsAndWindowDefault) {
    run("f = PlayRecordFull()");
    EXPECT_EQ(number("f:instance_size()"), 624);
    // Optional fields read as nil until they are assigned, and assigning nil makes them absent
    // again.
    EXPECT_TRUE(truth("f.field_4 == nil and f.count_b == nil and f.field_22 == nil and f.second_name == nil"));
    EXPECT_TRUE(truth("f.field_68 == nil and f.value_f == nil"));
    EXPECT_EQ(number("f.window.scale"), 1);
    EXPECT_EQ(number("f.window.code"), -1);
    run("f.field_4 = 7");
    EXPECT_EQ(number("f.field_4"), 7);
    run("f.field_4 = nil");
    EXPECT_TRUE(truth("f.field_4 == nil"));
    // Out-of-range numbers are rejected, not wrapped: -1 would otherwise turn into 4294967295,
    // which is itself a valid count.
    EXPECT_NE(run_error("f.count_a = -1").find("count_a: integer from 0 to 4294967295 expected, got -1"), std::string::npos);
    run("f.value_f = 2.5; f.count_a = 4294967295; f.field_68 = PlayStage.stage_6; g = PlayRecordFull(); g:copy_from(f)");
    EXPECT_EQ(number("g.value_f"), 2.5);
    EXPECT_EQ(number("g.count_a"), 4294967295.0);
    EXPECT_TRUE(truth("g.field_68 == PlayStage.stage_6"));
    // clear zeroes the window and does not restore the 1 and -1 of a new record.
    run("f:clear()");
    EXPECT_EQ(number("f.window.scale"), 0);
    EXPECT_EQ(number("f.window.code"), 0);
}

TEST_F(PlayRecordScript, PlayStateDefaultsAndClear) {
    run("s = PlayState()");
    EXPECT_EQ(number("s:instance_size()"), 336);
    EXPECT_TRUE(truth("s.active == true and s.entity == nil and s.striker == nil"));
    EXPECT_TRUE(truth("s.state_20 == nil and s.state_5 == nil"));
    run("s.state_20 = PlayEnumD.d_8");
    EXPECT_TRUE(truth("s.state_20 == PlayEnumD.d_8"));
    run("t = PlayState(); t:copy_from(s)");
    EXPECT_TRUE(truth("t.state_20 == PlayEnumD.d_8"));
    run("s.state_20 = nil");
    EXPECT_TRUE(truth("s.state_20 == nil"));
    // clear differs from a new state: active turns false, and entity and striker become 0, which
    // is a present value and not nil.
    run("s:clear()");
    EXPECT_TRUE(truth("s.active == false"));
    EXPECT_EQ(number("s.entity"), 0);
    EXPECT_EQ(number("s.striker"), 0);
}

}  // namespace
