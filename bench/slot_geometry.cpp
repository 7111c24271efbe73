// Slot instance geometry: 20 slots of 4,369 records each built from the instance file and
// gathered, against a plain loop doing the same rotations, Euler conversions and copies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene/objects/interactive_object.h"
#include "scene/script/interactive_assets.h"

namespace {

// Times the building of 20 slots from one in-memory instance file, once through InteractiveObject
// and once by hand. make_file and slot_transform feed both benchmarks the same records and
// placements, so their item rates can be compared. The hand-written side first fills one block per
// slot, then packs the blocks into a single buffer behind a total count.
constexpr int kRecords = 4369;
const char* const kKey = "stand_main_p1_v1_-1_100";

// Writes a 40-byte header in host byte order: a 1, the key length without its terminator, the
// key's 23 characters and a zero byte, a 0 and the record count. The 60-byte records follow.
std::vector<uint8_t> make_file() {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + 4);
    };
    put(1);
    put(static_cast<uint32_t>(std::strlen(kKey)));
    b.insert(b.end(), kKey, kKey + std::strlen(kKey));
    b.push_back(0);
    put(0);
    put(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // Position, then angles in degrees of which only the middle one is non-zero, then values
        // that are copied through. Element 12 is read back as integer flags; 0.0f has no bits set,
        // so they start empty.
        float r[15] = {static_cast<float>(i % 97), 0.5f, static_cast<float>(i % 13), 0, static_cast<float>(i % 360), 0,
                       1, 2, 3, 4, 5, 6, 0, 7, 8};
        const auto* p = reinterpret_cast<const uint8_t*>(r);
        b.insert(b.end(), p, p + 60);
    }
    return b;
}

// A turn about y, stored as x, y, z, w. h is the half angle, so slot s turns by 0.3 * s radians
// and moves 10 * s along x; slot 0 changes nothing.
QuatTransform slot_transform(int s) {
    QuatTransform t = QuatTransform::identity();
    const float h = 0.15f * static_cast<float>(s);
    t.rotation[1] = std::sin(h);
    t.rotation[3] = std::cos(h);
    t.translation[0] = 10.0f * static_cast<float>(s);
    return t;
}

void BM_BuildPartGeometry(benchmark::State& state) {
    std::vector<uint8_t> file = make_file();
    InteractiveAssets assets;
    assets.set_instance_file(file.data(), static_cast<int32_t>(file.size()), false);
    assets.is_loaded();
    InteractiveObjectDesc d;
    d.kind = 2;
    for (auto _ : state) {
        for (int s = 0; s < 20; ++s) {
            d.slot_index = s;
            InteractiveObject::build_part_geometry(assets, slot_transform(s), d, s);
        }
        InteractiveObject::clear_geometry(assets);
        benchmark::DoNotOptimize(assets.geometry_buffer->data);
    }
    state.SetItemsProcessed(state.iterations() * 20 * kRecords);
}

