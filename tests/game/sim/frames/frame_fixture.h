/*
 * Builds component tables and raw blocks that a frame writer and a frame reader share, so that
 * tests can turn a world into bytes and apply bytes to a world. The constructor wires the slots,
 * add fills an entity in the tables, write returns a frame, and read applies a pair of frames.
 * Both sides point at the same storage, so a read changes what the next write produces. Call add
 * for an entity before listing it. The accessors take the writer's one-based slot numbers, while
 * the arrays count from zero.
 */
#pragma once
// A small world for the frame writer and reader: a table for every table slot and a block for
// every block slot, elements for entities 0 to 7 filled from a seed per entity.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/pose_link.h"
#include "game/sim/frames/world_frame.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/path_slot.h"
#include "records/record_database.h"
#include "script/hosting/pose_targets.h"

namespace frame_test {

struct FrameWorld {
    // Element size per writer slot; 0 for the block slots.
    static constexpr int32_t kTableSizes[kFrameSlotCount] = {32,   8,    8,    32,   16, 32, 16, 144,  8,   1640, 4,
                                                             224,  8,    4064, 32,   0,  112, 38080, 3296, 5872, 2976,
                                                             3184, 112,  560,  624,  0,  0,  0,   0,    0,   8,    0, 112};
    ComponentTable* tables[kFrameSlotCount] = {};
    std::vector<uint8_t> block4 = std::vector<uint8_t>(4), block32 = std::vector<uint8_t>(32),
                         block1616 = std::vector<uint8_t>(1616), block136 = std::vector<uint8_t>(136),
                         block80 = std::vector<uint8_t>(80), shorts = std::vector<uint8_t>(8 + 2 * 5);
    std::vector<uint8_t> track_bytes;
    // The pose links filled by add lead from the element to posed_ref[e] and on to posed[e]. They
    // hold addresses inside this object, so a world must not be copied or moved once it has
    // entities.
    PosedTargetVectors posed[kMaxEntities];
    PosedTargetVectors* posed_ref[kMaxEntities];
    WorldFrameWriter writer{nullptr, nullptr};
    WorldFrameReader reader{nullptr, nullptr};

    explicit FrameWorld(int32_t track_capacity = 16, int32_t table_capacity = 8)
        : track_bytes(static_cast<size_t>(PathTrack::size_for(track_capacity))) {
        PathTrack::construct(track_bytes.data(), track_capacity);
        // Alignment 4 and five values, which agrees with the buffer: 8 header bytes plus 2 * 5
        // gives 18.
        const int32_t header[2] = {4, 5};
        std::memcpy(shorts.data(), header, 8);
        for (int32_t k = 0; k < kFrameSlotCount; ++k) {
            if (kTableSizes[k] == 0) continue;
            tables[k] = ComponentTable::create(16, kTableSizes[k], table_capacity);
        }
        for (int32_t k = 0; k < kFrameSlotCount; ++k) writer.slots[k] = tables[k];
        writer.slots[15] = block4.data();
        writer.slots[28] = track_bytes.data();
        writer.slots[26] = block32.data();
        writer.slots[27] = shorts.data();
        writer.slots[25] = block1616.data();
        writer.slots[29] = block136.data();
        writer.slots[31] = block80.data();
        // The reader's numbering swaps the move choices and the 32-byte records; no pose links.
        std::memcpy(reader.slots, writer.slots, sizeof reader.slots);
        // Both tables move down one index, the move choices from 13 to 12 and the 32-byte records
        // from 14 to 13. This has to follow the memcpy, which put the pose links at 12.
        reader.slots[12] = tables[13];
        reader.slots[13] = tables[14];
    }
    ~FrameWorld() {
        // These components need their own release while the table memory still exists, so this
        // loop comes before the tables are destroyed. The null tests skip entities that were never
        // added.
        for (int32_t e = 0; e < kMaxEntities; ++e) {
            if (auto* c = option(e)) Component5872::release(c);
            if (auto* c = record2976(e)) Component2896::release(reinterpret_cast<Component2896*>(c + 48));
        }
        for (ComponentTable* t : tables) ComponentTable::destroy(t);
    }
    // The table pointer is not tested, so the block slots, such as 16 at index 15, must not be
    // passed here.
    uint8_t* element(int32_t writer_slot, int32_t e) { return static_cast<uint8_t*>(tables[writer_slot - 1]->element(e)); }
    Component5872* option(int32_t e) { return reinterpret_cast<Component5872*>(element(20, e)); }
    uint8_t* record2976(int32_t e) { return element(21, e); }
    PoseTargets* pose(int32_t e) { return reinterpret_cast<PoseTargets*>(element(12, e)); }

