#include "script/binding/kernel_chunk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_log;
void log_a(void* s) { g_log += "a" + std::to_string(*static_cast<int*>(s)); }
void log_b(void* s) { g_log += "b" + std::to_string(*static_cast<int*>(s)); }

TEST(KernelChunkScope, QueuedWorkRunsOnceInOrderWhenTheScopeCloses) {
    int one = 1, two = 2;
    g_log.clear();
    EXPECT_FALSE(defer_to_chunk_end(log_a, &one));  // no scope: the caller works at once
    {
        KernelChunkScope scope;
        EXPECT_TRUE(defer_to_chunk_end(log_b, &two));
        EXPECT_TRUE(defer_to_chunk_end(log_a, &one));
        EXPECT_TRUE(defer_to_chunk_end(log_b, &two));  // the same pair: queued once
        EXPECT_TRUE(defer_to_chunk_end(log_a, &two));  // another state: queued
        EXPECT_FALSE(defer_to_chunk_end(nullptr, &one));
        EXPECT_EQ(g_log, "");
    }
    EXPECT_EQ(g_log, "b2a1a2");
    EXPECT_FALSE(defer_to_chunk_end(log_a, &one));  // closed
}

TEST(KernelChunkScope, AnInnerScopeRunsItsOwnAndAFullListRefuses) {
    int states[KernelChunkScope::kMaxQueued + 1];
    g_log.clear();
    {
        int zero = 0, nine = 9;  // outlive the scopes, which run their work as they close
        KernelChunkScope outer;
        EXPECT_TRUE(defer_to_chunk_end(log_a, &zero));
        {
            KernelChunkScope inner;
            EXPECT_TRUE(defer_to_chunk_end(log_b, &nine));
            EXPECT_TRUE(defer_to_chunk_end(log_a, &zero));  // the inner list is its own
        }
        EXPECT_EQ(g_log, "b9a0");
        g_log.clear();
        for (int i = 1; i < KernelChunkScope::kMaxQueued; ++i) {
            states[i] = i;
            EXPECT_TRUE(defer_to_chunk_end(log_b, &states[i])) << i;
        }
        states[0] = 100;
        EXPECT_FALSE(defer_to_chunk_end(log_b, &states[0]));  // full: the caller works at once
        EXPECT_TRUE(defer_to_chunk_end(log_a, &zero));        // already queued
    }
    EXPECT_EQ(g_log, "a0b1b2b3b4b5b6b7");
}

}  // namespace
