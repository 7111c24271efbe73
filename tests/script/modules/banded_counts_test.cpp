// Banded slot counters, the weight file and their script classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/async_file_service.h"
#include "records/layouts/schema_blob.h"
#include "platform/services/service_registry.h"
#include "script/modules/banded_counts.h"
#include "tests/records/record_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(BandedCounts, AddSaturatesAfterTheEightBitSum) {
    // The sum is cut to eight bits before it is capped at 4, so a large n can lower a count: 2 +
    // 255 = 257 wraps to 1, as does 1 + 256, while 3 + 3 = 6 is capped to 4.
    struct Case {
        uint8_t held;
        int32_t n;
        uint8_t expected;
    } cases[] = {{3, 3, 4}, {4, 0, 4}, {2, 255, 1}, {0, 2, 2}, {1, 256, 1}};
    for (const Case& c : cases) {
        BandedCounts b{};
        b.set(5, c.held);
        b.add(5, c.n);
        EXPECT_EQ(*b.slot(5), c.expected) << int{c.held} << " + " << c.n;
    }
}

TEST(BandedCounts, BandsAndTotals) {
    // Bands start at slots 0, 3, 10 and 14. Index 18 is one past the last slot and maps to band 4,
    // which owns no slots.
    const int32_t expected_band[19] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4};
    for (int32_t s = 0; s <= 18; ++s) EXPECT_EQ(slot_band_of(s), expected_band[s]) << s;
    BandedCounts b{};
    for (int32_t s = 0; s < kSlotCount; ++s) b.set(s, 1);
    b.set(3, 4);
    EXPECT_EQ(band_total(b, 0), 3u);
    EXPECT_EQ(band_total(b, 1), 10u);  // seven slots, one of them 4
    EXPECT_EQ(band_total(b, 2), 4u);
    EXPECT_EQ(band_total(b, 3), 4u);
    EXPECT_EQ(band_total(b, 4), 0u);
    EXPECT_EQ(band_total(b, -1), 0u);
}

// File service held in memory. open() records the path and hands out a heap stream with its own
// copy of bytes, so later changes to bytes do not reach a stream that is already open. With
// present set to false it returns null, as for a missing file.
class MemoryFiles : public AsyncFileInterface {
public:
    std::string bytes;
    bool present = true;
    std::string opened;
    struct Stream : AsyncFileStream {
        std::string data;
        size_t at = 0;
        int64_t size() override { return static_cast<int64_t>(data.size()); }
        uint32_t read(void* buffer, uint32_t n) override {
            // The count is capped at what is left, so a read across the end comes back short and a
            // read at the end returns 0.
            const size_t k = std::min<size_t>(n, data.size() - at);
            std::memcpy(buffer, data.data() + at, k);
            at += k;
            return static_cast<uint32_t>(k);
        }
        uint32_t write(const void*, uint32_t) override { return 0; }
        bool close() override {
            // The stream frees itself here, so the caller must close it exactly once and not touch
            // it afterwards.
            delete this;
            return true;
        }
    };
    AsyncFileStream* open(const AsyncFileRequest& request, bool, bool, int64_t) override {
        opened = request.path;
        if (!present) return nullptr;
        auto* s = new Stream;
        s->data = bytes;
        return s;
    }
    bool remove(const AsyncFileRequest&) override { return false; }
};

