#include "host/audio/sound_library.h"

namespace host::audio {

uint32_t SoundLibrary::id_from_name(const char* name) {
    uint32_t x = 0x811C9DC5u;
    for (const char* p = name ? name : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        x ^= c;
        x *= 16777619u;
    }
    return x;
}

namespace {

class SilentLibrary : public SoundLibrary {
public:
    int32_t load_bank(const char* name, BankCallback callback, void* cookie, uint32_t* bank_id) override {
        *bank_id = id_from_name(name);
        if (callback) callback(*bank_id, nullptr, kResultSuccess, cookie);
        return kResultSuccess;
    }
    int32_t unload_bank(uint32_t bank_id, const void* memory, BankCallback callback, void* cookie) override {
        if (callback) callback(bank_id, memory, kResultSuccess, cookie);
        return kResultSuccess;
    }
    uint32_t post_event(uint32_t, uint64_t, uint32_t, EventCallback, void*, uint32_t, const ExternalSource*,
                        uint32_t) override {
        return 0;
    }
    void execute_on_playing(int32_t, uint32_t, int32_t, int32_t) override {}
    uint32_t resolve_dialogue(const char*, const char* const*, uint32_t, uint32_t, void*, void*) override { return 0; }
    Playlist* lock_playlist(uint32_t) override { return nullptr; }
    void unlock_playlist(uint32_t) override {}
    PlaylistItem* playlist_append(Playlist*) override { return nullptr; }
    void set_external_sources(PlaylistItem*, uint32_t, const ExternalSource*) override {}
    void release_item(PlaylistItem*) override {}
    int32_t current_item(uint32_t, uint32_t* node_id, uintptr_t* word) override {
        *node_id = 0;
        *word = 0;
        return kResultFail;
    }
    int32_t sequence_stop(uint32_t, int32_t, int32_t) override { return kResultSuccess; }
    int32_t sequence_close(uint32_t) override { return kResultSuccess; }
    int32_t sequence_pause(uint32_t, int32_t, int32_t) override { return kResultSuccess; }
    int32_t sequence_resume(uint32_t, int32_t, int32_t) override { return kResultSuccess; }
    int32_t sequence_skip(uint32_t, int32_t, int32_t) override { return kResultSuccess; }
    int32_t sequence_break(uint32_t) override { return kResultSuccess; }
};

}  // namespace

SoundLibrary* silent_library() {
    static SilentLibrary s_library;
    return &s_library;
}

}  // namespace host::audio
