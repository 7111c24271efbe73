#pragma once
// The container of every running network operation of an online session: the transport
// operations that host or join a session and the searches for sessions, each advanced every frame
// and removed once it has ended, together with the fixed pools the transports take their session
// blocks, operation records and datagram buffers from. `SessionServices` is the facade the rest of
// the session layer starts and finds operations through.
#include <cstdint>
#include <memory>
#include <vector>

#include "online/net/block_pool.h"
#include "online/net/link_pools.h"
#include "online/web/net_result.h"

class SessionConnection;
class NetSimulator;
class NetBackend;
struct TransportRecord;
struct HostRequest;
struct JoinRequest;
struct SearchRequest;
struct SessionDescription;

// The network adapter of the online session; a kind above 2 selects the second transport family.
class NetworkAdapter {
public:
    virtual ~NetworkAdapter() = default;
    virtual int32_t kind() const = 0;
};

// What the online session hands every transport: the adapter, the description, an optional
// listener, the link simulator and a few switches.
struct TransportContext {
    struct Cursor {
        void* pointer = nullptr;
        int32_t index = -1;
        uint8_t flags[2] = {0, 0};
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void update(float dt) = 0;
        virtual void on_peers_reset() = 0;
    };
    std::unique_ptr<Cursor> cursor = std::make_unique<Cursor>();
    const SessionDescription* description = nullptr;
    NetworkAdapter* adapter = nullptr;
    Listener* listener = nullptr;
    NetSimulator* simulator = nullptr;
    bool transport_flag = false;
    bool use_alternate_port = false;
    NetBackend* backend = nullptr;
};

// A transport's running host or join operation. Its step moves the record's state and result.
class TransportOperation {
public:
    virtual ~TransportOperation() = default;
    virtual void step(float dt, TransportRecord& record) = 0;
    // Stops the operation at once; the step then winds it down to state 3.
    virtual void cancel() = 0;
    // The session connection once the operation has one; null before and after.
    virtual SessionConnection* connection() = 0;
    // After its record is gone: one step of ending what the operation still owes its peers (a
    // connection delivering its last messages and its leave notice). True once nothing is left and
    // the operation may be destroyed; the default owes nothing.
    virtual bool settle(float dt) {
        (void)dt;
        return true;
    }
};

// One found session of a search.
class SearchResult {
public:
    virtual ~SearchResult() = default;
    virtual const uint8_t* member_id() const = 0;  // 32 bytes: the host's identifier
    virtual const char* name() const = 0;
    // A copy the caller owns (a new reference to the same session), or null when the result
    // cannot be copied.
    virtual SearchResult* copy() const { return nullptr; }
};

// A running search for sessions.
class SessionSearch {
public:
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kFailed = 5;
    virtual ~SessionSearch() = default;
    virtual void update(float dt) = 0;
    virtual void stop() = 0;
    // 0 results ready, 5 failed, any other value running.
    virtual int32_t status() const = 0;
    virtual NetResult result() const = 0;
    virtual int32_t result_count() const = 0;
    // Hands result i over to the caller (owned); null when there is none.
    virtual SearchResult* take_result(int32_t i) = 0;
};

// Everything a transport factory is given.
struct TransportStartArgs {
    NamedBlockPool* session_blocks;
    NamedBlockPool* const* link_pools;  // three pools, or nulls
    TransportContext* context;
    void* engine_handle;
    uint64_t* shared_word;
    int32_t kind_key;  // the set's session kind key: sessions of another kind are not joined
};

// The factories of one transport family. A factory that returns null makes the start fail.
struct TransportFamily {
    TransportOperation* (*start_host)(const TransportStartArgs& args, const HostRequest& request);
    TransportOperation* (*start_join)(const TransportStartArgs& args, const JoinRequest& request);
    SessionSearch* (*start_search)(const TransportStartArgs& args, const SearchRequest& request);
};

// The families of the configured transport mode (index 0: adapter kinds up to 2, index 1: above).
// Mode 3 runs the peer-SDK family on both indices, mode 2 the socket family and mode 4 the
// task-queue family; the other modes start nothing.
struct TransportFamilies {
    const TransportFamily* family[2];
};
TransportFamilies default_transport_families(uint8_t transport_mode);

struct TransportRecord {
    static constexpr int32_t kStarting = 0;
    static constexpr int32_t kConnected = 1;
    static constexpr int32_t kWindingDown = 2;
    static constexpr int32_t kEnded = 3;
    static constexpr int32_t kStopped = 4;

    TransportOperation* operation;
    uint64_t zero_words[2];
    NamedBlockPool* session_blocks;
    int32_t id;
    int32_t state;
    bool cancelled;
    NetResult result;
    uint64_t zero_word;
    // The transport ended the session the record holds (its result tells why): whoever is
    // attached to it detaches rather than stay in a session nobody can follow.
    bool session_ended;

    SessionConnection* connection() const { return operation ? operation->connection() : nullptr; }
    bool over() const { return state >= kWindingDown; }
};

struct SearchEntry {
    SessionSearch* search;
    SessionSearch* handle;
    bool removed;
};

// An optional job of the set, advanced until its update answers true.
class TransportDispatcher {
public:
    virtual ~TransportDispatcher() = default;
    virtual bool update(float dt) = 0;
    virtual void complete() = 0;
};

