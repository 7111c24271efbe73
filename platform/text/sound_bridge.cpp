/*
 * Keeps track of what the sound library has been asked to play, load or speak, in three classes
 * that each hold an open-addressed hash table keyed by a library id. Ends of events and closed
 * sequences are first gathered in a small list and then removed from the table by process_finished
 * and update. Library callbacks reach their object through the cookie and touch the finished list,
 * the marker label or an atomic counter, but not a table. post_event and stop_all use the event
 * table without the lock, so they must run on the same thread as process_finished.
 */
#include "platform/text/sound_bridge.h"

#include <cstdarg>
#include <cstring>

#include "host/os/utf16.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/saturating_cast.h"

using namespace host::audio;

namespace {

constexpr int32_t kEmptyKey = 0;  // playing, bank and sequence ids are never 0

// The offset comes from the entry size given to init, so T must be the struct whose size was
// passed there.
template <typename T>
T* slot_as(void* entries, const IntHashMapFields& f, int32_t i) {
    return reinterpret_cast<T*>(static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * f.entry_size);
}

// With the factor of 1000, 1.5 seconds becomes 1500; a product outside the int32_t range is held
// at its limit.
int32_t transition_time(float seconds) { return saturating_cast<int32_t>(seconds * kSoundTimeFactor); }

// The caller owns the reference in the returned handle and must release it, as SoundBankSet does
// for the name in a slot.
NameHandle* intern_arg(const NameArg& arg) {
    NameHandle* n = nullptr;
    name_handle_from_text(arg, &n);
    return n;
}

}  // namespace

// Closing the gap at once means no marker for deleted entries is needed, and the remaining keys
// can still be reached by probing from their home. The slot must be live, and the table needs a
// free slot for the walk to end. Whatever the entry owns must be released before the call. Entries
// may move, so slot indexes and slot pointers taken earlier no longer hold.
void int_hash_map_erase(void* entries, IntHashMapFields& f, int32_t slot) {
    const uint32_t cap = static_cast<uint32_t>(f.capacity);
    unsigned char* base = static_cast<unsigned char*>(entries);
    const size_t size = static_cast<size_t>(f.entry_size);
    uint32_t hole = static_cast<uint32_t>(slot);
    uint32_t i = hole;
    for (;;) {
        i = (i + 1 == cap) ? 0 : i + 1;
        int32_t key;
        std::memcpy(&key, base + i * size, 4);
        if (key == f.empty_key) break;
        // With 6 slots and the hole at 4, an entry at 5 whose home is 5 stays, while one whose
        // home is 4 moves into the hole. Across the end, with the hole at 5 and the entry at 0,
        // home 0 stays and home 5 moves.
        const uint32_t home = int_hash_start(key) % cap;
        // The entry stays when its home lies cyclically in (hole, i].
        const bool stays = (hole <= i) ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays) continue;
        // The whole entry is copied, so pointers it holds go with it, and its old slot becomes the
        // hole for the rest of the walk.
        std::memcpy(base + hole * size, base + i * size, size);
        hole = i;
    }
    // Wipes the last hole, which may still hold a copy of a moved entry's pointers. The key is
    // written separately because a table's empty key need not be zero.
    std::memset(base + hole * size, 0, size);
    std::memcpy(base + hole * size, &f.empty_key, 4);
    f.count -= 1;
}

// find reports a missing key with an index at or past the capacity. The returned address lies
// inside the table, so it holds only until the next insert or erase.
SoundEventRecord** SoundEventTable::find_record(uint32_t playing_id) const {
    const int32_t i = find(static_cast<int32_t>(playing_id));
    if (i >= fields.capacity) return nullptr;
    return &slot_as<SoundEventSlot>(entries, fields, i)->record;
}

// Room for 64 events is reserved at the start, and post_event refuses to go beyond that number.
SoundEventTracker::SoundEventTracker(SoundLibrary* library) : library_(library) {
    table_.init(kEmptyKey, -1, sizeof(SoundEventSlot));
    table_.reserve(kSoundMaxEvents);
}

// Frees the records but stops no event. The library keeps this object's address as the cookie of
// posted events, so the tracker must outlive their callbacks.
SoundEventTracker::~SoundEventTracker() {
    for (int32_t i = 0; i < table_.capacity(); ++i)
        if (table_.is_live(i)) delete slot_as<SoundEventSlot>(table_.entries, table_.fields, i)->record;
    table_.release();
}

