// Saved recordings. Input: a recording file as a user might leave in the recordings folder. It is
// loaded, poured into a pair of tracks and captured back over the header's range; a recording
// that loads is saved and loaded again and must give the same bytes.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "script/hosting/recording.h"
#include "tests/support/memory_file_system.h"

namespace {

struct Harness {
    ServiceRegistry services;
    MemoryFileSystem fs;
    FrameTrack tracks[2] = {FrameTrack(64), FrameTrack(64)};
    TrackPair pair{{&tracks[0], &tracks[1]}};
    Harness() {
        services.set(kPrimaryFsName, &fs);
        services.set(kSecondaryFsName, &fs);
    }
};

std::vector<uint8_t> track_bytes(std::initializer_list<std::pair<int64_t, const char*>> items) {
    std::vector<uint8_t> out(8, 0);
    out[0] = static_cast<uint8_t>(items.size());
    for (const auto& [tick, payload] : items) {
        const uint32_t size = static_cast<uint32_t>(8 + std::strlen(payload));
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(tick) >> (8 * i)));
        out.insert(out.end(), payload, payload + std::strlen(payload));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    auto h = std::make_unique<Harness>();
    h->fs.files["recordings/input.rec"].assign(data, data + size);
    Recording recording(&h->services, false);
    const RecordingHeader header = recording.load("input");
    recording.apply_to_tracks(h->pair);
    for (const FrameTrack& track : h->tracks)
        for (int32_t i = track.head; i < track.tail; ++i) fuzz::consume(static_cast<uint64_t>(track.tick_at(i)));
    if (!header.read || recording.byte_size() == 88) return 0;

    // What loaded saves as it came and loads back the same.
    fuzz::expect(recording.save("again", header.id, header.start, header.end), "a loaded recording saves");
    Recording back(&h->services, false);
    const RecordingHeader again = back.load("again");
    fuzz::expect(again.read && again.id == header.id && again.start == header.start && again.end == header.end,
                 "the saved header reads back");
    for (int k = 0; k < 2; ++k) {
        fuzz::expect(back.sizes[k] == recording.sizes[k], "a saved track keeps its size");
        if (back.sizes[k] > 0)
            fuzz::expect(std::memcmp(back.buffers[k], recording.buffers[k], static_cast<size_t>(back.sizes[k])) == 0,
                         "a saved track keeps its bytes");
    }
    // Captures over the loaded tracks run on whatever order their ticks came in.
    Recording captured(&h->services, false);
    captured.capture(header.start, header.end, h->pair);
    captured.copy_from_tracks(h->pair);
    fuzz::consume(static_cast<uint64_t>(captured.byte_size()));
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // Written by the engine's own save from two tracks.
    Harness h;
    FrameTrack a(8), b(8);
    for (const auto& [tick, text] : {std::pair<int64_t, const char*>{10, "aa"}, {20, "bb"}, {30, "cc"}}) {
        std::vector<uint8_t> item(8 + std::strlen(text));
        std::memcpy(item.data(), &tick, 8);
        std::memcpy(item.data() + 8, text, std::strlen(text));
        a.append(item.data(), static_cast<int32_t>(item.size()));
        if (tick != 20) b.append(item.data(), static_cast<int32_t>(item.size()));
    }
    Recording r(&h.services, false);
    r.copy_from_tracks(TrackPair{{&a, &b}});
    if (r.save("tracks", 7, r.start, r.end)) seeds.push_back({"two_tracks.rec", h.fs.files["recordings/tracks.rec"]});

    // Laid by hand, what the writer never makes: ticks out of order, an item shorter than its
    // tick, a count larger than the items.
    std::vector<uint8_t> odd = track_bytes({{40, "late"}, {5, "early"}});
    odd[0] = 9;
    for (uint8_t byte : {4, 0, 0, 0, 1, 2, 3, 4}) odd.push_back(byte);
    std::vector<uint8_t> file;
    const auto put = [&](const void* p, size_t n) {
        file.insert(file.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const uint32_t magic = kRecordingMagic;
    const int64_t id = 3, from = 0, to = 100;
    put(&magic, 4);
    put(&id, 8);
    put(&from, 8);
    put(&to, 8);
    const uint32_t n0 = static_cast<uint32_t>(odd.size()), n1 = 0;
    put(&n0, 4);
    put(odd.data(), odd.size());
    put(&n1, 4);
    seeds.push_back({"out_of_order.rec", file});
    return seeds;
}