    // Elements for the entities; equal seeds give equal values.
    void add(int32_t e, uint32_t seed) {
        // Fills whole elements with a byte pattern that wraps at 256: seed 5 starts 155, 162, 169,
        // and byte 15 is 155 + 105 = 260, stored as 4. The result of insert is written to
        // unchecked, so the tables need room for e.
        for (int32_t k = 0; k < kFrameSlotCount; ++k) {
            if (!tables[k]) continue;
            auto* p = static_cast<uint8_t*>(tables[k]->insert(static_cast<uint32_t>(e)));
            for (int32_t i = 0; i < kTableSizes[k]; ++i) p[i] = static_cast<uint8_t>(seed * 31u + static_cast<uint32_t>(i) * 7u);
        }
        for (int32_t slot : {4, 6}) element(slot, e)[31] = 0;  // texts end in the value
        // The init and construct calls must come after the pattern, which would otherwise
        // overwrite the state they set up.
        Component5872::init(option(e));
        option(e)->key = seed;
        option(e)->motion.time = 1000 + seed;
        option(e)->motion.direction[0] = 1.0f;
        auto* c = reinterpret_cast<Component2896*>(record2976(e) + 48);
        Component2896::init(c);
        c->score = static_cast<int32_t>(seed);
        MoveChoice::init(reinterpret_cast<MoveChoice*>(element(14, e)));
        reinterpret_cast<MoveChoice*>(element(14, e))->owner_key = seed;
        Component3184::construct(reinterpret_cast<Component3184*>(element(22, e)));
        for (int32_t slot : {8, 17, 33})
            if (uint8_t* p = element(slot, e)) std::memset(p + 64, 0, 48);  // optional flags clear
        // Slot 8 has 144-byte elements, so bytes 112 to 143 are left after the loop above has
        // cleared 64 to 111.
        if (uint8_t* p = element(8, e)) std::memset(p + 112, 0, 32);
        PoseTargets* t = pose(e);
        if (!t) return;
        *t = PoseTargets{};
        t->targets[0].state = 1, t->targets[0].active = 1;
        t->targets[0].position[0] = static_cast<float>(seed);
        posed[e] = PosedTargetVectors{};
        // Gives the four vectors distinct values: seed 5 yields 50, 51, 52 and 53.
        for (int32_t v = 0; v < 4; ++v) posed[e].vectors[v][0] = static_cast<float>(10 * seed + v);
        posed_ref[e] = &posed[e];
        reinterpret_cast<PoseLinkElement*>(element(13, e))->object = &posed_ref[e];
    }

    // Returns an empty vector when the writer refuses, which is how the tests recognise failure.
    // The bytes are copied out before the buffer is released.
    std::vector<uint8_t> write(const EntityList& list) {
        ByteBuffer b;
        b.init();
        const EntityList* cell = &list;
        std::vector<uint8_t> bytes;
        if (writer.write_frame(&b, nullptr, &cell)) bytes.assign(b.data, b.data + b.size);
        b.release();
        return bytes;
    }
    // Takes frame B before frame A. Blended values go from B at t = 0 to A at t = 1, so 10 in B
    // and 0 in A give 5 at 0.5. New cursors start at 0 on each call, so one vector can serve as
    // both frames.
    bool read(const std::vector<uint8_t>& b, const std::vector<uint8_t>& a, float t, const EntityList& list) {
        WorldFrameCursor cb{b.data(), 0, static_cast<int32_t>(b.size())};
        WorldFrameCursor ca{a.data(), 0, static_cast<int32_t>(a.size())};
        const EntityList* cell = &list;
        return reader.read_frames(&cb, nullptr, &ca, t, &cell);
    }
};

inline EntityList list_of(std::initializer_list<int32_t> entities) {
    EntityList l = EntityList::make();
    for (int32_t e : entities) l.push(static_cast<EntityIndex>(e));
    return l;
}

}  // namespace frame_test
