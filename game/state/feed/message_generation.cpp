/*
 * Turns one request into dated messages at the end of a feed list. Each attempt seeds a generator,
 * draws a category and an item, picks a template and expands its text; a local list of (category,
 * item) keys keeps one call from repeating itself. The feed stays within its limit because room is
 * made by removing a message before each append.
 */
#include "game/state/feed/message_generation.h"

#include <cstring>

#include "game/records/match_record.h"
#include "platform/text/text_table.h"
#include "script/binding/lcg31.h"

void byte_array_copy(DynArray<1>& destination, const DynArray<1>& source) {
    // Initialises without releasing, so the destination must not own storage yet.
    destination.init(source.grow_step);
    if (source.capacity > 0) destination.reserve(source.capacity);
    for (int32_t i = 0; i < source.count; ++i) {
        void* slot = destination.insert_at(destination.count);
        // A failed insertion ends the copy, leaving the bytes copied so far.
        if (!slot) break;
        *static_cast<uint8_t*>(slot) = *source.at(i);
    }
}

namespace MessageGeneration {

void remove_at(StatsFeedList& feed, int32_t i) {
    if (i < 0 || i >= feed.count) return;
    // With five messages and i = 1, the three at 2 to 4 move down; for the last message nothing
    // moves.
    std::memmove(&feed.entries[i], &feed.entries[i + 1], sizeof(FeedMessage) * static_cast<size_t>(feed.count - i - 1));
    --feed.count;
}

namespace {

bool full(const StatsFeedList& feed) { return feed.count >= feed.capacity || feed.count >= 160; }

FeedMessage* push_zeroed(StatsFeedList& feed) {
    if (full(feed)) return nullptr;
    FeedMessage* m = &feed.entries[feed.count++];
    std::memset(m, 0, sizeof *m);
    return m;
}

}  // namespace

int32_t generate(const MessageTemplateSet& set, StatsFeedList& feed, const MessageRequest& request,
                 const PackedDate& date, const TextArgMap& placeholders, const DynArray<1>& codes, SeedFn seed) {
    if (!seed) seed = lcg31_clock_seed;
    if (full(feed)) {
        for (int32_t i = 0; i < feed.count; ++i) {
            // If no message has a lower level, nothing goes here, and the first append below drops
            // the message at position 0.
            if (feed.entries[i].key_a < request.level) {
                remove_at(feed, i);
                break;
            }
        }
    }
    // (category << 32 | item) of the messages made in this call.
    DynArray8 used;
    used.init(-1);
    int32_t made = 0;
    // A failed pick or a repeated key uses up its attempt, so level 3 gives at most four messages,
    // often fewer.
    for (int32_t attempt = 0; attempt <= request.level && codes.count > 0; ++attempt) {
        int32_t state = seed();
        const uint8_t category = *codes.at(lcg31_next_below(state, codes.count));
        const int32_t item = lcg31_next_below(state, set.count_of_kind(category) + 1);
        DynArray<1> wanted;
        byte_array_copy(wanted, codes);
        DefinitionTemplate chosen;
        chosen.init();
        if (set.pick_template(request.level, request.group, request.first_level, request.second_level, wanted,
                              chosen)) {
            NameHandle* text = *text_lookup(NameArg(chosen.text_key), placeholders);
            // Category 2 with item 5 gives 0x200000005; the halves cannot overlap, so different
            // pairs never share a key.
            const uint64_t key = (static_cast<uint64_t>(category) << 32) | static_cast<uint32_t>(item);
            bool seen = false;
            for (int32_t p = 0; p < used.count && !seen; ++p) seen = used.as<uint64_t>(p) == key;
            if (!seen && used.push(key)) {
                if (full(feed)) remove_at(feed, 0);
                FeedMessage* m = push_zeroed(feed);
                if (m) {
                    m->set_text(text ? text->c_str() : "", text ? text->length() : 0);
                    m->day = date.day;
                    m->month = date.month;
                    m->year = static_cast<uint16_t>(date.year);
                    m->tag_a = 0;  // state
                    m->key_a = request.level;
                    m->key_b = request.group;
                    m->kind = category;
                    m->entry_index = item;
                    // The count already includes this message, so the first one in an empty feed
                    // stores 1.
                    m->template_index = static_cast<uint16_t>(feed.count % 256);
                    m->marked = request.script_flag ? 1 : 0;
                    ++made;
                }
            }
        }
        chosen.release();
    }
    used.release();
    return made;
}

}  // namespace MessageGeneration
