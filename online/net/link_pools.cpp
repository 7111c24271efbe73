/*
 * Gives each pool set either three pools of its own or pointers into one process-wide trio. The
 * shared trio is counted under a mutex: the first external set builds it and the last one
 * destroyed frees it. Pointers handed out by a set are therefore good only while that set lives.
 */
#include "online/net/link_pools.h"

#include <mutex>
#include <string>

#include "online/net/datagram_link.h"
#include "online/net/peer_session_connection.h"

namespace {

// Both members are read and changed only under g_shared_mutex.
struct SharedPools {
    std::unique_ptr<NamedBlockPool> pools[3];
    int32_t users = 0;
};

std::mutex g_shared_mutex;
SharedPools g_shared;

void build(std::unique_ptr<NamedBlockPool> (&out)[3], const char* prefix) {
    const std::string p = prefix;
    out[0] = std::make_unique<NamedBlockPool>((p + "link datagrams").c_str(),
                                              static_cast<uint32_t>(sizeof(DatagramBuffer)), kLinkPoolDatagrams);
    out[1] = std::make_unique<NamedBlockPool>((p + "link messages").c_str(), kLinkMessageBlockBytes, kLinkPoolMessages);
    out[2] = std::make_unique<NamedBlockPool>((p + "link join requests").c_str(),
                                              static_cast<uint32_t>(sizeof(PeerJoinRequest)), kLinkPoolFurther);
}

}  // namespace

LinkPoolSet::LinkPoolSet(bool external) : external_(external) {
    if (!external_) {
        build(own_, "");
        for (int i = 0; i < 3; ++i) pools_[i] = own_[i].get();
        return;
    }
    std::lock_guard<std::mutex> hold(g_shared_mutex);
    // Counting and building happen under one lock, so a second set can't see a nonzero count with
    // unbuilt pools.
    if (g_shared.users++ == 0) build(g_shared.pools, "shared ");
    for (int i = 0; i < 3; ++i) pools_[i] = g_shared.pools[i].get();
}

LinkPoolSet::~LinkPoolSet() {
    // Own pools are freed by their unique_ptr members.
    if (!external_) return;
    std::lock_guard<std::mutex> hold(g_shared_mutex);
    if (--g_shared.users == 0)
        for (auto& p : g_shared.pools) p.reset();
}

int32_t LinkPoolSet::external_users() {
    std::lock_guard<std::mutex> hold(g_shared_mutex);
    return g_shared.users;
}