// Returns the playing id, or 0 when 64 events are already tracked, the library starts nothing or
// the table has no slot. An ended event still takes up one of the 64 places until process_finished
// has removed it.
uint32_t SoundEventTracker::post_event(const NameArg& event_name, uint64_t game_object) {
    if (table_.count() >= kSoundMaxEvents) return 0;
    auto* record = new SoundEventRecord{library_->id_from_name(event_name.c_str()), 0, game_object};
    const uint32_t playing = library_->post_event(record->event_id, game_object,
                                                  kPostFlagEndOfEvent | kPostFlagMarker, on_library_callback, this, 0,
                                                  nullptr, 0);
    if (playing == 0) {
        delete record;
        return 0;
    }
    record->playing_id = playing;
    const int32_t key = static_cast<int32_t>(playing);
    bool found = false;
    const int32_t i = table_.find_or_insert(&key, &found);
    if (i < 0) {
        delete record;
        return 0;
    }
    SoundEventSlot* s = slot_as<SoundEventSlot>(table_.entries, table_.fields, i);
    // The id may still be in the table from an earlier event whose end has not been processed; the
    // old record is freed before its pointer is overwritten.
    if (found) delete s->record;
    else s->key = key;
    s->record = record;
    return playing;
}

// Runs on the library's threads, so it does no more than note an id or a label under the lock.
// Freeing the record is left to process_finished.
void SoundEventTracker::on_library_callback(uint32_t type, CallbackInfo* info) {
    auto* tracker = static_cast<SoundEventTracker*>(info->cookie);
    if (type == kCallbackEndOfEvent) {
        const auto* e = reinterpret_cast<const EventCallbackInfo*>(info);
        std::lock_guard<std::mutex> guard(tracker->mutex_);
        // The test keeps the index within the 64 places of finished_.
        if (tracker->finished_count_ < kSoundMaxEvents) tracker->finished_[tracker->finished_count_++] = e->playing_id;
    } else if (type == kCallbackMarker) {
        const auto* m = reinterpret_cast<const MarkerCallbackInfo*>(info);
        // A marker without a label clears the stored one.
        const char* label = m->label ? m->label : "";
        int32_t copied = 0;
        int32_t last_start = 0;
        while (copied < kSoundMarkerCapacity && label[copied] != 0) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and others begin one. With 62
            // ASCII bytes followed by a three-byte character, the loop stops at 64 with last_start
            // at 62, so 62 bytes are kept.
            if ((static_cast<unsigned char>(label[copied]) & 0xC0) != 0x80) last_start = copied;
            ++copied;
        }
        // A full buffer is cut before the last character that began in it, so the label stays
        // whole characters and keeps its terminator.
        const int32_t length = copied == kSoundMarkerCapacity ? last_start : copied;
        std::lock_guard<std::mutex> guard(tracker->mutex_);
        std::memcpy(tracker->marker_label_, label, static_cast<size_t>(length));
        tracker->marker_label_[length] = 0;
    }
}

void SoundEventTracker::marker_label(char (&out)[kSoundMarkerCapacity]) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::memcpy(out, marker_label_, sizeof out);
}

// The lock is held throughout, so no callback can append between the walk and the reset of the
// count. Entries are looked up by id because each erase may move others to new slots.
void SoundEventTracker::process_finished() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int32_t k = 0; k < finished_count_; ++k) {
        const int32_t i = table_.find(static_cast<int32_t>(finished_[k]));
        // An id without an entry, such as one listed twice, is passed over.
        if (i >= table_.capacity()) continue;
        delete slot_as<SoundEventSlot>(table_.entries, table_.fields, i)->record;
        int_hash_map_erase(table_.entries, table_.fields, i);
    }
    finished_count_ = 0;
}