TEST(BandWeights, LoadsAllOrNothing) {
    MemoryFiles files;
    // Eight leading bytes come before the weights. They hold 0x7F, outside the weights' 10 to 33,
    // so a loader that did not skip them would fail the first check.
    files.bytes = std::string(8, '\x7F');
    for (int i = 0; i < 24; ++i) files.bytes.push_back(static_cast<char>(10 + i));
    ASSERT_TRUE(load_band_weights(&files));
    EXPECT_EQ(files.opened, kBandWeightFile);
    EXPECT_EQ(band_weight(0, 0), 10);
    EXPECT_EQ(band_weight(0, 3), 13);
    // Weights lie row by row with four bands to a row: row 2, band 1 is index 2 * 4 + 1 = 9, and
    // row 5, band 3 is the last, index 23.
    EXPECT_EQ(band_weight(2, 1), 10 + 1 + 4 * 2);
    EXPECT_EQ(band_weight(5, 3), 33);

    MemoryFiles short_file;
    // 8 + 23 = 31 bytes, one short of a full file. Its weights are all 1, so even a partial load
    // would change the 10 checked below.
    short_file.bytes = std::string(8, '\0') + std::string(23, '\x01');
    EXPECT_FALSE(load_band_weights(&short_file));
    EXPECT_EQ(band_weight(0, 0), 10) << "a short file changes nothing";
    MemoryFiles missing;
    missing.present = false;
    EXPECT_FALSE(load_band_weights(&missing));
    EXPECT_EQ(band_weight(5, 3), 33);

    // Through the service registry: only the service under the file service's name is used.
    ServiceRegistry services;
    EXPECT_FALSE(load_band_weights(services));
    MemoryFiles other = files;
    other.bytes[8] = 99;
    services.set("SND0", &short_file);
    services.set(kFileServiceName, &other);
    EXPECT_TRUE(load_band_weights(services));
    EXPECT_EQ(band_weight(0, 0), 99);
}

class BandedScriptTest : public ScriptFixture {};

TEST_F(BandedScriptTest, CountsArraysAndEnumerations) {
    // Two adds of 3 reach the cap of 4. slot_13_b is another name for index 13, so its 2 is read
    // back through slot_13.
    run("c = BandedCounts() c:add(SlotId.slot_4, 3) c:add(SlotId.slot_4, 3) c:set_slot(SlotId.slot_13_b, 2)");
    EXPECT_EQ(number("c:slot(SlotId.slot_4).value"), 4);
    EXPECT_EQ(number("c:slot(SlotId.slot_13).value"), 2) << "the further names are slot 13";
    EXPECT_EQ(number("c:size()"), 18);
    EXPECT_EQ(number("SlotBands.band_total(c, SlotBand.band_1)"), 4);
    EXPECT_EQ(number("SlotBands.band_total(c, SlotBand.band_2)"), 2);
    EXPECT_TRUE(truth("SlotBands.band_of(SlotId.slot_9) == SlotBand.band_1"));
    EXPECT_TRUE(truth("SlotBands.band_of(SlotId.slot_14) == SlotBand.band_3"));
    // The weight table is global and keeps whatever an earlier test loaded, so the expected value
    // is taken from the table itself.
    EXPECT_EQ(number("SlotBands.weight(0, SlotBand.band_0)"), g_band_weights[0]);
    EXPECT_NE(run_error("SlotBands.weight(6, SlotBand.band_0)").find("row"), std::string::npos);

    // Slots pushed by the counts write through to them.
    run("c:slot(SlotId.slot_0).value = 3");
    EXPECT_EQ(number("c:slot(SlotId.slot_0).value"), 3);

    // The array: a copy through the member, iterate over exactly 18 slots with indices 1 to 18.
    run("a = c.slots n = 0 last = 0 for i, s in a:iterate() do n = n + 1 last = i "
        "assert(s.value == a:get(i).value) end");
    EXPECT_EQ(number("n"), 18);
    EXPECT_EQ(number("last"), 18);
    EXPECT_EQ(number("a.count"), 18);
    EXPECT_EQ(number("#a.values"), 18);
    EXPECT_EQ(number("a:at(5).value"), 4);
    EXPECT_TRUE(truth("a:get(0) == nil and a:get(19) == nil"));
    // The array is a copy, so the change reaches c when it is assigned back. Positions count from
    // 1 and SlotId from 0: position 2 is slot_1.
    run("a:set(2, a:get(5)) a:set(40, a:get(5)) c.slots = a");
    EXPECT_EQ(number("c:slot(SlotId.slot_1).value"), 4);
    run("d = BandedCounts() d:set(c)");
    EXPECT_EQ(number("d:slot(SlotId.slot_1).value"), 4);
    EXPECT_NE(run_error("c:add(3, 1)").find("SlotId"), std::string::npos);
}

// The first line of a script error: the message, without the stack traceback.
std::string first_line(const std::string& error) { return error.substr(0, error.find('\n')); }

