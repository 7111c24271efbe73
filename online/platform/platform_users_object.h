#pragma once
// The platform-users list of every platform without signed-in users: an object without data
// whose queries answer as if nobody were signed in. It lives on the engine heap.
#include <cstddef>
#include <cstdint>

#include "online/platform/platform_users.h"

class PlatformUsersObject final : public PlatformUsers {
public:
    // A new object from the engine heap; the caller owns it (null when the heap refuses).
    static PlatformUsersObject* create();
    // The deleting destructor: runs the destructor (which releases nothing) and frees the storage
    // when bit 0 of flags is set; returns the object.
    static PlatformUsersObject* destroy(PlatformUsersObject* object, int32_t flags);

    static void* operator new(size_t size);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void* memory);

    void update(float) override {}
    bool get_users(UserArray& out) override {
        out.count = 0;
        return true;
    }
    int32_t change_count() const override { return 0; }
    void request_refresh() override {}
    bool is_busy() const override { return false; }
    void add_user(host::gamesdk::UserHandle, const PeerEndpoint&) override {}
    int32_t pending_signouts() const override { return 0; }
};