void SoundEventTracker::stop_all(float fade_seconds) {
    // A fade of 25 seconds is cut to 10 and sent as 10000. A NaN fails the comparison and becomes
    // 10 as well.
    const float fade = fade_seconds < kSoundFadeCap ? fade_seconds : kSoundFadeCap;
    for (int32_t i = 0; i < table_.capacity(); ++i) {
        if (!table_.is_live(i)) continue;
        // The entry stays in the table; it goes when the library reports the end and
        // process_finished runs.
        library_->execute_on_playing(kActionStop, slot_as<SoundEventSlot>(table_.entries, table_.fields, i)->record->playing_id,
                                     transition_time(fade), kCurveLinear);
    }
}

SoundBankSet::SoundBankSet(SoundLibrary* library) : library_(library) {
    table_.init(kEmptyKey, -1, sizeof(SoundBankSlot));
    table_.reserve(32);  // 42 slots, inside the set
}

// Gives back the names but unloads no bank; call unload_all first if the library is to drop them.
SoundBankSet::~SoundBankSet() {
    for (int32_t i = 0; i < table_.capacity(); ++i)
        if (table_.is_live(i)) name_release(slot_as<SoundBankSlot>(table_.entries, table_.fields, i)->name);
    table_.release();
}

// True means that the library accepted the request, not that the bank is loaded: completion
// arrives in on_bank_loaded. A bank loaded again under the same name reuses its slot.
bool SoundBankSet::load(const NameArg& bank_name) {
    const char* text = bank_name.c_str() ? bank_name.c_str() : "";
    const int32_t key = static_cast<int32_t>(library_->id_from_name(text));
    bool found = false;
    const int32_t i = table_.find_or_insert(&key, &found);
    if (i < 0) return false;
    SoundBankSlot* s = slot_as<SoundBankSlot>(table_.entries, table_.fields, i);
    // A new slot gets a null name so that the release below does not act on leftover bytes.
    if (!found) {
        s->key = key;
        s->name = nullptr;
        s->name_id = 0;
    }
    NameHandle* name = intern_arg(bank_name);
    // On a repeated load the earlier handle is given back, so an entry holds one reference however
    // often its bank is loaded.
    name_release(s->name);
    s->name = name;
    s->name_id = static_cast<uint32_t>(key);
    uint32_t bank_id = 0;
    return library_->load_bank(text, on_bank_loaded, this, &bank_id) == kResultSuccess;
}

// The entry is removed whatever the library answers; the return value tells whether the bank was
// known and the library accepted the request.
bool SoundBankSet::unload(const NameArg& bank_name) {
    const int32_t key = static_cast<int32_t>(library_->id_from_name(bank_name.c_str() ? bank_name.c_str() : ""));
    const int32_t i = table_.find(key);
    if (i >= table_.capacity()) return false;
    SoundBankSlot* s = slot_as<SoundBankSlot>(table_.entries, table_.fields, i);
    // Must come before the erase, which overwrites the slot that holds name_id.
    const int32_t result = library_->unload_bank(s->name_id, nullptr, on_bank_unloaded, this);
    name_release(s->name);
    int_hash_map_erase(table_.entries, table_.fields, i);
    return result == kResultSuccess;
}

void SoundBankSet::unload_all() {
    // Slots below i are already empty, so a shift can fill only slot i or a later one and no entry
    // is missed.
    for (int32_t i = 0; i < table_.capacity(); ++i) {
        // An erase may shift a later entry into this slot: look at it again.
        while (table_.is_live(i)) {
            // unload releases the entry's own reference while its argument still refers to the
            // name, so an extra one is held until it returns.
            NameHandle* name = name_add_ref(slot_as<SoundBankSlot>(table_.entries, table_.fields, i)->name);
            unload(NameArg(name));
            name_release(name);
        }
    }
}

// The result is not looked at, so a failed load counts too. Unloads subtract: two finished loads
// and one finished unload leave 1.
void SoundBankSet::on_bank_loaded(uint32_t, const void*, int32_t, void* cookie) {
    static_cast<SoundBankSet*>(cookie)->completed_.fetch_add(1);
}

void SoundBankSet::on_bank_unloaded(uint32_t, const void*, int32_t, void* cookie) {
    static_cast<SoundBankSet*>(cookie)->completed_.fetch_sub(1);
}

DialogueSequenceSet::DialogueSequenceSet(SoundLibrary* library) : library_(library) {
    // An entry is 16 bytes, with the key at the start and the record pointer at byte 8, which is
    // where the + 8 in this class comes from.
    table_.init(kEmptyKey, -1, 16);
    table_.reserve(5);  // 6 slots, inside the set
}

