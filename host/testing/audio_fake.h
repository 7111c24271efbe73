/*
 * Declares a sound library whose outcomes are public fields. A test sets the scripted results,
 * runs its code against the SoundLibrary interface, fires the delivery methods and then reads the
 * logs. The logs are plain members seen without taking lock_, so read them while no other thread
 * is calling in.
 */
#pragma once
// Control face of host/audio: a scripted sound library. Calls are logged; bank completions,
// event ends and markers are delivered when the test says so, from the calling thread or from a
// thread the test starts.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio/sound_library.h"

namespace host::testing {

// Owns playlists and source copies through raw pointers. The mutex member makes the class
// non-copyable, which keeps two objects from freeing the same pointers.
class FakeSoundLibrary : public host::audio::SoundLibrary {
public:
    // One per post_event call, refused ones included. Delivery does not remove it, so a post can
    // get several markers and then its end.
    struct Post {
        uint32_t event_id;
        uint64_t game_object;
        uint32_t flags;
        host::audio::EventCallback callback;
        void* cookie;
        uint32_t playing_id;
    };
    struct BankOp {
        // True for load_bank, false for unload_bank; both wait in one queue and complete in call
        // order.
        bool load;
        uint32_t bank_id;
        host::audio::BankCallback callback;
        void* cookie;
    };
    // Arguments of execute_on_playing as given; the playing id is not checked against posts.
    struct Action {
        int32_t action;
        uint32_t playing_id;
        int32_t transition_ms;
        int32_t curve;
    };
    // The six sequence_ methods share this log, so their relative order can be read from it.
    struct SequenceCall {
        std::string op;
        uint32_t sequence;
        int32_t transition_ms;
        int32_t curve;
    };
    // Holds the path by value, so it can be inspected after the caller's ExternalSource is gone.
    struct Source {
        uint32_t cookie;
        uint32_t codec;
        std::u16string path;
    };

    FakeSoundLibrary();
    ~FakeSoundLibrary() override;

    int32_t load_bank(const char* name, host::audio::BankCallback callback, void* cookie, uint32_t* bank_id) override;
    int32_t unload_bank(uint32_t bank_id, const void* memory, host::audio::BankCallback callback, void* cookie) override;
    uint32_t post_event(uint32_t event_id, uint64_t game_object, uint32_t flags, host::audio::EventCallback callback,
                        void* cookie, uint32_t external_count, const host::audio::ExternalSource* external,
                        uint32_t playing_hint) override;
    void execute_on_playing(int32_t action, uint32_t playing_id, int32_t transition_ms, int32_t curve) override;
    uint32_t resolve_dialogue(const char* name, const char* const* arguments, uint32_t count, uint32_t flags,
                              void* reserved1, void* reserved2) override;
    host::audio::Playlist* lock_playlist(uint32_t sequence) override;
    void unlock_playlist(uint32_t sequence) override;
    host::audio::PlaylistItem* playlist_append(host::audio::Playlist* list) override;
    void set_external_sources(host::audio::PlaylistItem* item, uint32_t count,
                              const host::audio::ExternalSource* sources) override;
    void release_item(host::audio::PlaylistItem* item) override;
    int32_t current_item(uint32_t sequence, uint32_t* node_id, uintptr_t* word) override;
    int32_t sequence_stop(uint32_t sequence, int32_t transition_ms, int32_t curve) override;
    int32_t sequence_close(uint32_t sequence) override;
    int32_t sequence_pause(uint32_t sequence, int32_t transition_ms, int32_t curve) override;
    int32_t sequence_resume(uint32_t sequence, int32_t transition_ms, int32_t curve) override;
    int32_t sequence_skip(uint32_t sequence, int32_t transition_ms, int32_t curve) override;
    int32_t sequence_break(uint32_t sequence) override;

    // Scripted results.
    int32_t load_result = host::audio::kResultSuccess;
    // Any value but kResultSuccess also keeps the request out of bank_ops, so its callback is not
    // delivered.
    int32_t unload_result = host::audio::kResultSuccess;
    bool refuse_posts = false;
    // Returned by all six sequence_ methods, which log the call whatever the value.
    int32_t sequence_result = host::audio::kResultSuccess;
    // Dialogue name -> node id (0 when absent).
    std::map<std::string, uint32_t> dialogue_nodes;
    // Sequence -> {result, node} of current_item; absent: {kResultFail, 0}.
    std::map<uint32_t, std::pair<int32_t, uint32_t>> current_items;
    // Sequences that have a playlist (lock_playlist gives null for the others).
    void add_playlist(uint32_t sequence);

    // Delivery.
    void complete_bank_ops(int32_t result = host::audio::kResultSuccess);
    void end_event(uint32_t playing_id);
    void marker(uint32_t playing_id, const char* label);

    // Observation.
    std::vector<Post> posts;
    // Holds only the requests still waiting; complete_bank_ops empties it.
    std::vector<BankOp> bank_ops;
    std::vector<Action> actions;
    std::vector<SequenceCall> sequence_calls;
    std::vector<std::vector<std::string>> dialogue_arguments;
    // Counts calls, including those for a sequence without a playlist.
    int32_t lock_count = 0;
    int32_t unlock_count = 0;
    int32_t released_items = 0;
    const host::audio::Playlist* playlist(uint32_t sequence) const;
    // The result is good until the item's sources are replaced or released.
    const std::vector<Source>* sources_of(const host::audio::PlaylistItem* item) const;
    // Falls back to 0 once each item that was given sources has been released.
    int32_t live_source_lists() const { return static_cast<int32_t>(source_lists_.size()); }

private:
    std::mutex lock_;
    uint32_t next_playing_ = 100;
    std::map<uint32_t, host::audio::Playlist*> playlists_;
    // Keyed by the vector's own address, the value stored in PlaylistItem::sources, so an item
    // moved by playlist_append still finds its copy.
    std::map<const void*, std::vector<Source>*> source_lists_;
};

}  // namespace host::testing
