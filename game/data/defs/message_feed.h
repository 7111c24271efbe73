#pragma once
// The message feed: the definition tables, an index of every named entry and the latest 512 feed
// messages. A message is posted by drawing an entry kind and an entry at random, choosing a
// matching template and expanding its text with the caller's placeholders; the oldest message
// goes when the list is full. The message list is saved and read as a schema record.
#include <cstdint>

#include "game/data/defs/definition_tables.h"
#include "game/data/defs/feed_message.h"
#include "game/data/defs/fixed_area_map.h"

struct MatchStats;
struct PackedDate;
struct PlayerRecord;
struct TextArgMap;

struct FeedMessageList : FixedList<FeedMessage, 512> {
    // The entry at count cleared but for its five tag, key and kind bytes; null when full.
    FeedMessage* push_zeroed();
    // Appends cleared entries up to n (at most the capacity), then count = n.
    void resize(int32_t n);
    // Drops the oldest message (the others move down one place).
    void drop_oldest();
};

struct MessageFeed {
    static constexpr int32_t kCapacity = 512;

    EntryIndex entry_list;
    FeedMessageList messages;
    DefinitionTables tables;

    void init();
    void release();
    // Loads the definition files and rebuilds the entry index over every loaded entry.
    void load(const NameHashMap* devices);
    // Destroys the named entries (templates kept) and empties the entry index with them.
    void clear_entries();
    NamedEntry* entry_at(int32_t i) const { return i >= 0 && i < entry_list.count ? entry_list.slots[i] : nullptr; }
    FeedMessage* message_at(int32_t i) { return i >= 0 && i < messages.count ? &messages.entries[i] : nullptr; }
    // The text of message i's template (a new reference), or null when i or its template index is
    // outside the lists.
    NameHandle* message_text(int32_t i) const;
    // Appends every feed message the statistics collected, dropping the oldest when full.
    void import_from_stats(const MatchStats& stats);
    // key_a + 1 attempts, each drawing a kind of `kinds` and an entry index, picking a template and
    // posting its expanded text; never two messages about one kind and entry index in a call.
    // `kinds` is consumed (emptied and freed). The template index of a message is the position of
    // its template in the template table.
    void post_random(bool flag, const PackedDate& date, uint8_t key_b, uint8_t key_a, uint8_t level_a,
                     uint8_t level_b, DynArray<1>& kinds, const TextArgMap& placeholders);
    // One post about a player (kind 3, key_b 7, key_a 0, levels 1) with the player placeholder
    // set to the player's two names joined by a blank, when the record's name flag is set or the
    // display switch is off, else to the generic player name.
    void post_about_player(const PlayerRecord& player, const PackedDate& date);
    static constexpr const char* kPlayerPlaceholder = "playername";
    static constexpr const char* kPlayerNameFormat = "%.20s %.20s";
    static constexpr const char* kGenericPlayerName = "A player";
    // Appends a copy of the message, dropping the oldest when full.
    FeedMessage* append(const FeedMessage& message);

    // The saved form: a counted array of FeedMessage records under a member name.
    static void declare_messages(SchemaContext& ctx, const char* member);
    static void write_messages(SchemaContext& ctx, const FeedMessageList& list, const char* member);
    static void read_messages(SchemaContext& ctx, FeedMessageList& list, const char* member);
    // The feed's own record: its messages under "messages".
    static const SchemaRecordType kSchema;
};

// The program's display switch that the feed's player posts read (on: players without the name
// flag are posted under the generic name).
extern bool g_feed_player_name_switch;
