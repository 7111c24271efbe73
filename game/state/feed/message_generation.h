#pragma once
// Message generation into a match's statistics: the message template set (the definition tables
// of the message feed: the templates and the seven category lists) draws a category, an item and
// a matching template per attempt, expands the template's text with the caller's placeholders
// and appends a dated message to the statistics' feed list.
#include <cstdint>

#include "game/data/defs/definition_tables.h"
#include "game/data/defs/feed_message.h"
#include "game/data/defs/fixed_area_map.h"

struct PackedDate;
struct TextArgMap;

using MessageTemplateSet = DefinitionTables;
static_assert(sizeof(MessageTemplateSet) == 192);

// The feed list of a match's statistics.
using StatsFeedList = FixedList<FeedMessage, 160>;

struct MessageRequest {
    bool script_flag;
    uint8_t group;
    uint8_t level;
    uint8_t first_level;
    uint8_t second_level;
};

namespace MessageGeneration {

// The seed of each attempt's generator: the elapsed microseconds.
using SeedFn = int32_t (*)();

// level + 1 attempts. When the list is full beforehand, its first message of a lower level goes
// (if any). Each attempt draws a category of `codes` and an item index from 0 to the category's
// count, picks a template of the request's level and group whose minimums the levels meet and
// which shares a code with `codes`, expands its text key with the placeholders and appends a
// message about (category, item) unless this call already made one about it; a full list loses
// its oldest message first. No codes: no message. Returns the messages made.
int32_t generate(const MessageTemplateSet& set, StatsFeedList& feed, const MessageRequest& request,
                 const PackedDate& date, const TextArgMap& placeholders, const DynArray<1>& codes,
                 SeedFn seed = nullptr);

// Removes message i, moving the later ones down one place.
void remove_at(StatsFeedList& feed, int32_t i);

}  // namespace MessageGeneration

// Copy-constructs a byte array: the destination starts empty with the source's grow step,
// reserves the source's capacity and takes its bytes one by one.
void byte_array_copy(DynArray<1>& destination, const DynArray<1>& source);
