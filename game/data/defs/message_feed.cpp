/*
 * Keeps a capped list of feed messages, oldest first, together with the definition tables their
 * texts come from. After init and load, post_random draws a kind and an entry index, has the
 * tables pick a template and stores its expanded text; post_about_player prepares one such post,
 * while append and import_from_stats add finished messages. Each of these paths drops the oldest
 * message before adding to a full list. The schema functions save and read the messages alone, so
 * the tables and the entry index must come from load.
 */
#include "game/data/defs/message_feed.h"

#include <cstdio>
#include <cstring>

#include "game/ai/player_ratings.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_record.h"
#include "platform/text/text_table.h"
#include "records/layouts/counted_arrays.h"
#include "script/binding/lcg31.h"

namespace {

// The tag, key and kind bytes are left alone, so a reused slot keeps those of an older message
// until the caller writes them.
void clear_message(FeedMessage& m) {
    std::memset(m.text, 0, sizeof m.text);
    m.day = m.month = 0;
    m.year = 0;
    m.entry_index = 0;
    m.template_index = 0;
    m.marked = 0;
}

}  // namespace

FeedMessage* FeedMessageList::push_zeroed() {
    if (count >= capacity || count >= 512) return nullptr;
    FeedMessage& m = entries[count++];
    clear_message(m);
    return &m;
}

void FeedMessageList::resize(int32_t n) {
    if (n > 512) n = 512;
    if (n < 0) n = 0;
    while (count < n) push_zeroed();
    count = n;
}

void FeedMessageList::drop_oldest() {
    if (count <= 0) return;
    std::memmove(&entries[0], &entries[1], static_cast<size_t>(count - 1) * sizeof(FeedMessage));
    --count;
}

void MessageFeed::init() {
    entry_list.init();
    messages.init();
    std::memset(messages.entries, 0, sizeof messages.entries);
    tables.init();
}

void MessageFeed::release() {
    // The index holds pointers to entries of the tables, so it is emptied before the tables are
    // released.
    entry_list.count = 0;
    messages.release();
    tables.release();
}

void MessageFeed::load(const NameHashMap* devices) {
    tables.load_files(devices);
    // The arrays may have moved while loading: the index is built anew over what they hold.
    entry_list.count = 0;
    tables.index_entries(entry_list);
}

void MessageFeed::clear_entries() {
    tables.clear_entries();
    entry_list.count = 0;
}

// The template's text is looked up with an empty argument map, so it is not the expanded text
// stored in the message.
NameHandle* MessageFeed::message_text(int32_t i) const {
    if (i < 0 || i >= messages.count) return nullptr;
    const int32_t t = messages.entries[i].template_index;
    if (t >= tables.templates.count) return nullptr;
    static TextArgMap no_arguments;
    static const bool ready = (no_arguments.init(), true);
    (void)ready;
    return name_add_ref(*text_lookup(NameArg(tables.template_at(t).text_key), no_arguments));
}

FeedMessage* MessageFeed::append(const FeedMessage& message) {
    if (messages.count >= kCapacity) messages.drop_oldest();
    FeedMessage* slot = &messages.entries[messages.count++];
    std::memcpy(slot, &message, sizeof message);
    return slot;
}

// The statistics keep their messages, so a second import appends them again. With 500 messages
// held, importing 160 fills 12 places and then drops the 148 oldest.
void MessageFeed::import_from_stats(const MatchStats& stats) {
    const int32_t n = stats.feed.count < 160 ? stats.feed.count : 160;
    for (int32_t i = 0; i < n; ++i) append(stats.feed.entries[i]);
}

