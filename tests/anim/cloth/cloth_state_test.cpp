// Cloth state records and the frame channels that carry them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "anim/cloth/cloth_state_channels.h"
#include "anim/cloth/cloth_system.h"
#include "records/record_database.h"
#include "render/pose.h"
#include "script/binding/vector_math.h"

namespace {

// Checks cloth state from the packed word up to whole frames. A cloth writes a particle count and
// then three 16-bit words per particle; the recorder puts an entity mask and component counts
// before such records, and the player walks two frames together, blending the records they share.
// Many checks compare reader positions, because a reader that stops short or runs over would
// misread what follows it.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(ClothState, Pack48Words) {
    struct Case {
        float v;
        float range;
        uint16_t word;
    };
    // Bit 15 is set for values of zero and above, and the low 15 bits hold |v| / R x 32767, cut
    // off rather than rounded. A range of zero or less clears the whole word, bit 15 included,
    // unlike a zero packed under a valid range.
    const Case cases[] = {
        {0.0f, 128.0f, 0x8000},            // zero: magnitude 0, bit 15 set
        {300.0f, 128.0f, 0xFFFF},          // past +R: full magnitude
        {-300.0f, 128.0f, 0x7FFF},         // past -R
        {64.0f, 128.0f, 0x8000 | 16383},   // 0.5 x 32767 = 16383.5
        {-32.0f, 128.0f, 8191},            // 0.25 x 32767 = 8191.75
        {5.0f, 0.0f, 0},                   // R = 0: zeros
        {-5.0f, -1.0f, 0},                 // R < 0: zeros
    };
    for (const Case& c : cases) {
        const float v[4] = {c.v, c.v, c.v, 0};
        // Starts at 1 so that the zero cases prove the words were written.
        uint16_t w[3] = {1, 1, 1};
        vec3_pack48(w, v, c.range);
        EXPECT_EQ(w[0], c.word) << c.v << " " << c.range;
        EXPECT_EQ(w[2], c.word);
    }
    // Truncation loses up to one step of 128 / 32767, about 0.004: 64 comes back as 63.998. The
    // 0.01 tolerance in the later tests leaves room for this.
    const uint16_t back[3] = {0x8000 | 16383, 8191, 0x8000};
    float out[4] = {9, 9, 9, 9};
    vec3_unpack48_words(out, back, 128.0f);
    EXPECT_NEAR(out[0], 16383.0f * 128.0f / 32767.0f, 1e-4f);
    EXPECT_NEAR(out[1], -8191.0f * 128.0f / 32767.0f, 1e-4f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
}

// Counts the calls and then forwards them, so a test can tell a component that was skipped from
// one that was handed unchanged values.
struct CountingCloth : ClothSystem {
    int reads = 0, writes = 0;
    bool write_state(const Pose* pose, ByteBuffer& buffer) override {
        ++writes;
        return ClothSystem::write_state(pose, buffer);
    }
    void read_state(const Pose* pose, ClothStateReader& a, ClothStateReader& b, float t) override {
        ++reads;
        ClothSystem::read_state(pose, a, b, t);
    }
};

std::unique_ptr<CountingCloth> cloth_with(std::initializer_list<std::array<float, 3>> positions) {
    auto c = std::make_unique<CountingCloth>();
    for (const auto& p : positions) {
        ClothParticle* q = c->add_particle();
        q->position[0] = p[0], q->position[1] = p[1], q->position[2] = p[2];
        q->add_influence(0, 1.0f, kIdentity);
    }
    return c;
}

// Captures the data pointer and size as they are now, so make the reader after the last write to
// the buffer and keep the buffer alive while reading.
ClothStateReader reader(const ByteBuffer& b) { return ClothStateReader{b.data, 0, static_cast<int32_t>(b.size), false}; }

// Releases in the destructor, so a failed ASSERT that leaves the test early still frees the bytes.
struct Buffer {
    ByteBuffer b;
    Buffer() { b.init(); }
    ~Buffer() { b.release(); }
};

TEST(ClothState, RecordLayoutAndSettleHeldPositions) {
    auto cloth = cloth_with({{0, 0, 0}, {64, -32, 0}, {-300, 300, 1}});
    Buffer buf;
    buf.b.resize(3);  // records append after what is there
    ASSERT_TRUE(cloth->write_state(nullptr, buf.b));
    // Two bytes of count and three particles of three 2-byte words: 2 + 3 x 6 = 20 after the 3
    // bytes already there.
    ASSERT_EQ(buf.b.size, 3u + 2 + 18);
    // Words are stored low byte first: 64 packs to 0xBFFF and appears as FF BF. The last word is
    // finished below.
    const uint8_t expected[] = {3,    0,    0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0xFF, 0xBF, 0xFF,
                                0x1F, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x00};
    // particle 2, z = 1: 1/128 x 32767 = 255.99 -> 255 = 0x00FF, plus bit 15
    uint8_t want[20];
    std::memcpy(want, expected, sizeof(want));
    want[18] = 0xFF, want[19] = 0x80;
    EXPECT_EQ(std::memcmp(buf.b.data + 3, want, 20), 0);

    // a pending settle stores the skinned positions: the bind position carried by the root
    static const char* const kNames[] = {"root"};
    static const int16_t kParents[] = {-1};
    Pose* pose = Pose::create(NameArg("c"), 1, kNames, kParents, nullptr, false);
    float m[16];
    std::memcpy(m, kIdentity, 64);
    // Moves the root 10 along x, so the bind position (1, 2, 0) skins to (11, 2, 0). The held
    // position of 50 must not reach the record.
    m[12] = 10.0f;
    pose->set_local_transform(0, m);
    pose->update_world_transforms();
    auto held = cloth_with({{50, 50, 50}});
    held->particles[0].bind_position[0] = 1, held->particles[0].bind_position[1] = 2;
    held->particles[0].bind_position[3] = 1;
    held->request_settle();
    Buffer hb;
    ASSERT_TRUE(held->write_state(pose, hb.b));
    auto plain = cloth_with({{0, 0, 0}});
    ClothStateReader r = reader(hb.b);
    // One reader serves as both ends with t = 0, which reads a single record without blending.
    plain->read_state(nullptr, r, r, 0.0f);
    EXPECT_NEAR(plain->particles[0].position[0], 11.0f, 0.01f);
    EXPECT_NEAR(plain->particles[0].position[1], 2.0f, 0.01f);
    Pose::free(pose);
}

TEST(ClothState, ReadSkipsExtraRecordsAndInterpolates) {
    auto five = cloth_with({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    auto two = cloth_with({{-8, 8, 0}, {-4, 4, 0}});
    Buffer a, b;
    five->write_state(nullptr, a.b);
    two->write_state(nullptr, b.b);
    // With 33 bytes in the buffer, stopping at 32 shows that the count decides where the record
    // ends, not the end of the data.
    a.b.resize(a.b.size + 1);  // a trailing byte: where the next record would start
    auto three = cloth_with({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

    ClothStateReader ra = reader(a.b);
    three->read_state(nullptr, ra, ra, 0.0f);
    // 2 + 5 x 6 = 32: the two particles that do not fit are still stepped over, and passing the
    // same reader twice consumes the record once.
    EXPECT_EQ(ra.position, 32);  // past all 5 records
    EXPECT_FALSE(ra.failed);
    EXPECT_NEAR(three->particles[2].position[0], 3.0f, 0.01f);

    // Halfway, particle 0 has x = (1 - 8) / 2 = -3.5 and particle 1 has y = (0 + 4) / 2 = 2.
    // Particle 2 keeps its 7 even at t = 0, because only particles present in both records are
    // set.
    const struct {
        float t;
        float x0, y1;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {1.0f, -8.0f, 4.0f}, {0.5f, -3.5f, 2.0f}};
    for (const auto& c : cases) {
        auto dst = cloth_with({{0, 0, 0}, {0, 0, 0}, {7, 7, 7}});
        ClothStateReader x = reader(a.b), y = reader(b.b);
        dst->read_state(nullptr, x, y, c.t);
        EXPECT_NEAR(dst->particles[0].position[0], c.x0, 0.01f) << c.t;
        EXPECT_NEAR(dst->particles[1].position[1], c.y1, 0.01f) << c.t;
        EXPECT_EQ(dst->particles[2].position[0], 7.0f);  // beyond the shorter record
        EXPECT_EQ(x.position, 32);
        // Each reader passes its own whole record, here 2 + 2 x 6 = 14, however many particles
        // were used.
        EXPECT_EQ(y.position, 14);
    }
}

TEST(ClothState, TruncatedRecordStopsAtItsEnd) {
    auto src = cloth_with({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    Buffer a;
    src->write_state(nullptr, a.b);
    auto dst = cloth_with({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    ClothStateReader r{a.b.data, 0, 10, false};  // the count and one and a third vectors
    dst->read_state(nullptr, r, r, 0.0f);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.position, 10);
    EXPECT_NEAR(dst->particles[0].position[0], 1.0f, 0.01f);
    // The x word of this particle lies inside the 10 bytes, yet nothing of it is applied: a vector
    // is taken whole or not at all.
    EXPECT_EQ(dst->particles[1].position[0], 9.0f);
}

// Entities 1 (active host, two components), 3 (element without host), 5 (inactive host) and 9
// (no element) in a component table of {pose, host} elements.
struct Channels : ::testing::Test {
    ComponentTable* table = nullptr;
    ClothHost active, inactive;
    // The fixture owns the cloths and the hosts are given raw pointers. The third active cloth,
    // c2, joins no host here; one test adds it after recording.
    std::unique_ptr<CountingCloth> c0, c1, c2, off;
    EntityList list = EntityList::make();

    void SetUp() override {
        table = ComponentTable::create(8, 16, 16);
        ASSERT_NE(table, nullptr);
        c0 = cloth_with({{1, 0, 0}, {2, 0, 0}});
        c1 = cloth_with({{3, 0, 0}});
        c2 = cloth_with({{5, 0, 0}});
        off = cloth_with({{6, 0, 0}});
        active.add_component(c0.get());
        active.add_component(c1.get());
        inactive.add_component(off.get());
        inactive.active = 0;
        *static_cast<ClothEntityElement*>(table->insert(1)) = {nullptr, &active};
        *static_cast<ClothEntityElement*>(table->insert(3)) = {nullptr, nullptr};
        *static_cast<ClothEntityElement*>(table->insert(5)) = {nullptr, &inactive};
        for (EntityIndex e : {9, 5, 3, 1}) list.push(e);
    }
    void TearDown() override { ComponentTable::destroy(table); }

    // Appends one complete frame through a fresh recorder, so calling it twice on the same buffer
    // lays two frames end to end. The list is held only between begin and end.
    void record(ByteBuffer& out) {
        ClothStateRecorder rec(nullptr, nullptr);
        rec.component_table = table;
        rec.begin(&list);
        ASSERT_TRUE(rec.write(out));
        rec.end();
        EXPECT_EQ(rec.entities, nullptr);
    }
};

TEST_F(Channels, RecorderWritesMaskCountsAndRecords) {
    Buffer buf;
    record(buf.b);
    // 16 mask bytes, a 2-byte component count, then records of two particles and one: 16 + 2 + 14
    // + 8 = 40.
    ASSERT_EQ(buf.b.size, 16u + 2 + (2 + 12) + (2 + 6));
    uint8_t mask[16] = {};
    // Entity e is bit e % 8 of byte e / 8, so entity 1 gives 0x02 in byte 0.
    mask[0] = 0x02;  // entity 1 only
    EXPECT_EQ(std::memcmp(buf.b.data, mask, 16), 0);
    EXPECT_EQ(buf.b.data[16], 2);
    EXPECT_EQ(buf.b.data[17], 0);
    EXPECT_EQ(buf.b.data[18], 2);  // first component: two particles
    EXPECT_EQ(off->writes, 0);

    ClothStateRecorder bare(nullptr, nullptr);
    Buffer empty;
    ASSERT_TRUE(bare.write(empty.b));  // no list, no table: an empty mask
    ASSERT_EQ(empty.b.size, 16u);
    EXPECT_EQ(std::memcmp(empty.b.data, std::vector<uint8_t>(16, 0).data(), 16), 0);
}

TEST_F(Channels, ThreeComponentsReadTwoRecordsAndReadersStayInStep) {
    Buffer frame;
    record(frame.b);
    const uint32_t one = frame.b.size;
    record(frame.b);  // a second frame right after the first
    // Added after both frames were recorded, so the host now has three components against two
    // records.
    active.add_component(c2.get());
    c0->particles[0].position[0] = 40.0f;
    ClothStatePlayer player(nullptr, nullptr);
    player.component_table = table;
    player.begin(&list);
    // Freezing follows the entity list and not the host's active flag: the inactive host's cloth
    // is frozen too, though no frame holds a record for it.
    EXPECT_TRUE(c0->frozen && c2->frozen && off->frozen);
    ClothStateReader a = reader(frame.b), b = reader(frame.b);
    // Reader b starts at the second frame, at byte 40, while a starts at the first.
    b.position = static_cast<int32_t>(one);
    player.read(a, 0, b, 0, 0.5f);
    EXPECT_EQ(c0->reads, 1);
    EXPECT_EQ(c1->reads, 1);
    // The component beyond the recorded count is not read at all; reading it would take bytes that
    // belong to the next frame.
    EXPECT_EQ(c2->reads, 0);
    EXPECT_EQ(a.position, static_cast<int32_t>(one));
    EXPECT_EQ(b.position, static_cast<int32_t>(frame.b.size));
    EXPECT_NEAR(c0->particles[0].position[0], 1.0f, 0.01f);
    player.end();
    EXPECT_FALSE(c0->frozen || c2->frozen || off->frozen);
    EXPECT_EQ(player.entities, nullptr);
}

TEST_F(Channels, EntityInOneMaskReadsOnlyThatFrame) {
    Buffer with, without;
    record(with.b);
    // Switched off for one recording only; the host is active again before the player reads.
    active.active = 0;
    record(without.b);  // entity 1 left out: an empty mask
    active.active = 1;
    ClothStatePlayer player(nullptr, nullptr);
    player.component_table = table;
    c0->particles[1].position[0] = 50.0f;
    ClothStateReader a = reader(without.b), b = reader(with.b);
    // Runs without begin, so no entity list is needed for reading. Blending the current 50 with
    // B's 2 at t = 0.25 would give 38; the expected 2 shows that t is not applied when only one
    // frame has the entity.
    player.read(a, 0, b, 0, 0.25f);
    EXPECT_NEAR(c0->particles[1].position[0], 2.0f, 0.01f);  // B's record as it stands
    // The frame without the entity is just its 16 mask bytes, and its reader must stop right after
    // them.
    EXPECT_EQ(a.position, 16);
    EXPECT_EQ(b.position, static_cast<int32_t>(with.b.size));
    EXPECT_FALSE(a.failed || b.failed);
}

}  // namespace