// The slot array's script vocabulary: positions outside 1..18 give nil or are ignored (a wrong
// slot is still an error), slots are pushed by reference, and the step past the end gives nil.
TEST_F(BandedScriptTest, SlotArrayPositionsErrorsAndIteration) {
    run("c = BandedCounts() c:set_slot(SlotId.slot_2, 7) a = c.slots s = a:get(3)");
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"a:get('x')", "test:1: bad argument #1 to 'get' (number expected, got string)"},
        {"a:at()", "test:1: bad argument #1 to 'at' (number expected, got no value)"},
        {"a:set('x', s)", "test:1: bad argument #1 to 'set' (number expected, got string)"},
        {"a:set(1, 5)", "test:1: bad argument #2 to 'set' (SlotByte expected, got number)"},
        {"a:set(19, 5)", "test:1: bad argument #2 to 'set' (SlotByte expected, got number)"},
        {"a:set(0, {})", "test:1: bad argument #2 to 'set' (SlotByte expected, got table)"},
        {"SlotArray18.get(5, 1)", "test:1: bad argument #1 to 'get' (SlotArray18 expected, got number)"},
        {"select(1, a:iterate())(a)", "test:1: bad argument #2 to '?' (number expected, got no value)"},
    };
    // Whole first lines are compared, which fixes the argument number and expected type too. The
    // step function has no name for Lua to report, hence '?'.
    for (const auto& k : cases) EXPECT_EQ(first_line(run_error(k.code)), k.error) << k.code;
    // The first result of iterate() is a step function that takes the array and the last index:
    // from 17 it gives 18, from 18 or -1 nil. The '#' case counts the results, which shows one nil
    // and not a nil index with a slot.
    const struct {
        const char* expression;
        const char* value;
    } values[] = {
        {"a:get(0)", "nil"},
        {"a:get(19)", "nil"},
        {"a:at(-1)", "nil"},
        {"a:get(3).value", "7"},
        {"a:at(18).value", "0"},
        {"a.count", "18"},
        {"#a.values", "18"},
        {"a.values[3].value", "7"},
        {"select('#', select(1, a:iterate())(a, 18))", "1"},
        {"select(1, a:iterate())(a, 18)", "nil"},
        {"select(1, a:iterate())(a, -1)", "nil"},
        {"select(1, a:iterate())(a, 17)", "18"},
        {"select(2, select(1, a:iterate())(a, 2)).value", "7"},
        {"type(a.append)", "nil"},
        {"type(a.insert)", "nil"},
        {"type(a.clear)", "nil"},
    };
    for (const auto& v : values) EXPECT_EQ(text(v.expression), v.value) << v.expression;
    // Writes go through a pushed slot and through set; set outside changes nothing.
    run("a:get(1).value = 9 s.value = 8 a:set(5, s) a:set(19, s) a:set(0, s)");
    // Position 3 becomes 8 through s, and position 5 then receives that 8, so the order of the
    // writes matters. Positions 2 and 4 were not written and stay 0.
    const char* expected[] = {"9", "0", "8", "0", "8"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text("a:get(" + std::to_string(i + 1) + ").value"), expected[i]) << i;
    run("n = 0 for i, x in a:iterate() do n = n + x.value end");
    EXPECT_EQ(number("n"), 25);
}

TEST_F(BandedScriptTest, LoadWeightsTakesTheServiceRegistry) {
    MemoryFiles files;
    files.bytes = std::string(8, '\0');
    for (int i = 0; i < 24; ++i) files.bytes.push_back(static_cast<char>(40 + i));
    ServiceRegistry services;
    // The script object refers to this registry, so the service set on it later is found without
    // pushing it again.
    LuaBinding::push_object(L, &g_service_registry_class.descriptor, &services);
    lua_setglobal(L, "services");

    EXPECT_FALSE(truth("SlotBands.load_weights(services)")) << "no file service registered";
    services.set(kFileServiceName, &files);
    EXPECT_TRUE(truth("SlotBands.load_weights(services)"));
    EXPECT_EQ(number("SlotBands.weight(1, SlotBand.band_2)"), 40 + 2 + 4);
    EXPECT_NE(run_error("SlotBands.load_weights(BandedCounts())").find("ServiceRegistry"), std::string::npos);
}