void MessageFeed::post_random(bool, const PackedDate& date, uint8_t key_b, uint8_t key_a, uint8_t level_a,
                              uint8_t level_b, DynArray<1>& kinds, const TextArgMap& placeholders) {
    // The (kind, entry index) pairs posted in this call.
    DynArray8 posted;
    posted.init(-1);
    // An attempt that finds no template or repeats a pair is not made up for, so fewer than key_a
    // + 1 messages may result. An empty kinds list posts nothing.
    for (int32_t attempt = 0; attempt <= key_a && kinds.count > 0; ++attempt) {
        int32_t state = lcg31_clock_seed();
        const uint8_t kind = *kinds.at(lcg31_next_below(state, kinds.count));
        const int32_t n = tables.count_of_kind(kind);
        const int32_t entry_index = lcg31_next_below(state, n + 1);
        DynArray<1> wanted;
        wanted.init(-1);
        // The pick is given a copy of every kind, not just the one drawn; kinds itself is still
        // needed by later attempts.
        for (int32_t k = 0; k < kinds.count; ++k) {
            void* slot = wanted.insert_at(wanted.count);
            if (slot) *static_cast<uint8_t*>(slot) = *kinds.at(k);
        }
        DefinitionTemplate chosen;
        chosen.init();
        int32_t template_index = 0;
        const bool picked = tables.pick_template(key_a, key_b, level_a, level_b, wanted, chosen, &template_index);
        if (picked) {
            NameHandle* text = *text_lookup(NameArg(chosen.text_key), placeholders);
            // The kind takes the upper 32 bits and the entry index the lower: kind 3 with index 5
            // gives 0x300000005. The uint32_t cast keeps a sign from spreading into the kind.
            const uint64_t key = (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(entry_index);
            bool seen = false;
            for (int32_t p = 0; p < posted.count && !seen; ++p) seen = posted.as<uint64_t>(p) == key;
            if (!seen && posted.push(key)) {
                // Making room first means push_zeroed finds a free place, so its result is used
                // without a test.
                if (messages.count >= kCapacity) messages.drop_oldest();
                FeedMessage* m = messages.push_zeroed();
                m->set_text(text ? text->c_str() : "", text ? text->length() : 0);
                m->tag_a = 0;
                m->entry_index = entry_index;
                m->day = date.day;
                m->month = date.month;
                m->year = static_cast<uint16_t>(date.year);
                m->key_a = key_a;
                m->key_b = key_b;
                m->kind = kind;
                m->template_index = static_cast<uint16_t>(template_index);
                m->marked = 0;
            }
        }
        chosen.release();
    }
    posted.release();
    kinds.release();
}

bool g_feed_player_name_switch = true;

void MessageFeed::post_about_player(const PlayerRecord& player, const PackedDate& date) {
    char names[48];
    const bool show = player.name_flag != 0 || !g_feed_player_name_switch;
    // At most 20 + 1 + 20 characters and the terminator are written, 42 of the 48 bytes. When show
    // is false, names stays unset and must not be read.
    if (show) std::snprintf(names, sizeof names, kPlayerNameFormat, player.first_name, player.last_name);
    TextArgMap placeholders;
    placeholders.init();
    placeholders.set(NameArg(kPlayerPlaceholder), NameArg(show ? names : kGenericPlayerName));
    DynArray<1> kinds;
    kinds.init(-1);
    if (void* slot = kinds.insert_at(0)) *static_cast<uint8_t*>(slot) = 3;
    // key_b comes before key_a in the parameter list, so 7 is key_b and 0 is key_a, which gives a
    // single attempt. The call also frees kinds, so only the placeholders are left to destroy.
    post_random(false, date, 7, 0, 1, 1, kinds, placeholders);
    placeholders.destroy_entries();
}

// ---- saved form -------------------------------------------------------------------------------
namespace {

constexpr const char* kMessageLayout = "FeedMessage";
constexpr const char* kFeedLayout = "MessageFeed";
constexpr const char* kMessagesMember = "messages";

void declare_feed(SchemaContext& ctx) { MessageFeed::declare_messages(ctx, kMessagesMember); }
void write_feed(SchemaContext& ctx) {
    MessageFeed::write_messages(ctx, static_cast<const MessageFeed*>(ctx.object)->messages, kMessagesMember);
}
void read_feed(SchemaContext& ctx) {
    MessageFeed::read_messages(ctx, static_cast<MessageFeed*>(ctx.object)->messages, kMessagesMember);
}

}  // namespace

const SchemaRecordType MessageFeed::kSchema{kFeedLayout, declare_feed, write_feed, read_feed};

void MessageFeed::declare_messages(SchemaContext& ctx, const char* member) {
    CountedArray::declare_records(ctx, NameArg(member), kMessageLayout, FeedMessage::kSchema.declare, kCapacity);
}

void MessageFeed::write_messages(SchemaContext& ctx, const FeedMessageList& list, const char* member) {
    const uint16_t n = static_cast<uint16_t>(list.count < kCapacity ? list.count : kCapacity);
    CountedArray::write_count(ctx, NameArg(member), n);
    CountedArray::write_records(ctx, NameArg(member), kMessageLayout, FeedMessage::kSchema.write,
                                const_cast<FeedMessage*>(list.entries), sizeof(FeedMessage), n);
}

void MessageFeed::read_messages(SchemaContext& ctx, FeedMessageList& list, const char* member) {
    const uint16_t stored = RecordField::read_array_count(ctx, NameArg(member));
    const uint16_t n = stored < kCapacity ? stored : static_cast<uint16_t>(kCapacity);
    // The count was capped above, so 600 stored records would give 512 entries. Entries already in
    // the list are not cleared by resize and keep their old bytes until read_records fills them.
    list.resize(n);
    CountedArray::read_records(ctx, NameArg(member), kMessageLayout, FeedMessage::kSchema.read, list.entries,
                               sizeof(FeedMessage), n, kCapacity);
}
