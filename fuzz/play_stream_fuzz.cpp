// Play records and action events read from a peer's visitor stream. Input: the stream's bytes;
// a ranged value takes the next four bytes (little-endian) modulo its range, a 64-bit value the
// next eight modulo its bound (0: the full range), and the visitor's own raw-block and name
// coding build on those. Every decoded field must lie inside its range, and what a record
// writes back must read back to the same record.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/state/visitor.h"
#include "game/types/action_record.h"
#include "game/types/play_records.h"

namespace {

struct ByteReader final : Visitor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint64_t take(size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n && at < size; ++i, ++at) v |= static_cast<uint64_t>(data[at]) << (8 * i);
        return v;
    }
    int32_t visit_ranged(int32_t, int32_t range, void*) override {
        const uint64_t v = take(4);
        return range > 0 ? static_cast<int32_t>(v % static_cast<uint64_t>(range)) : 0;
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        const uint64_t v = take(8);
        *value = maximum ? v % maximum : v;
    }
    bool reference_time(uint64_t channel, int64_t* out) const override {
        if (channel != kPlayTimeChannel) return false;
        *out = 123456789;
        return true;
    }
};

// Writes into a buffer in the form ByteReader reads.
struct ByteWriter final : Visitor {
    std::vector<uint8_t> out;
    void put(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (value < 0 || value >= range) fuzz::fail("a written value outside its range");
        put(static_cast<uint32_t>(value), 4);
        return value;
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        if (maximum && *value >= maximum) fuzz::fail("a written 64-bit value outside its bound");
        put(*value, 8);
    }
    bool reference_time(uint64_t channel, int64_t* out) const override {
        if (channel != kPlayTimeChannel) return false;
        *out = 123456789;
        return true;
    }
};

void check_record(const PlayRecord& r) {
    if (r.kind > 4 || r.flag > 1) fuzz::fail("play record field outside its range");
    if (!r.first_name || !r.second_name) fuzz::fail("play record without its names");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    ByteReader reader;
    reader.data = data;
    reader.size = size;
    PlayRecord record;
    PlayRecord::init(&record);
    PlayRecord::visit(&record, &reader);
    check_record(record);
    ActionEvent event;
    event.visit(&reader);
    if (event.entity > 128 || event.kind < 0 || event.kind >= kActionKindTotal || event.amount < 0 ||
        event.amount > kActionAmountMax || event.group < 0 || event.group > 3 || event.side < 0 || event.side > 1 ||
        event.flag > 1)
        fuzz::fail("action event field outside its range");

    // Round trip: write, read back, compare.
    ByteWriter writer;
    writer.mode = 1;
    PlayRecord::visit(&record, &writer);
    event.visit(&writer);
    ByteReader again;
    again.data = writer.out.data();
    again.size = writer.out.size();
    PlayRecord back;
    PlayRecord::init(&back);
    PlayRecord::visit(&back, &again);
    ActionEvent event_back;
    event_back.visit(&again);
    if (back.first_name != record.first_name || back.second_name != record.second_name || back.time != record.time ||
        back.key != record.key || back.count_a != record.count_a || std::memcmp(back.vector_f, record.vector_f, 16) != 0 ||
        std::memcmp(&back.window, &record.window, sizeof back.window) != 0)
        fuzz::fail("play record changed in a round trip");
    if (event_back.entity != event.entity || event_back.kind != event.kind || event_back.amount != event.amount ||
        event_back.group != event.group || event_back.side != event.side || event_back.flag != event.flag)
        fuzz::fail("action event changed in a round trip");
    PlayRecord::release_names(&back);
    PlayRecord::release_names(&record);
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    PlayRecord r;
    PlayRecord::init(&r);
    name_release(r.first_name);
    r.first_name = StringPool::instance().intern("cover_drive");
    r.time = 123456789 + 40;
    r.count_a = -1;
    r.kind = 3;
    ActionEvent e;
    e.entity = 4;
    e.kind = 21;
    e.amount = 300;
    e.group = 3;
    e.flag = 1;
    ByteWriter w;
    w.mode = 1;
    PlayRecord::visit(&r, &w);
    e.visit(&w);
    PlayRecord::release_names(&r);
    return {FuzzSeed{"record_and_event.bin", w.out}, FuzzSeed{"empty.bin", {}},
            FuzzSeed{"short.bin", {1, 0, 0, 0, 5}}};
}
