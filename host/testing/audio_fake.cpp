/*
 * Answers sound library calls from scripted results and logs them; nothing completes by itself.
 * Bank requests and posts keep their callback and cookie until complete_bank_ops, end_event or
 * marker delivers them. Those three release lock_ before calling out, so a callback may call
 * methods that take it. Playlists are kept by sequence, while copied external sources live in a
 * second map that owns them.
 */
#include "host/testing/audio_fake.h"

#include <cstdlib>
#include <cstring>

namespace host::testing {

using namespace host::audio;

FakeSoundLibrary::FakeSoundLibrary() = default;

FakeSoundLibrary::~FakeSoundLibrary() {
    for (auto& [sequence, list] : playlists_) {
        std::free(list->items);
        delete list;
    }
    // Frees the lists of items that were not released; release_item has already erased the others,
    // so nothing is freed twice.
    for (auto& [key, sources] : source_lists_) delete sources;
}

int32_t FakeSoundLibrary::load_bank(const char* name, BankCallback callback, void* cookie, uint32_t* bank_id) {
    std::lock_guard<std::mutex> g(lock_);
    *bank_id = id_from_name(name);
    // Only an accepted request is queued for a callback, but the bank id is written even when the
    // scripted result is a failure.
    if (load_result == kResultSuccess) bank_ops.push_back({true, *bank_id, callback, cookie});
    return load_result;
}

int32_t FakeSoundLibrary::unload_bank(uint32_t bank_id, const void*, BankCallback callback, void* cookie) {
    std::lock_guard<std::mutex> g(lock_);
    if (unload_result == kResultSuccess) bank_ops.push_back({false, bank_id, callback, cookie});
    return unload_result;
}

uint32_t FakeSoundLibrary::post_event(uint32_t event_id, uint64_t game_object, uint32_t flags, EventCallback callback,
                                      void* cookie, uint32_t, const ExternalSource*, uint32_t) {
    std::lock_guard<std::mutex> g(lock_);
    // A refused post returns 0 and uses up no id: accepted, refused, accepted gives 100, 0, 101.
    uint32_t playing = refuse_posts ? 0 : next_playing_++;
    posts.push_back({event_id, game_object, flags, callback, cookie, playing});
    return playing;
}

void FakeSoundLibrary::execute_on_playing(int32_t action, uint32_t playing_id, int32_t transition_ms, int32_t curve) {
    std::lock_guard<std::mutex> g(lock_);
    actions.push_back({action, playing_id, transition_ms, curve});
}

uint32_t FakeSoundLibrary::resolve_dialogue(const char* name, const char* const* arguments, uint32_t count, uint32_t,
                                            void*, void*) {
    std::vector<std::string> args;
    for (uint32_t i = 0; i < count; ++i) args.emplace_back(arguments[i]);
    // Logged before the lookup, so a dialogue that resolves to 0 leaves its arguments too.
    dialogue_arguments.push_back(args);
    auto it = dialogue_nodes.find(name ? name : "");
    return it == dialogue_nodes.end() ? 0 : it->second;
}

void FakeSoundLibrary::add_playlist(uint32_t sequence) {
    // Adding a sequence twice keeps the first list and its items; overwriting the pointer would
    // leak them.
    if (playlists_.count(sequence)) return;
    playlists_[sequence] = new Playlist{nullptr, 0, 0};
}

Playlist* FakeSoundLibrary::lock_playlist(uint32_t sequence) {
    lock_count += 1;
    auto it = playlists_.find(sequence);
    return it == playlists_.end() ? nullptr : it->second;
}

void FakeSoundLibrary::unlock_playlist(uint32_t) { unlock_count += 1; }

// Capacity grows 0, 2, 4, 8. The realloc may move the array, so an item pointer from an earlier
// append is stale once the list grows.
PlaylistItem* FakeSoundLibrary::playlist_append(Playlist* list) {
    if (list->count == list->capacity) {
        uint32_t capacity = list->capacity ? list->capacity * 2 : 2;
        void* grown = std::realloc(list->items, capacity * sizeof(PlaylistItem));
        // The old array is still valid here and stays with the list, whose count and capacity are
        // unchanged.
        if (!grown) return nullptr;
        list->items = static_cast<PlaylistItem*>(grown);
        list->capacity = capacity;
    }
    PlaylistItem* item = &list->items[list->count++];
    // Zeroing makes sources null, which set_external_sources takes as no earlier copy to free.
    std::memset(item, 0, sizeof *item);
    return item;
}

// Copies the sources, paths included, so the caller's array may go away after the call. A second
// call on the same item replaces the first copy.
void FakeSoundLibrary::set_external_sources(PlaylistItem* item, uint32_t count, const ExternalSource* sources) {
    auto* copy = new std::vector<Source>();
    for (uint32_t i = 0; i < count; ++i)
        copy->push_back({sources[i].cookie, sources[i].codec, std::u16string(sources[i].path ? sources[i].path : u"")});
    if (item->sources) {
        auto it = source_lists_.find(item->sources);
        // Only a list made by this method is deleted; a pointer the map does not know is left
        // alone.
        if (it != source_lists_.end()) {
            delete it->second;
            source_lists_.erase(it);
        }
    }
    item->sources = copy;
    source_lists_[copy] = copy;
}

void FakeSoundLibrary::release_item(PlaylistItem* item) {
    released_items += 1;
    // An item without sources counts as released but finds no entry, since no key is null.
    auto it = source_lists_.find(item->sources);
    if (it != source_lists_.end()) {
        delete it->second;
        source_lists_.erase(it);
    }
    item->sources = nullptr;
}

int32_t FakeSoundLibrary::current_item(uint32_t sequence, uint32_t* node_id, uintptr_t* word) {
    *word = 0;
    auto it = current_items.find(sequence);
    if (it == current_items.end()) {
        *node_id = 0;
        return kResultFail;
    }
    *node_id = it->second.second;
    return it->second.first;
}

int32_t FakeSoundLibrary::sequence_stop(uint32_t s, int32_t t, int32_t c) {
    sequence_calls.push_back({"stop", s, t, c});
    return sequence_result;
}
int32_t FakeSoundLibrary::sequence_close(uint32_t s) {
    sequence_calls.push_back({"close", s, 0, 0});
    return sequence_result;
}
int32_t FakeSoundLibrary::sequence_pause(uint32_t s, int32_t t, int32_t c) {
    sequence_calls.push_back({"pause", s, t, c});
    return sequence_result;
}
int32_t FakeSoundLibrary::sequence_resume(uint32_t s, int32_t t, int32_t c) {
    sequence_calls.push_back({"resume", s, t, c});
    return sequence_result;
}
int32_t FakeSoundLibrary::sequence_skip(uint32_t s, int32_t t, int32_t c) {
    sequence_calls.push_back({"skip", s, t, c});
    return sequence_result;
}
int32_t FakeSoundLibrary::sequence_break(uint32_t s) {
    sequence_calls.push_back({"break", s, 0, 0});
    return sequence_result;
}

// Swapping the queue out completes each request once; a load started inside a callback waits for
// the next call.
void FakeSoundLibrary::complete_bank_ops(int32_t result) {
    std::vector<BankOp> ops;
    {
        std::lock_guard<std::mutex> g(lock_);
        ops.swap(bank_ops);
    }
    for (const BankOp& op : ops)
        if (op.callback) op.callback(op.bank_id, nullptr, result, op.cookie);
}

void FakeSoundLibrary::end_event(uint32_t playing_id) {
    // Works on a copy, because posts may grow and move its elements once the lock is released.
    Post post{};
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const Post& p : posts)
            if (p.playing_id == playing_id) post = p;
    }
    // An unknown id leaves the empty Post, whose null callback ends the call here.
    if (!post.callback) return;
    EventCallbackInfo info{};
    info.cookie = post.cookie;
    info.game_object = post.game_object;
    info.playing_id = playing_id;
    info.event_id = post.event_id;
    post.callback(kCallbackEndOfEvent, reinterpret_cast<CallbackInfo*>(&info));
}

void FakeSoundLibrary::marker(uint32_t playing_id, const char* label) {
    Post post{};
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const Post& p : posts)
            if (p.playing_id == playing_id) post = p;
    }
    if (!post.callback) return;
    MarkerCallbackInfo info{};
    info.cookie = post.cookie;
    info.game_object = post.game_object;
    info.playing_id = playing_id;
    info.event_id = post.event_id;
    // The label is passed on uncopied, so it must live as long as the callback uses it.
    info.label = label;
    post.callback(kCallbackMarker, reinterpret_cast<CallbackInfo*>(&info));
}

const Playlist* FakeSoundLibrary::playlist(uint32_t sequence) const {
    auto it = playlists_.find(sequence);
    return it == playlists_.end() ? nullptr : it->second;
}

const std::vector<FakeSoundLibrary::Source>* FakeSoundLibrary::sources_of(const PlaylistItem* item) const {
    auto it = source_lists_.find(item->sources);
    return it == source_lists_.end() ? nullptr : it->second;
}

}  // namespace host::testing