class NetTransportSet {
public:
    static constexpr int32_t kSessionBlocks = 8;
    static constexpr int32_t kRecords = 32;
    // The step the set advances itself by while its destruction waits for the transports.
    static constexpr float kDrainStep = 0.005f;

    NetTransportSet(void* engine_handle, TransportContext* context, uint64_t* shared_word, bool external_pools);
    ~NetTransportSet();
    NetTransportSet(const NetTransportSet&) = delete;
    NetTransportSet& operator=(const NetTransportSet&) = delete;

    void set_families(const TransportFamilies& families) { families_ = families; }
    void update(float dt);

    int32_t start_host(const HostRequest& request, int32_t family);
    int32_t start_join(const JoinRequest& request, int32_t family);
    SessionSearch* start_search(const SearchRequest& request, int32_t family);
    SessionSearch* add_search(SessionSearch* search);

    TransportRecord* find(int32_t id) const;
    void cancel(int32_t id);
    void release(int32_t id) { cancel(id); }
    SessionSearch* find_search(SessionSearch* handle) const;
    void stop_search(SessionSearch* handle);
    void cancel_all();
    // True while a record winds down, a removed search stops or an ended operation settles.
    bool has_work() const;

    int32_t count_transports() const { return static_cast<int32_t>(transports_.size()); }
    // Operations whose records are gone that still deliver what they owe their peers.
    int32_t count_settling() const { return static_cast<int32_t>(settling_.size()); }
    int32_t count_searches() const { return static_cast<int32_t>(searches_.size()); }
    int32_t kind_key() const { return kind_key_; }
    void set_kind_key(int32_t key) { kind_key_ = key; }
    TransportContext* context() const { return context_; }
    uint64_t* shared_word() const { return shared_word_; }
    void set_dispatcher(TransportDispatcher* d);
    const NamedBlockPool& record_pool() const { return record_pool_; }
    const NamedBlockPool& session_blocks() const { return session_blocks_; }
    const NamedBlockPool* link_pool(int32_t i) const { return link_pools_[i]; }

private:
    TransportStartArgs start_args();
    const TransportFamily* family_of(int32_t family) const;

    std::vector<TransportRecord*> transports_;
    std::vector<SearchEntry> searches_;
    std::vector<TransportOperation*> settling_;  // advanced every update until they settle
    NamedBlockPool session_blocks_;
    NamedBlockPool record_pool_;
    std::unique_ptr<LinkPoolSet> link_set_;
    NamedBlockPool* link_pools_[3] = {nullptr, nullptr, nullptr};
    void* engine_handle_;
    TransportContext* context_;
    uint64_t* shared_word_;
    TransportDispatcher* dispatcher_ = nullptr;
    int32_t kind_key_ = -1;
    bool external_pools_;
    TransportFamilies families_;
};

// The facade the session layer uses: the forms without a family choose it by the adapter's kind.
class SessionServices {
public:
    explicit SessionServices(NetTransportSet* set) : set_(set) {}
    NetTransportSet* set() const { return set_; }

    int32_t count_transports() const { return set_->count_transports(); }
    int32_t count_searches() const { return set_->count_searches(); }
    int32_t count_settling() const { return set_->count_settling(); }
    TransportRecord* find(int32_t id) const { return set_->find(id); }
    void cancel(int32_t id) { set_->cancel(id); }
    // Releasing an identifier cancels its record; -1 releases nothing.
    void release(int32_t id) {
        if (id != -1) set_->cancel(id);
    }
    SessionSearch* find_search(SessionSearch* handle) const { return set_->find_search(handle); }
    void stop_search(SessionSearch* handle) { set_->stop_search(handle); }
    int32_t start_host(const HostRequest& r) { return set_->start_host(r, adapter_family()); }
    int32_t start_host_a(const HostRequest& r) { return set_->start_host(r, 0); }
    int32_t start_host_b(const HostRequest& r) { return set_->start_host(r, 1); }
    int32_t start_join(const JoinRequest& r) { return set_->start_join(r, adapter_family()); }
    int32_t start_join_a(const JoinRequest& r) { return set_->start_join(r, 0); }
    int32_t start_join_b(const JoinRequest& r) { return set_->start_join(r, 1); }
    SessionSearch* start_search(const SearchRequest& r) { return set_->start_search(r, adapter_family()); }
    SessionSearch* start_search_a(const SearchRequest& r) { return set_->start_search(r, 0); }
    SessionSearch* start_search_b(const SearchRequest& r) { return set_->start_search(r, 1); }
    SessionSearch* add_search(SessionSearch* s) { return set_->add_search(s); }
    TransportContext* context() const { return set_->context(); }
    uint64_t* shared_word() const { return set_->shared_word(); }
    int32_t kind_key() const { return set_->kind_key(); }
    void set_kind_key(int32_t key) { set_->set_kind_key(key); }
    bool has_work() const { return set_->has_work(); }
    void cancel_all() { set_->cancel_all(); }
    void update(float dt) { set_->update(dt); }
    // The connection of a record, or null.
    SessionConnection* connection(int32_t id) const {
        TransportRecord* r = find(id);
        return r ? r->connection() : nullptr;
    }

private:
    int32_t adapter_family() const;
    NetTransportSet* set_;
};

// The next identifier a transport record will get (identifiers never repeat in the process).
int32_t peek_next_transport_id();
