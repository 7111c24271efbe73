#include "online/session/transport_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/thread/thread.h"
#include "online/session/peer_transport.h"
#include "online/session/session_connection.h"
#include "online/session/socket_transport.h"
#include "online/session/task_transport.h"
#include "script/binding/transport_mode.h"

namespace {

// Identifiers of transport records: process-wide, so a second online session never reuses one.
std::atomic<int32_t> g_next_transport_id{0};

// Room of one transport session block at the least.
constexpr uint32_t kSessionBlockBytes = 1024;

uint32_t session_block_bytes() {
    if (g_transport_mode == kTransportPeerPlatform) return std::max(kSessionBlockBytes, peer_session_block_bytes());
    // The socket and the task-queue modes run their sessions over the socket carrier.
    if (g_transport_mode == kTransportSockets || g_transport_mode == kTransportTaskPlatform)
        return std::max(kSessionBlockBytes, socket_session_block_bytes());
    return kSessionBlockBytes;
}

TransportOperation* no_operation(const TransportStartArgs&, const HostRequest&) { return nullptr; }
TransportOperation* no_join(const TransportStartArgs&, const JoinRequest&) { return nullptr; }
SessionSearch* no_search(const TransportStartArgs&, const SearchRequest&) { return nullptr; }

// The family of the modes without a transport: every start through it fails with the invalid
// identifier.
const TransportFamily kNoFamily = {no_operation, no_join, no_search};

}  // namespace

bool member_ids_equal(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, g_transport_mode == kTransportPeerPlatform ? 8 : 32) == 0;
}

TransportFamilies default_transport_families(uint8_t transport_mode) {
    if (transport_mode == kTransportPeerPlatform) return TransportFamilies{{peer_transport_family(), peer_transport_family()}};
    if (transport_mode == kTransportSockets) return TransportFamilies{{socket_transport_family(), socket_transport_family()}};
    if (transport_mode == kTransportTaskPlatform) return TransportFamilies{{task_transport_family(), task_transport_family()}};
    return TransportFamilies{{&kNoFamily, &kNoFamily}};
}

int32_t peek_next_transport_id() { return g_next_transport_id.load(); }

NetTransportSet::NetTransportSet(void* engine_handle, TransportContext* context, uint64_t* shared_word,
                                 bool external_pools)
    : session_blocks_("transport session blocks", session_block_bytes(), kSessionBlocks),
      record_pool_("transport records", sizeof(TransportRecord), kRecords),
      engine_handle_(engine_handle),
      context_(context),
      shared_word_(shared_word),
      external_pools_(external_pools),
      families_(default_transport_families(g_transport_mode)) {
    transports_.reserve(kRecords);
    searches_.reserve(8);
    // The datagram layer's pools: the set's own, or the process's shared ones when the launch
    // settings chose external pools.
    link_set_ = std::make_unique<LinkPoolSet>(external_pools_);
    for (int i = 0; i < 3; ++i) link_pools_[i] = link_set_->pool(i);
}

NetTransportSet::~NetTransportSet() {
    if (!transports_.empty()) cancel_all();
    // Every transport must have ended, and every ended one settled, before its pools go away. A
    // settle is bounded in real time (kLeaveSettleSeconds and the leave notice's copies), so this
    // ends even when no peer answers any more.
    while (!transports_.empty() || !settling_.empty()) {
        host::sleep_ms(5);
        update(kDrainStep);
    }
    delete dispatcher_;
    for (SearchEntry& e : searches_) {
        e.search->stop();
        delete e.search;
    }
    link_set_.reset();
}

void NetTransportSet::set_dispatcher(TransportDispatcher* d) {
    delete dispatcher_;
    dispatcher_ = d;
}

const TransportFamily* NetTransportSet::family_of(int32_t family) const {
    const TransportFamily* f = families_.family[family == 0 ? 0 : 1];
    return f ? f : &kNoFamily;
}

TransportStartArgs NetTransportSet::start_args() {
    return TransportStartArgs{&session_blocks_, link_pools_, context_, engine_handle_, shared_word_, kind_key_};
}

