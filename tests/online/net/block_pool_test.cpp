// Block pools taken from and given back to by several threads at once: no record is handed to
// two takers at a time, and the counts come out exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "online/net/block_pool.h"

namespace {

TEST(BlockPoolThreads, ConcurrentTakersNeverShareARecordAndTheCountsStayExact) {
    constexpr uint32_t kRecords = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    NamedBlockPool pool("shared", 64, kRecords);
    std::atomic<int> shared{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            void* held[8];
            for (int round = 0; round < kRounds; ++round) {
                int n = 0;
                for (; n < 8; ++n) {
                    held[n] = pool.take();
                    if (!held[n]) {
                        refused.fetch_add(1);
                        break;
                    }
                    std::memset(held[n], t + 1, 64);
                }
                for (int i = 0; i < n; ++i) {
                    const auto* bytes = static_cast<const unsigned char*>(held[i]);
                    for (int b = 8; b < 64; ++b)
                        if (bytes[b] != t + 1) {
                            shared.fetch_add(1);
                            break;
                        }
                }
                if (round % 2)
                    pool.give_back_all(held, n);
                else
                    for (int i = 0; i < n; ++i) pool.give_back(held[i]);
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(refused.load(), 0);  // 4 takers of 8 never exhaust 64
    EXPECT_EQ(pool.used(), 0);
    EXPECT_LE(pool.high_water(), kThreads * 8);
    EXPECT_GE(pool.high_water(), 8);
    // Every record is still there, once each.
    std::vector<void*> all;
    for (void* r = pool.take(); r; r = pool.take()) all.push_back(r);
    EXPECT_EQ(all.size(), kRecords);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace

namespace {

// A taker that leaves a reserve stops while that many records are free; a plain take still gets
// them, and records given back are taken again.
TEST(BlockPool, ATakeLeavingAReserveStopsShortOfIt) {
    NamedBlockPool pool("reserve", 32, 5);
    void* held[5] = {};
    for (int i = 0; i < 3; ++i) ASSERT_NE(held[i] = pool.take_leaving(2), nullptr) << i;
    EXPECT_EQ(pool.take_leaving(2), nullptr);
    EXPECT_EQ(pool.used(), 3);
    ASSERT_NE(held[3] = pool.take(), nullptr);
    ASSERT_NE(held[4] = pool.take_leaving(0), nullptr);
    EXPECT_EQ(pool.take(), nullptr);
    pool.give_back(held[0]);
    pool.give_back(held[1]);
    pool.give_back(held[2]);
    EXPECT_EQ(pool.take_leaving(2), held[2]);
    EXPECT_EQ(pool.take_leaving(2), nullptr);
}

}  // namespace
