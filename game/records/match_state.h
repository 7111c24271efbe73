#pragma once
// The match-state part of a match session: when it was created and the two sides' blocks. This
// is the least the session and the match setup rely on (construction with its creation time,
// clear and member-wise assignment); the configuration and player parts join it here.
#include <cstdint>

#include "host/os/time.h"

struct MatchStateSide {
    int32_t team_id;
    int32_t words[5];  // words[0] and words[1] are the pair the match setup copies
};
static_assert(sizeof(MatchStateSide) == 24);

struct MatchState {
    int64_t created;  // Unix seconds
    MatchStateSide sides[2];

    MatchState() {
        clear();
        created = host::file_time_to_unix_seconds(host::file_time_now());
    }
    // Resets the runtime parts (before reconstruction and at destruction).
    void clear() {
        for (MatchStateSide& s : sides) s = {};
    }
    void assign(const MatchState& src) {
        if (&src != this) *this = src;
    }
};
static_assert(sizeof(MatchState) == 56);