// The baseline: the same work written out by hand.
void BM_PlainLoop(benchmark::State& state) {
    std::vector<uint8_t> file = make_file();
    // Skips the header written by make_file; the sum must follow any change to that layout.
    const uint8_t* src_base = file.data() + 4 + 4 + std::strlen(kKey) + 1 + 8;
    std::vector<uint8_t> slots(20 * (4 + static_cast<size_t>(kRecords) * 60));
    // 20 * 4369 * 60 bytes plus the 4-byte count make 5,242,804, which leaves 76 bytes of the
    // 5,242,880. One more record per slot would no longer fit.
    std::vector<uint8_t> geometry(0x500000);
    for (auto _ : state) {
        for (int s = 0; s < 20; ++s) {
            const QuatTransform t = slot_transform(s);
            const float* o = t.rotation;
            uint8_t* out = slots.data() + static_cast<size_t>(s) * (4 + kRecords * 60);
            std::memset(out, 0, 4 + static_cast<size_t>(kRecords) * 60);
            const int32_t n = kRecords;
            std::memcpy(out, &n, 4);
            out += 4;
            const uint8_t* src = src_base;
            for (int i = 0; i < kRecords; ++i, src += 60, out += 60) {
                float r[15];
                std::memcpy(r, src, 60);
                const float vx = r[0], vy = r[1], vz = r[2];
                // Rotates v by the unit quaternion o without a matrix: c = o.xyz x v, then v + 2 *
                // (w * c + o.xyz x c).
                const float cx = o[1] * vz - o[2] * vy, cy = o[2] * vx - o[0] * vz, cz = o[0] * vy - o[1] * vx;
                const float px = vx + 2 * (o[3] * cx + o[1] * cz - o[2] * cy) + t.translation[0];
                const float py = vy + 2 * (o[3] * cy + o[2] * cx - o[0] * cz) + t.translation[1];
                const float pz = vz + 2 * (o[3] * cz + o[0] * cy - o[1] * cx) + t.translation[2];
                const float h = r[4] * (3.14159265f / 180.0f) * 0.5f;
                const float wy = std::sin(h), ww = std::cos(h);
                // The product of o and (0, wy, 0, ww), so the record's own turn applies first and
                // the slot's second. Only r[4] is read, since the file's other two angles are
                // zero.
                const float qx = o[0] * ww - o[2] * wy, qy = o[3] * wy + o[1] * ww, qz = o[2] * ww + o[0] * wy,
                            qw = o[3] * ww - o[1] * wy;
                const float sv = 2 * (qz * qw + qx * qy);
                float e0, e1;
                // Rounding can push sv slightly past 1 in size, where asin would return NaN, hence
                // the clamp.
                const float e2 = std::asin(sv < -1 ? -1 : (sv > 1 ? 1 : sv));
                // Near a quarter turn of e2 the other two angles describe the same motion, so e0
                // is fixed at 0 and e1 takes it all. These inputs turn about y only, so sv is 0
                // and the other branch runs: slot 1 with a 90 degree record gives e1 = 0.3 +
                // 1.5708 = 1.8708 radians.
                if (std::fabs(sv) >= 0.99999f) {
                    e0 = 0;
                    e1 = (sv < 0 ? -1.0f : 1.0f) * std::atan2(2 * (qx * qw + qy * qz), qw * qw + qz * qz - qx * qx - qy * qy);
                } else {
                    e0 = std::atan2(2 * (qx * qw - qy * qz), qw * qw + qy * qy - qx * qx - qz * qz);
                    e1 = std::atan2(2 * (qy * qw - qx * qz), qx * qx + qw * qw - qy * qy - qz * qz);
                }
                const float head[6] = {px, py, pz, e0, e1, e2};
                std::memcpy(out, head, 24);
                std::memcpy(out + 24, src + 24, 24);
                uint32_t flags;
                std::memcpy(&flags, src + 48, 4);
                // Bit 0 is left as it was, the slot number goes into bits 1 to 7 and the constant
                // into bits 8 to 31; slot 3 ORs in 0xE5E5E506. Slot numbers must stay below 128.
                flags |= (0xE5E5E5u * 128u + static_cast<uint32_t>(s)) * 2u;
                std::memcpy(out + 48, &flags, 4);
                std::memcpy(out + 52, src + 52, 8);
            }
        }
        std::memset(geometry.data(), 0, geometry.size());
        // Leaves room for the total count. Each slot's own count is skipped by the + 4 below, so
        // the records end up contiguous.
        size_t pos = 4;
        for (int s = 0; s < 20; ++s) {
            std::memcpy(geometry.data() + pos, slots.data() + static_cast<size_t>(s) * (4 + kRecords * 60) + 4,
                        static_cast<size_t>(kRecords) * 60);
            pos += static_cast<size_t>(kRecords) * 60;
        }
        const int32_t total = 20 * kRecords;
        std::memcpy(geometry.data(), &total, 4);
        benchmark::DoNotOptimize(geometry.data());
    }
    state.SetItemsProcessed(state.iterations() * 20 * kRecords);
}

BENCHMARK(BM_BuildPartGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
