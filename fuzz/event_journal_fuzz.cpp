// The event journal's saved file. An accepted file is walked (every run and every event) and
// saved again; the saved form loads to the same runs, events and identifiers.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/text/event_journal.h"

namespace {

// A constant time keeps the result of an input the same on every replay.
int64_t fixed_clock() { return 1700000000; }

// `which` is 0 for the journal that loads the input and 1 for the one that loads its saved form.
// Both are made on first use and kept across inputs, so the later comparison relies on a load
// replacing what the previous input left.
EventJournal& journal(int which) {
    static EventJournal* journals[2] = {nullptr, nullptr};
    if (!journals[which]) {
        journals[which] = new EventJournal;
        journals[which]->wall_clock = fixed_clock;
    }
    return *journals[which];
}

// Each fixed-width string is checked for a terminator before strlen runs over it, so a missing one
// is reported and not read past. Signed values are cast to unsigned before they are added, which
// makes large sums wrap where signed ones would overflow.
uint64_t walk(const EventJournal& j) {
    uint64_t sum = std::strlen(j.install_id()) + static_cast<uint32_t>(j.run_counter());
    for (int32_t i = 0; i < j.run_count(); ++i) {
        const RunRecord& run = j.run(i);
        fuzz::expect(std::memchr(run.run_id, 0, sizeof run.run_id) != nullptr, "a run identifier is not terminated");
        // Both ends are allowed: with 3 events, -1 to 3 pass and 4 fails. A start equal to the
        // event count is a run with no events of its own yet.
        fuzz::expect(run.first_event >= -1 && run.first_event <= j.event_count(), "a run starts outside the events");
        sum += std::strlen(run.run_id) + static_cast<uint32_t>(run.run_number);
    }
    for (int32_t i = 0; i < j.event_count(); ++i) {
        const EventEntry& e = j.event(i);
        fuzz::expect(std::memchr(e.key, 0, sizeof e.key) != nullptr, "an event key is not terminated");
        sum += static_cast<uint64_t>(e.time) + std::strlen(e.key);
    }
    return sum;
}

// `b` loaded the file `a` saved. Loading adds the closing event of the run the file ended, so `b`
// holds a's events and one more (unless the list was full and dropped its oldest).
bool same(const EventJournal& a, const EventJournal& b) {
    // The run counts are compared before the loop, so an index valid in `a` is valid in `b` too.
    if (std::strcmp(a.install_id(), b.install_id()) != 0 || a.run_counter() != b.run_counter() ||
        a.run_count() != b.run_count())
        return false;
    for (int32_t i = 0; i < a.run_count(); ++i)
        if (std::strcmp(a.run(i).run_id, b.run(i).run_id) != 0 || a.run(i).run_number != b.run(i).run_number ||
            a.run(i).first_event != b.run(i).first_event)
            return false;
    // Once the oldest event has been dropped, index i no longer names the same event in both
    // journals, so the events are left uncompared.
    if (a.event_count() >= kJournalEventCapacity) return true;
    if (b.event_count() != a.event_count() + 1) return false;
    for (int32_t i = 0; i < a.event_count(); ++i) {
        const EventEntry &x = a.event(i), &y = b.event(i);
        // The value is compared by its bits: as floats, a NaN would differ from itself and 0.0
        // would equal -0.0.
        if (x.time != y.time || std::memcmp(&x.value, &y.value, 4) != 0 || std::strcmp(x.key, y.key) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > static_cast<size_t>(kJournalFileCapacity)) return 0;
    EventJournal& first = journal(0);
    // The bytes are handed over first and parsed by load_saved. A refusal at either step is a
    // normal end for arbitrary input, while the same refusal of the journal's own output below is
    // a finding.
    if (!first.set_load_bytes(data, static_cast<uint32_t>(size))) return 0;
    if (!first.load_saved()) return 0;
    fuzz::consume(walk(first));
    // The buffer is allocated once at the largest file size, and only its first n bytes belong to
    // the current save.
    static std::vector<uint8_t> saved(kJournalFileCapacity);
    const uint32_t n = first.write_saved(saved.data(), static_cast<uint32_t>(saved.size()));
    fuzz::expect(n > 0, "a loaded journal does not save");
    EventJournal& second = journal(1);
    fuzz::expect(second.set_load_bytes(saved.data(), n) && second.load_saved(), "a saved journal does not load");
    fuzz::expect(same(first, second), "a saved journal loads to other values");
    return 0;
}

namespace {

// A saved file built field by field: install identifier, counters, runs and events.
std::vector<uint8_t> saved_file(const std::string& install, int runs, int events) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Pads with zeros up to `width`, and would cut a longer string.
    auto text = [&](const std::string& s, size_t width) {
        std::string padded = s;
        padded.resize(width, '\0');
        out.insert(out.end(), padded.begin(), padded.end());
    };
    // The magic is at offset 0, the version at 4, the identifier's length at 8 and its text at 12.
    // The damaged seeds patch bytes by these offsets, so a change of layout here must be carried
    // over to them.
    u32(kJournalMagic);
    u32(kJournalVersion);
    u32(static_cast<uint32_t>(install.size()));
    text(install, install.size());
    u32(7);  // run counter
    u32(3);
    u32(42);
    u32(1234567890), u32(0);  // last time
    u32(static_cast<uint32_t>(runs));
    for (int r = 0; r < runs; ++r) {
        text("run-" + std::to_string(r), 64);
        u32(static_cast<uint32_t>(r + 1));
        // The first run starts at event 0 and later ones at the end of the list: with 2 runs and 3
        // events, the second starts at 3 and owns none.
        u32(static_cast<uint32_t>(r == 0 ? 0 : events));
    }
    u32(static_cast<uint32_t>(events));
    for (int e = 0; e < events; ++e) {
        // The 64-bit time is written as its low half and a zero high half. With the value and the
        // 52-byte key, an event takes 64 bytes.
        u32(static_cast<uint32_t>(1000 + e)), u32(0);
        const float v = static_cast<float>(e) * 1.5f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
        text("match:ev" + std::to_string(e), 52);
    }
    return out;
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    const std::vector<uint8_t> built = saved_file("install-0123456789abcdef", 2, 3);
    seeds.push_back({"built.journal", built});
    seeds.push_back({"no_runs.journal", saved_file("x", 0, 0)});
    // The journal's own writer, after it took the built file over.
    EventJournal j;
    j.wall_clock = fixed_clock;
    std::vector<uint8_t> bytes(kJournalFileCapacity);
    if (j.set_load_bytes(built.data(), static_cast<uint32_t>(built.size())) && j.load_saved()) {
        const uint32_t n = j.write_saved(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (n > 0) seeds.push_back({"rewritten.journal", std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)});
    }
    // The event count still says 3, but the last key is 7 bytes short.
    seeds.push_back({"cut.journal", std::vector<uint8_t>(built.begin(), built.end() - 7)});
    std::vector<uint8_t> long_id = built;
    // The length's low byte goes from 24 to 255, so a reader that believed it would look for the
    // counters at offset 267, amid the events.
    long_id[8] = 0xFF;  // identifier length
    seeds.push_back({"long_id.journal", long_id});
    std::vector<uint8_t> version = built;
    version[4] = 5;
    seeds.push_back({"version5.journal", version});
    std::vector<uint8_t> run_past = built;
    // The file is 400 bytes, so this is 400 - 192 - 4 - 4 = 200: back over three events, the event
    // count and the field itself. The start becomes 9 with only 3 events present.
    run_past[built.size() - 3 * 64 - 4 - 4] = 9;  // the second run's first event past the events
    seeds.push_back({"run_past_events.journal", run_past});
    return seeds;
}
