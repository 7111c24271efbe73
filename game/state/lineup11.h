#pragma once
// The line-up part of the match progress: the batting side's current line-up (a fixed list of
// eleven 8-byte entries), the innings counters that a resumed match restores (wickets, the ball
// within the over, the overs so far, the scheduled intervals reached, the over limit and the
// follow-on note), three player ids, an entity index, two player sub-records and the timing words
// of the line-up.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct LineupPlayerRecord {
    int32_t id;  // -1 none
    uint8_t zero[20];
};
static_assert(sizeof(LineupPlayerRecord) == 24);

struct Lineup11 {
    static constexpr uint8_t kNoEntity = 128;

    int32_t count;
    int32_t capacity;
    int64_t word;
    int64_t players[11];
    int16_t wickets;       // wickets of the current innings
    int16_t ball_in_over;  // legal deliveries of the over in play
    int16_t total_overs;   // overs of the match so far
    int16_t intervals;     // bit k: scheduled interval k reached
    int32_t over_limit;    // of the innings in play
    int32_t follow_on;     // 1 when slots 1 and 2 were batted by the same side
    int32_t ids[3];        // -1 none
    int16_t short_value;
    uint8_t entity;  // kNoEntity
    uint8_t pad_a;
    uint8_t zero_a[32];
    LineupPlayerRecord records[2];
    int64_t timing_a;  // 1
    int64_t timing_b;
    int32_t int_a;
    int32_t int_b;  // -1
    uint8_t zero_b[24];
    int32_t int_c;
    int32_t int_d;  // -1
    int32_t int_e;  // 1
    uint8_t pad_b[4];
    int64_t timing_c;  // 1
    int32_t int_f;     // -1
    uint8_t zero_c[16];
    uint8_t pad_c[4];
    int64_t timing_d;  // 0x8000
    int64_t timing_e;
    uint8_t byte_end;
    uint8_t zero_d[15];
    // The lineup set-up of the match progress: the innings per side and the K value of the rules.
    int32_t innings_per_side;
    int32_t k_value;

    Lineup11* init() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        capacity = 11;
        ids[0] = ids[1] = ids[2] = -1;
        entity = kNoEntity;
        records[0].id = records[1].id = -1;
        timing_a = 1;
        int_b = -1;
        int_d = -1;
        int_e = 1;
        timing_c = 1;
        int_f = -1;
        timing_d = 0x8000;
        return this;
    }
    // Releasing a line-up empties its list only.
    void release() { count = 0; }
};
static_assert(offsetof(Lineup11, players) == 16 && offsetof(Lineup11, wickets) == 104 &&
              offsetof(Lineup11, ids) == 120 && offsetof(Lineup11, entity) == 134 &&
              offsetof(Lineup11, records) == 168 && offsetof(Lineup11, timing_a) == 216);
