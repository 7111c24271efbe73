// Erasing from the heap-backed int map (backward shift across the wrap), the name hash set, the
// name map's int values and erase, and the four-wide matrix inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "anim/common/name_hash_set.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/vector_math.h"

namespace {

// Drives the hash containers through inserts, erases and growth, checking where entries end up as
// well as whether they are found. A lookup that misses returns the capacity, so `find(k) <
// capacity()` is the test for presence. The int map hands out raw slots, and the insert helper
// fills them with the key and key * 3; a later read of the value then shows whether it moved along
// with its key. The matrix inverse is checked separately, against a known result and by
// multiplying back.
struct Entry {
    int32_t key;
    int32_t value;
};

// Keys whose home slot (of `cap`) is `home`, the first `n` found upwards from `from`.
std::vector<int32_t> keys_with_home(uint32_t home, uint32_t cap, int n, int32_t from = 1) {
    std::vector<int32_t> out;
    // Keys are searched for, not hard-coded, so the tests hold for whatever int_hash_start
    // returns. The given cap has to equal the map's real capacity.
    for (int32_t k = from; static_cast<int>(out.size()) < n; ++k)
        if (int_hash_start(k) % cap == home) out.push_back(k);
    return out;
}

// For keys not yet in the map. A failed ASSERT returns from this helper only, so the calling test
// would carry on after a duplicate.
void insert(HeapIntHashMap& m, int32_t key) {
    // Starts as true so that the assertion also fails if the flag is left unwritten.
    bool existed = true;
    const int32_t s = m.find_or_insert(&key, &existed);
    ASSERT_FALSE(existed);
    reinterpret_cast<Entry*>(m.slot(s))->key = key;
    reinterpret_cast<Entry*>(m.slot(s))->value = key * 3;
}

TEST(HeapIntHashMapErase, ClusterWrappingPastTheLastSlot) {
    HeapIntHashMap m;
    m.init(-1, -1, sizeof(Entry));
    // Room for 8 keys makes 10 slots, so the four inserts below cause no growth and homes computed
    // modulo 10 stay valid.
    ASSERT_TRUE(m.reserve(8));
    ASSERT_EQ(m.capacity(), 10);
    // Three keys at home 8 fill 8, 9 and wrap to 0; a key at home 0 lands in 1.
    const auto at8 = keys_with_home(8, 10, 3);
    const auto at0 = keys_with_home(0, 10, 1);
    for (int32_t k : at8) insert(m, k);
    insert(m, at0[0]);
    ASSERT_EQ(m.find(at8[2]), 0);
    ASSERT_EQ(m.find(at0[0]), 1);
    // Erasing the first of the cluster moves the wrapped entries back.
    EXPECT_TRUE(m.erase(at8[0]));
    // The hole at 8 travels along the cluster: 9 moves to 8, 0 moves back across the wrap to 9,
    // and 1 moves to 0, its home. Slot 1 ends up vacant.
    EXPECT_EQ(m.find(at8[1]), 8);
    EXPECT_EQ(m.find(at8[2]), 9);
    EXPECT_EQ(m.find(at0[0]), 0);
    EXPECT_EQ(m.key_at(1), -1);
    EXPECT_EQ(reinterpret_cast<Entry*>(m.slot(m.find(at8[2])))->value, at8[2] * 3);
    EXPECT_EQ(m.count(), 3);
    EXPECT_FALSE(m.erase(at8[0]));
    // An entry already home stays: erasing the home-0 key leaves the home-8 keys where they are.
    EXPECT_TRUE(m.erase(at0[0]));
    EXPECT_EQ(m.find(at8[2]), 9);
    // Clearing drops the entries but keeps the 10 slots, so a miss still returns 10.
    m.clear();
    EXPECT_EQ(m.find(at8[1]), m.capacity());
    EXPECT_EQ(m.capacity(), 10);
    m.release();
}

TEST(HeapIntHashMapGrowth, DoublingLimitsAndSlots) {
    HeapIntHashMap m;
    m.init(-1, -1, sizeof(Entry));
    // After inserting n keys: limits 1, 2, 4, 4, 8 ... in 2, 3, 5, 5, 10 slots.
    const int32_t want_limit[8] = {1, 2, 4, 4, 8, 8, 8, 8}, want_slots[8] = {2, 3, 5, 5, 10, 10, 10, 10};
    for (int32_t k = 0; k < 8; ++k) {
        insert(m, 100 + k);
        EXPECT_EQ(m.fields.limit, want_limit[k]) << k;
        EXPECT_EQ(m.capacity(), want_slots[k]) << k;
    }
    // A home slot depends on the capacity, so the early keys must still be found after each growth
    // has changed it.
    for (int32_t k = 0; k < 8; ++k) EXPECT_LT(m.find(100 + k), m.capacity());
    m.release();
}

TEST(HeapIntHashMapErase, RandomInsertsAndErasesAgreeWithASet) {
    HeapIntHashMap m;
    m.init(-1, -1, sizeof(Entry));
    std::set<int32_t> model;
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(17);
    for (int step = 0; step < 20000; ++step) {
        // With just 300 possible keys, erases hit both present and absent ones, and clusters keep
        // forming and breaking up.
        const int32_t k = static_cast<int32_t>(rng() % 300);
        if (rng() % 3 == 0) {
            EXPECT_EQ(m.erase(k), model.erase(k) == 1);
        } else if (!model.count(k)) {
            insert(m, k);
            model.insert(k);
        }
        // The full comparison costs 300 lookups, so it runs once in 97 steps.
        if (step % 97 == 0)
            for (int32_t q = 0; q < 300; ++q) {
                const int32_t s = m.find(q);
                ASSERT_EQ(s < m.capacity(), model.count(q) == 1) << q << " at step " << step;
                if (s < m.capacity()) {
                    ASSERT_EQ(reinterpret_cast<Entry*>(m.slot(s))->value, q * 3);
                }
            }
    }
    EXPECT_EQ(m.count(), static_cast<int32_t>(model.size()));
    m.release();
}

TEST(NameHashSet, FoldsCaseAndReportsNewNames) {
    NameHashSet s;
    s.init();
    EXPECT_TRUE(s.insert_new("Listing_42"));
    EXPECT_FALSE(s.insert_new("LISTING_42"));
    EXPECT_TRUE(s.insert_new("listing_43"));
    EXPECT_TRUE(s.contains("listing_42"));
    EXPECT_FALSE(s.contains("listing_44"));
    // FNV-1a of "a" is 0xe40c292c; bytes of 0x80 and above are sign-extended.
    EXPECT_EQ(static_cast<uint32_t>(NameHashSet::key_of("A")), 0xe40c292cu);
    // As a signed char 0xE9 is -23, which widens to 0xFFFFFFE9 and flips the upper 24 bits of the
    // hash too. Hashing unsigned bytes would give such names different keys.
    EXPECT_EQ(static_cast<uint32_t>(NameHashSet::key_of("\xE9")),
              (0x811c9dc5u ^ 0xFFFFFFE9u) * 16777619u);
    s.release();
}

TEST(NameHashMapOps, IntValuesAndErase) {
    NameHashMap m;
    m.init(16, -1);
    // A missing name is inserted with the value 0, and the returned pointer is used to write the
    // new value.
    int32_t* a = m.int_value_for(NameArg("alpha"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, 0);
    *a = 5;
    for (const char* n : {"beta", "gamma", "delta", "epsilon", "zeta"}) *m.int_value_for(NameArg(n)) = 1;
    EXPECT_EQ(*m.int_value_for(NameArg("alpha")), 5);
    EXPECT_EQ(m.count, 6);
    EXPECT_TRUE(m.erase(NameArg("beta")));
    EXPECT_FALSE(m.erase(NameArg("beta")));
    EXPECT_EQ(m.count, 5);
    // Removing one name must not cut off the others, wherever their probes passed the erased slot.
    for (const char* n : {"alpha", "gamma", "delta", "epsilon", "zeta"}) EXPECT_LT(m.find(NameArg(n)), m.capacity) << n;
    EXPECT_EQ(m.find(NameArg("beta")), m.capacity);
    m.destroy();
}

TEST(Mat4Inverse, DiagonalScalesAndGeneralMatrices) {
    // Read as rows of four, this scales by 1, 2 and 4 and has (1, 2, 3) in its last row. The
    // inverse has the reciprocal scales, and its last row is the negated one times these: -1, -2 *
    // 0.5 = -1 and -3 * 0.25 = -0.75.
    const float m[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    float r[16];
    mat4_inverse(r, m);
    const float want[16] = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, -1, -1, -0.75f, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], want[i], 1e-6f) << i;
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int t = 0; t < 200; ++t) {
        float a[16], inv[16], p[16];
        for (float& x : a) x = u(rng);
        mat4_inverse(inv, a);
        mat4_product(p, inv, a);
        double cond = 0;
        for (float x : inv) cond = std::fmax(cond, std::fabs(x));
        // Rounding error grows with the size of the inverse, so the tolerance does too: a largest
        // element of 10 allows 4.1e-4. Indexes divisible by 5 are the diagonal.
        for (int i = 0; i < 16; ++i) ASSERT_NEAR(p[i], i % 5 == 0 ? 1.0 : 0.0, 1e-5 * (1 + cond * 4)) << t << " " << i;
    }
    // The second row is twice the first, so there is no inverse. r[0] was 1 after the first case,
    // so reading 0 shows that the result is written here as well.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    mat4_inverse(r, singular);
    EXPECT_EQ(r[0], 0.0f);
}

}  // namespace