DialogueSequenceSet::~DialogueSequenceSet() {
    for (int32_t i = 0; i < table_.capacity(); ++i)
        if (table_.is_live(i)) delete *reinterpret_cast<DialogueSequenceRecord**>(table_.slot(i) + 8);
    table_.release();
}

DialogueSequenceRecord* DialogueSequenceSet::find(uint32_t sequence) const {
    const int32_t i = table_.find(static_cast<int32_t>(sequence));
    if (i >= table_.capacity()) return nullptr;
    return *reinterpret_cast<DialogueSequenceRecord**>(table_.slot(i) + 8);
}

void DialogueSequenceSet::open(uint32_t sequence) {
    const int32_t key = static_cast<int32_t>(sequence);
    bool found = false;
    const int32_t i = table_.find_or_insert(&key, &found);
    // Opening an id that is already tracked keeps its record, including a set closed flag.
    if (i < 0 || found) return;
    table_.key_at(i) = key;
    *reinterpret_cast<DialogueSequenceRecord**>(table_.slot(i) + 8) = new DialogueSequenceRecord{sequence, 0};
}

void DialogueSequenceSet::enqueue_line(uint32_t sequence, const NameArg& dialogue, const NameArg& file,
                                       const NameArg& source, const char* const* arguments, uint32_t argument_count) {
    DialogueSequenceRecord* record = find(sequence);
    if (!record || record->closed) return;
    // A node of 0 means that nothing was resolved, and the playlist is then left alone.
    const uint32_t node = library_->resolve_dialogue(dialogue.c_str(), arguments, argument_count, 0, nullptr, nullptr);
    if (node == 0) return;
    const char* file_text = file.c_str() ? file.c_str() : "";
    char16_t wide_name[260];
    // The converter gets 259 of the 260 units, leaving the last for the terminator. The prefix
    // "voice/" takes 6 units of path, so up to 253 units of the name fit.
    host::utf8_to_utf16(file_text, std::strlen(file_text), wide_name, 259);
    wide_name[259] = 0;
    char16_t path[260];
    format_wide(path, 260, kDialoguePathFormat, wide_name);
    ExternalSource external{library_->id_from_name(source.c_str()), kCodecExternalFile, path};
    Playlist* list = library_->lock_playlist(sequence);
    if (list) {
        PlaylistItem* item = library_->playlist_append(list);
        if (item) {
            item->node_id = node;
            item->word = 0;
            item->pointer_word = 0;
            library_->set_external_sources(item, 1, &external);
        }
    }
    // Reached also when the lock gave no list, so lock and unlock calls stay paired.
    library_->unlock_playlist(sequence);
}

// Returns false for an untracked sequence or an unknown command. The comparison is exact,
// including case.
bool DialogueSequenceSet::command(uint32_t sequence, const NameArg& command_name, float seconds) {
    if (!find(sequence)) return false;
    const int32_t time = transition_time(seconds);
    const char* c = command_name.c_str() ? command_name.c_str() : "";
    enum Command {
// The enumerators and kTexts come from the same macro, so the index of a matching text is its
// enumerator, and none equals the number of commands.
#define DIALOGUE_COMMAND_ENUM(id, text) id,
        DIALOGUE_COMMANDS(DIALOGUE_COMMAND_ENUM)
#undef DIALOGUE_COMMAND_ENUM
        none
    };
    static constexpr const char* kTexts[] = {
#define DIALOGUE_COMMAND_TEXT(id, text) text,
        DIALOGUE_COMMANDS(DIALOGUE_COMMAND_TEXT)
#undef DIALOGUE_COMMAND_TEXT
    };
    int which = none;
    for (int k = 0; k < none; ++k) {
        if (std::strcmp(c, kTexts[k]) == 0) {
            which = k;
            break;
        }
    }
    switch (which) {
        case pause: return library_->sequence_pause(sequence, time, kCurveLinear) != 0;
        case resume: return library_->sequence_resume(sequence, time, kCurveLinear) != 0;
        // No library call is made for this command; it is simply accepted.
        case wait: return true;
        // Skipping takes a time of 0, so seconds matters for pause and resume alone.
        case skip: return library_->sequence_skip(sequence, 0, kCurveLinear) != 0;
        case cut: return library_->sequence_break(sequence) != 0;
        default: return false;
    }
}