TEST_F(BandedScriptTest, ConstantTables) {
    // Entry i is checked against code_(i + 1). The values are not unique: 10 is both code_13 and
    // code_24, and 4 is both code_15 and code_21, so a value cannot be turned back into one name.
    const int expected[25] = {71, 178, 70, 180, 2, 185, 7, 179, 14, 181, 9, 182, 10, 183, 4, 184, 1, 187, 26, 8, 4, 6, 3, 10, 5};
    for (int i = 0; i < 25; ++i) EXPECT_EQ(number("SlotCodes.code_" + std::to_string(i + 1)), expected[i]) << i;
    EXPECT_EQ(number("SlotCountMax"), 4);
    EXPECT_EQ(number("SlotBandLastStart"), 14);
    EXPECT_TRUE(truth("SlotNone == 0"));
}

}  // namespace

// ---- saved form -----------------------------------------------------------------------------

namespace {

struct Holder {
    uint32_t id;
    SlotArray18 slots;
};

// The declare, write and read callbacks have to use the same member names, since the name is what
// ties a stored member to its field.
void declare_holder(SchemaContext& c) {
    RecordField::add_by_type_name_b(*c.layout, *c.db, "id", 1);
    SlotArray18::declare_member(c, "slots");
}
void write_holder(SchemaContext& c) {
    const Holder* h = static_cast<const Holder*>(c.object);
    RecordField::write_u32_array(*c.layout, *c.db, *c.buffer, c.base, &h->id, "id", 1);
    SlotArray18::write_member(c, h->slots, "slots");
}
void read_holder(SchemaContext& c) {
    // Without a layout there is nothing to read against, and the object keeps the values it had.
    if (!c.layout) return;
    Holder* h = static_cast<Holder*>(c.object);
    RecordField::read_u32_array(*c.layout, *c.db, *c.blob, c.base, &h->id, "id", 1);
    SlotArray18::read_member(c, h->slots, "slots");
}
const SchemaRecordType kHolderType{"SlotHolder", declare_holder, write_holder, read_holder};

TEST(SlotArraySchema, RoundTripsTheEighteenBytes) {
    Holder h{};
    h.id = 77;
    // 200 to 217 fit in a byte but lie far above the cap of 4, so the round trip also shows that
    // saving and loading do not clamp.
    for (int i = 0; i < kSlotCount; ++i) h.slots.slots[i] = static_cast<uint8_t>(200 + i);
    ByteBuffer out;
    ASSERT_TRUE(SchemaBlob::save(kHolderType, &h, out));
    const std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    Holder back{};
    SchemaBlob::load(kHolderType, &back, {bytes.data(), static_cast<uint32_t>(bytes.size())});
    EXPECT_EQ(back.id, 77u);
    for (int i = 0; i < kSlotCount; ++i) EXPECT_EQ(back.slots.slots[i], 200 + i) << i;
}

TEST(SlotArraySchema, AStoredMemberOfTenFillsOnlyTen) {
    using namespace records_test;
    Bytes b;
    // Root "R": slots_used (uint16) then slots_items (10 unsigned bytes), as another version stored it.
    put_table(b, {{"R", 12, {{"slots_used", 0, kU16, 1}, {"slots_items", 2, kU8, 10}}}});
    const uint32_t base = static_cast<uint32_t>(b.size());
    b.u16(10);
    for (int i = 0; i < 10; ++i) b.u8(static_cast<uint8_t>(i + 1));
    ScopedDatabase d;
    const RecordBlob blob = b.blob();
    ASSERT_EQ(d->read_table(blob, 0, nullptr), base);
    SchemaContext ctx{d->find_layout("R"), &d.db, nullptr, nullptr, &blob, base, 0};
    SlotArray18 a;
    // Filled with 9 so that untouched slots can be told from loaded ones: index 9 becomes 10,
    // while indices 10 to 17 keep the 9.
    std::memset(a.slots, 9, sizeof a.slots);
    SlotArray18::read_member(ctx, a, "slots");
    EXPECT_EQ(a.slots[0], 1);
    EXPECT_EQ(a.slots[9], 10);
    EXPECT_EQ(a.slots[10], 9);
    EXPECT_EQ(a.slots[17], 9);
}

}  // namespace
