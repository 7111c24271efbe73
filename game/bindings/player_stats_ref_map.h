#pragma once
// A script-owned map from an int32 key to four references to players' innings figures, with which
// scripts group up to four players' statistics under one key. The figures stay owned by their
// innings blocks; the map keeps only references. 34 slots of 40 bytes, limit 26, never grown.
#include <cstdint>

#include "game/bindings/innings_stats.h"

struct PlayerStatsRefEntry {
    int32_t key;
    int32_t pad;
    PlayerInningsStats* refs[4];
};
static_assert(sizeof(PlayerStatsRefEntry) == 40);

struct PlayerStatsRefMap : IntAreaMap<34 * sizeof(PlayerStatsRefEntry)> {
    static constexpr int32_t kLimit = 26;

    void construct() {
        init(static_cast<int32_t>(sizeof(PlayerStatsRefEntry)));
        reserve(kLimit);
    }
    PlayerStatsRefEntry* entry(int32_t s) { return reinterpret_cast<PlayerStatsRefEntry*>(slot(s)); }
    PlayerStatsRefEntry* find_entry(int32_t key) {
        const int32_t s = capacity > 0 ? find(static_cast<uint32_t>(key)) : capacity;
        return s < capacity ? entry(s) : nullptr;
    }
    // The key's four references cleared, the key inserted when absent; false (nothing changed)
    // for the empty key or a new key when 26 are held.
    bool reset_key(int32_t key) {
        PlayerStatsRefEntry* e = find_entry(key);
        if (!e) {
            if (key == empty_key || count >= limit || capacity <= 0) return false;
            bool found = false;
            e = entry(find_or_insert(static_cast<uint32_t>(key), &found));
            e->key = key;
        }
        for (auto*& r : e->refs) r = nullptr;
        return true;
    }
    // Reference i (0-3) of a present key; nothing for an absent key.
    void set(int32_t key, int32_t i, PlayerInningsStats* stats) {
        if (PlayerStatsRefEntry* e = find_entry(key); e && i >= 0 && i < 4) e->refs[i] = stats;
    }
    PlayerInningsStats* get(int32_t key, int32_t i) {
        PlayerStatsRefEntry* e = find_entry(key);
        return e && i >= 0 && i < 4 ? e->refs[i] : nullptr;
    }
};
static_assert(sizeof(PlayerStatsRefMap) == 1384);