void DialogueSequenceSet::clear_playlist(uint32_t sequence) {
    Playlist* list = library_->lock_playlist(sequence);
    if (list) {
        // Items are released before the count drops to 0, since the count is what bounds the loop.
        for (uint32_t i = 0; i < list->count; ++i) library_->release_item(&list->items[i]);
        list->count = 0;
    }
    library_->unlock_playlist(sequence);
}

// The playlist is emptied before sequence_close, while the library still has the sequence open for
// locking. The record is only marked here; update deletes it once is_finished holds.
void DialogueSequenceSet::close(uint32_t sequence) {
    DialogueSequenceRecord* record = find(sequence);
    if (!record || record->closed) return;
    library_->sequence_stop(sequence, 0, kCurveLinear);
    clear_playlist(sequence);
    library_->sequence_close(sequence);
    record->closed = 1;
}

void DialogueSequenceSet::close_all() {
    for (int32_t i = 0; i < table_.capacity(); ++i)
        if (table_.is_live(i)) close(static_cast<uint32_t>(table_.key_at(i)));
}

// Finished means that there is no current item and the playlist is empty. A failed query counts as
// no current item and a missing list as empty.
bool DialogueSequenceSet::is_finished(uint32_t sequence) {
    uint32_t node = 0;
    uintptr_t word = 0;
    if (library_->current_item(sequence, &node, &word) != kResultFail && node != 0) return false;
    Playlist* list = library_->lock_playlist(sequence);
    const bool empty = !list || list->count == 0;
    library_->unlock_playlist(sequence);
    return empty;
}

void DialogueSequenceSet::update() {
    // Ids are gathered first because erasing during this walk would move entries. At most 16 are
    // handled in one call, and the rest wait for the next.
    for (int32_t i = 0; i < table_.capacity() && finished_count_ < kDialogueFinishedCapacity; ++i) {
        if (!table_.is_live(i)) continue;
        DialogueSequenceRecord* record = *reinterpret_cast<DialogueSequenceRecord**>(table_.slot(i) + 8);
        // An open sequence that has run out of lines stays tracked, since more may be queued.
        if (record->closed && is_finished(record->sequence_id)) finished_[finished_count_++] = record->sequence_id;
    }
    for (int32_t k = 0; k < finished_count_; ++k) {
        const int32_t i = table_.find(static_cast<int32_t>(finished_[k]));
        if (i >= table_.capacity()) continue;
        delete *reinterpret_cast<DialogueSequenceRecord**>(table_.slot(i) + 8);
        int_hash_map_erase(table_.entries, table_.fields, i);
    }
    finished_count_ = 0;
}

int32_t format_wide(char16_t* buffer, int32_t capacity, const char16_t* format, ...) {
    if (capacity <= 0) return -1;
    va_list args;
    va_start(args, format);
    int32_t n = 0;
    bool fits = true;
    auto put = [&](char16_t c) {
        // One unit is kept for the terminator. With capacity 4, "%u" and 12345, the buffer ends as
        // "123" and the result is -1.
        if (n + 1 < capacity) buffer[n++] = c;
        else fits = false;
    };
    for (const char16_t* f = format; *f; ++f) {
        if (*f != u'%') {
            put(*f);
            continue;
        }
        ++f;
        if (*f == u's') {
            const char16_t* s = va_arg(args, const char16_t*);
            // A null string adds nothing.
            for (; s && *s; ++s) put(*s);
        } else if (*f == u'u') {
            unsigned v = va_arg(args, unsigned);
            char16_t digits[12];
            int d = 0;
            // Digits come out lowest first and are put in reverse. Testing v after the first digit
            // makes 0 print as "0".
            do {
                digits[d++] = static_cast<char16_t>(u'0' + v % 10);
                v /= 10;
            } while (v);
            while (d) put(digits[--d]);
        } else if (*f == u'%') {
            put(u'%');
        } else {
            // An unknown letter ends the text here. So does a lone percent sign at the end, where
            // going on would step past the format's terminator.
            break;
        }
    }
    va_end(args);
    buffer[n] = 0;
    return fits ? n : -1;
}