namespace {

template <typename Request>
int32_t start_with(NamedBlockPool& records, std::vector<TransportRecord*>& transports, NamedBlockPool& blocks,
                   const TransportStartArgs& args,
                   TransportOperation* (*make)(const TransportStartArgs&, const Request&), const Request& request) {
    // A full record pool fails before the transport is asked for anything.
    if (records.used() >= static_cast<int32_t>(records.record_count())) return -1;
    TransportOperation* op = make(args, request);
    if (!op) return -1;
    auto* rec = static_cast<TransportRecord*>(records.take());
    std::memset(static_cast<void*>(rec), 0, sizeof *rec);
    rec->operation = op;
    rec->session_blocks = &blocks;
    rec->id = g_next_transport_id.fetch_add(1);
    rec->state = TransportRecord::kStarting;
    transports.push_back(rec);
    return rec->id;
}

}  // namespace

int32_t NetTransportSet::start_host(const HostRequest& request, int32_t family) {
    return start_with(record_pool_, transports_, session_blocks_, start_args(), family_of(family)->start_host,
                      request);
}

int32_t NetTransportSet::start_join(const JoinRequest& request, int32_t family) {
    return start_with(record_pool_, transports_, session_blocks_, start_args(), family_of(family)->start_join,
                      request);
}

SessionSearch* NetTransportSet::start_search(const SearchRequest& request, int32_t family) {
    SessionSearch* s = family_of(family)->start_search(start_args(), request);
    return s ? add_search(s) : nullptr;
}

SessionSearch* NetTransportSet::add_search(SessionSearch* search) {
    if (!search) return nullptr;
    searches_.push_back(SearchEntry{search, search, false});
    return search;
}

TransportRecord* NetTransportSet::find(int32_t id) const {
    if (id == -1) return nullptr;
    for (TransportRecord* r : transports_)
        if (r->id == id) return r;
    return nullptr;
}

void NetTransportSet::cancel(int32_t id) {
    for (TransportRecord* r : transports_) {
        if (r->id != id) continue;
        r->cancelled = true;
        if (r->state == TransportRecord::kStarting) r->operation->cancel();
    }
}

SessionSearch* NetTransportSet::find_search(SessionSearch* handle) const {
    if (!handle) return nullptr;
    for (const SearchEntry& e : searches_)
        if (e.handle == handle) return e.search;
    return nullptr;
}

void NetTransportSet::stop_search(SessionSearch* handle) {
    for (SearchEntry& e : searches_) {
        if (e.handle != handle) continue;
        e.search->stop();
        e.removed = true;
    }
}

void NetTransportSet::cancel_all() {
    for (TransportRecord* r : transports_) {
        r->cancelled = true;
        if (r->state == TransportRecord::kStarting) r->operation->cancel();
    }
    set_dispatcher(nullptr);
}

bool NetTransportSet::has_work() const {
    for (const TransportRecord* r : transports_)
        if (r->state == TransportRecord::kWindingDown) return true;
    for (const SearchEntry& e : searches_)
        if (e.removed) return true;
    return !settling_.empty();
}

void NetTransportSet::update(float dt) {
    const size_t settling_before = settling_.size();
    for (size_t i = transports_.size(); i-- > 0;) {
        TransportRecord* r = transports_[i];
        r->operation->step(dt, *r);
        const bool gone = r->state == TransportRecord::kEnded || (r->state == TransportRecord::kStopped && r->cancelled);
        if (!gone) continue;
        transports_.erase(transports_.begin() + static_cast<ptrdiff_t>(i));
        // The record goes at once (its identifier finds nothing from now on); the operation may
        // still owe its peers its last messages and is kept until it has settled.
        TransportOperation* op = r->operation;
        record_pool_.give_back(r);
        if (op->settle(dt))
            delete op;
        else
            settling_.push_back(op);
    }
    for (size_t i = settling_.size(); i-- > 0;) {
        // Added in this update: their first step is done.
        if (i >= settling_before) continue;
        if (!settling_[i]->settle(dt)) continue;
        delete settling_[i];
        settling_.erase(settling_.begin() + static_cast<ptrdiff_t>(i));
    }
    for (size_t i = searches_.size(); i-- > 0;) {
        SearchEntry& e = searches_[i];
        e.search->update(dt);
        if (!e.removed) continue;
        e.search->stop();
        const int32_t st = e.search->status();
        if (st != SessionSearch::kDone && st != SessionSearch::kFailed) continue;
        delete e.search;
        searches_.erase(searches_.begin() + static_cast<ptrdiff_t>(i));
    }
    if (dispatcher_ && dispatcher_->update(dt)) {
        dispatcher_->complete();
        delete dispatcher_;
        dispatcher_ = nullptr;
    }
}

int32_t SessionServices::adapter_family() const {
    const TransportContext* c = set_->context();
    return c && c->adapter && c->adapter->kind() > 2 ? 1 : 0;
}
