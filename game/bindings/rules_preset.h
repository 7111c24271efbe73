#pragma once
// A preset of match rules: the rules with their defaults, texts, a marker word, packed default
// bytes, a date, and the preset's id and short name.
#include <cstdint>
#include <cstring>

#include "game/records/match_record.h"
#include "game/records/match_rules.h"

struct RulesPreset {
    MatchRules rules;
    char text_a[33];
    char text_b[33];
    uint8_t pad_a[2];
    int32_t marker;  // -1
    uint8_t default_bytes[4];
    PackedDate date;  // {2077, 1, 1, 12, 0}
    uint8_t pad_b[2];
    int32_t id;
    char name[33];  // 32 characters and a terminator

    RulesPreset() {
        std::memset(text_a, 0, sizeof text_a);
        std::memset(text_b, 0, sizeof text_b);
        pad_a[0] = pad_a[1] = 0;
        marker = -1;
        default_bytes[0] = 1;
        default_bytes[1] = 1;
        default_bytes[2] = 0;
        default_bytes[3] = 0;
        date.init();
        pad_b[0] = pad_b[1] = 0;
        id = 0;
        std::memset(name, 0, sizeof name);
    }
    RulesPreset& assign(const RulesPreset& src) {
        if (&src == this) return *this;
        rules.assign(src.rules);
        std::memcpy(text_a, src.text_a, sizeof text_a);
        std::memcpy(text_b, src.text_b, sizeof text_b);
        marker = src.marker;
        std::memcpy(default_bytes, src.default_bytes, sizeof default_bytes);
        date = src.date;
        id = src.id;
        std::memcpy(name, src.name, sizeof name);
        return *this;
    }
};
