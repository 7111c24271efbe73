/*
 * Builds a clip as one byte buffer, laid out as a 160-byte header, 16-byte track records, 16-byte
 * constants, the key frames and 16 spare zero bytes. The caller fills the ClipTrackDesc entries
 * and the writer's fields, then build computes the offsets, writes the records and sends each key
 * through write_key. The header stores section positions as byte offsets from the start of the
 * buffer, so the result can be moved or copied freely.
 */
#pragma once
// Writes clip records for tests: header fields at their byte offsets, track records, key frames
// in every key format (values quantised by the production packers) and constant tracks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/clips/anim_clip.h"
#include "script/binding/vector_math.h"
#include "script/modules/key_joints.h"

// For non-curve tracks format is also the key's size in bytes, and the same holds for the space a
// curve key takes in a frame. Each track must list at least one key, because build takes the key
// index modulo the list's size.
struct ClipTrackDesc {
    uint16_t type;
    uint8_t format;
    bool linear;
    float param = 1.0f;           // range of 6/4-byte vectors
    uint16_t element_size = 2;    // curves
    std::vector<std::vector<float>> keys;  // per key: 4 floats (curves: F / e values in 0..1 of 65535 units)
};

struct ClipWriter {
    float period = 0.0f;
    uint8_t rate = 10;
    uint8_t flags = 0;
    float offset = 0.0f;
    int key_count = 0;
    std::vector<ClipTrackDesc> tracks;
    std::vector<std::vector<float>> constants;  // 4 floats each

    // The type of v decides how many bytes are written, which is why callers cast to the field's
    // width. The copy works at unaligned offsets; b must already be large enough.
    template <typename T>
    static void put(std::vector<unsigned char>& b, size_t at, T v) {
        std::memcpy(b.data() + at, &v, sizeof v);
    }

    std::vector<unsigned char> build() const {
        int stride = 0;
        std::vector<int> offsets;
        for (const auto& t : tracks) {
            // Tracks are interleaved within a frame: formats 6, 4 and 2 start at bytes 0, 6 and
            // 10, and the stride is 12.
            offsets.push_back(stride);
            stride += t.format;
        }
        // The offset shifts the keys to later frames. With rate 10, offset 0.5 and 4 keys, s = 5
        // and e = 8, so the buffer holds nine frames and the first five stay zero.
        const int s = static_cast<int>(rate * offset);
        const int e = static_cast<int>(static_cast<float>(key_count - 1) + rate * offset);
        const size_t table = 160, consts = table + 16 * tracks.size();
        const size_t keys = consts + 16 * constants.size();
        std::vector<unsigned char> b(keys + static_cast<size_t>(e + 1) * stride + 16, 0);
        put(b, 0, period);
        put(b, 4, static_cast<uint16_t>(tracks.size()));
        put(b, 6, static_cast<uint16_t>(constants.size()));
        put(b, 8, static_cast<uint16_t>(key_count));
        put(b, 10, static_cast<uint16_t>(stride));
        b[12] = rate;
        b[14] = flags;
        put(b, 60, offset);
        put(b, 136, static_cast<int32_t>(keys));
        put(b, 140, static_cast<int32_t>(consts));
        put(b, 148, static_cast<int32_t>(table));
        for (size_t i = 0; i < constants.size(); ++i)
            for (int k = 0; k < 4; ++k) put(b, consts + 16 * i + 4 * k, constants[i][k]);
        for (size_t i = 0; i < tracks.size(); ++i) {
            const ClipTrackDesc& t = tracks[i];
            const size_t r = table + 16 * i;
            uint32_t base = 0;
            // The record's first word depends on the track: the element size for curves, the
            // packed base for 2-byte keys, otherwise the range.
            if (t.type == kTrackCurves) {
                put(b, r, t.element_size);
            } else if (t.format == 2) {
                float lo[3] = {1e9f, 1e9f, 1e9f};
                // The base is the lowest value on each axis over all keys, so it must be known
                // before any key is packed as a delta from it.
                for (const auto& k : t.keys)
                    for (int c = 0; c < 3; ++c) lo[c] = k[c] < lo[c] ? k[c] : lo[c];
                base = vec3_pack16_base(lo);
                put(b, r, base);
            } else {
                put(b, r, t.param);
            }
            put(b, r + 4, static_cast<uint16_t>(offsets[i]));
            put(b, r + 8, t.type);
            b[r + 10] = t.format;
            b[r + 11] = t.linear ? 0x40 : 0x00;
            // Key k of the track is stored at absolute index s + k (index e repeats key 0 when
            // the track lists one key fewer).
            for (int k = s; k <= e; ++k) {
                // With four keys listed and key_count 5, the last index is 4 % 4 = 0 and repeats
                // the first key.
                const auto& v = t.keys[static_cast<size_t>(k - s) % t.keys.size()];
                const size_t at = keys + static_cast<size_t>(k) * stride + offsets[i];
                write_key(b, at, t, v, base);
            }
        }
        return b;
    }

    static void write_key(std::vector<unsigned char>& b, size_t at, const ClipTrackDesc& t, const std::vector<float>& v,
                          uint32_t base) {
        if (t.type == kTrackCurves) {
            // Curve values are cast to 16 bits without scaling, so keys must already be in 0 to
            // 65535 units.
            for (int i = 0; i < t.format / t.element_size && 2 * i + 2 <= t.format; ++i)
                put(b, at + 2 * i, static_cast<uint16_t>(v[static_cast<size_t>(i)]));
            return;
        }
        const float f[4] = {v[0], v[1], v[2], v[3]};
        switch (t.format) {
            case 16:
                for (int k = 0; k < 4; ++k) put(b, at + 4 * k, f[k]);
                break;
            case 6:
                if (t.type == kTrackRotation) {
                    quat_pack48(f, b.data() + at);
                } else {
                    uint16_t h[3];
                    vec3_pack48(h, f, t.param);
                    std::memcpy(b.data() + at, h, 6);
                }
                break;
            case 4:
                put(b, at, t.type == kTrackRotation ? quat_pack32(f) : PackedVector::encode(f, t.param));
                break;
            case 2:
                put(b, at, vec3_pack16_delta(f, base));
                break;
            // Any other format writes nothing and leaves its bytes in the frame zero.
            default:
                break;
        }
    }
};
