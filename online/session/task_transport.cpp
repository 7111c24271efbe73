#include "online/session/task_transport.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "host/core/hex_text.h"
#include "host/gamesdk/task_queue.h"
#include "online/net/socket_session.h"
#include "online/session/session_requests.h"
#include "online/session/socket_transport.h"
#include "script/binding/engine_services.h"

namespace hg = host::gamesdk;

namespace {

constexpr const char* kListingWord = "taskq";
constexpr size_t kListingNameBytes = 127;
constexpr int32_t kServiceFailed = 0x10001;  // detail: the service's result
// Completions a step runs at most, as every caller of a task queue does.
constexpr int kDispatchesPerStep = 8;

void dispatch_queue(hg::TaskQueueHandle queue) {
    for (int i = 0; i < kDispatchesPerStep && hg::dispatch(queue); ++i) {
    }
}

hg::SessionReference reference_named(const std::string& name) {
    hg::SessionReference r{};
    std::snprintf(r.scid, sizeof r.scid, "%s", kTaskSessionScid);
    std::snprintf(r.template_name, sizeof r.template_name, "%s", kTaskSessionTemplate);
    std::snprintf(r.name, sizeof r.name, "%s", name.c_str());
    return r;
}

// Exactly `size` bytes from their hexadecimal text.
bool bytes_of(const std::string& text, uint8_t* out, size_t size) {
    std::string bytes;
    if (!host::read_hex_text(text, &bytes) || bytes.size() != size) return false;
    std::memcpy(out, bytes.data(), size);
    return true;
}

// The platform side of one operation: its task queue and a service context of the store's user.
// The document it joined is left when it goes.
class ServiceLink {
public:
    ServiceLink() : user_(hg::session_store_user()) {
        if (user_ == 0 || host::failed(hg::create_task_queue(&queue_))) return;
        hg::UserHandle handle = nullptr;
        if (host::failed(hg::user_handle_for(user_, &handle))) return;
        hg::create_service_context(handle, &context_);
        hg::close_user_handle(handle);
    }
    ~ServiceLink() {
        leave();
        if (context_) hg::close_service_context(context_);
        if (queue_) hg::close_task_queue(queue_);  // drops what is still pending on it
    }
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    bool ok() const { return queue_ && context_; }
    void dispatch_completions() {
        if (queue_) dispatch_queue(queue_);
    }
    // Joins the document, with this member's properties when given. The service's refusal.
    host::HResult join(const hg::SessionReference& reference, const char* properties) {
        reference_ = reference;
        host::HResult hr = hg::write_session_async(context_, nullptr, reference_, 0, block(&join_block_));
        join_started_ = host::succeeded(hr);
        if (host::succeeded(hr) && properties) {
            hr = hg::set_member_properties_async(context_, reference_, properties, block(&properties_block_));
            properties_started_ = host::succeeded(hr);
        }
        joined_ = host::succeeded(hr);
        return hr;
    }
    // The service's result of a join or properties change that completed failed (the document
    // could not be stored); kOk while they run or once they succeeded. Read after the completions
    // were dispatched.
    host::HResult join_failure() const {
        for (const auto& [started, b] : {std::pair{join_started_, &join_block_}, {properties_started_, &properties_block_}}) {
            if (!started) continue;
            const host::HResult hr = hg::get_async_status(b);
            if (hr != host::kErrorPending && host::failed(hr)) return hr;
        }
        return host::kOk;
    }
    // Reads the joined document again, when no read is running: the host's check that the service
    // still keeps it (its folder may have gone).
    void check() {
        if (!joined_ || checking_) return;
        checking_ = host::succeeded(hg::read_session_async(context_, reference_, block(&check_block_)));
    }
    // What the last check found once it completed: the service's failure, or whether the document
    // is as a search reads it: of this build's template, this member in it, and `properties` as
    // its member properties (else `change` says what differs).
    enum class Found { kRunning, kListed, kChanged, kFailed };
    Found check_found(const std::string& properties, host::HResult* failure, const char** change) {
        if (!checking_) return Found::kRunning;
        const host::HResult hr = hg::get_async_status(&check_block_);
        if (hr == host::kErrorPending) return Found::kRunning;
        checking_ = false;
        hg::MultiplayerSessionHandle session = nullptr;
        *failure = host::failed(hr) ? hr : hg::session_result(&check_block_, &session);
        if (host::failed(*failure) || !session) return Found::kFailed;
        const hg::SessionReference* reference = hg::session_reference(session);
        const char* mine = hg::session_member_properties(session, user_);
        *change = std::strncmp(reference->template_name, reference_.template_name, sizeof reference->template_name) != 0
                      ? "it is of another template"
                  : !hg::session_joined_by(session, user_) ? "it no longer has the host in it"
                  : !mine                                  ? "it holds no listing of the host"
                  : properties != mine                     ? "the host's listing in it is another"
                                                           : nullptr;
        hg::close_session(session);
        return *change ? Found::kChanged : Found::kListed;
    }
    void leave() {
        if (!joined_) return;
        joined_ = false;
        hg::leave_session_async(context_, reference_, block(&leave_block_));
    }
    hg::AsyncBlock* block(hg::AsyncBlock* b) const {
        std::memset(b, 0, sizeof *b);
        b->queue = queue_;
        return b;
    }
    hg::ServiceContextHandle context() const { return context_; }

private:
    hg::UserId user_;
    hg::TaskQueueHandle queue_ = nullptr;
    hg::ServiceContextHandle context_ = nullptr;
    hg::SessionReference reference_{};
    hg::AsyncBlock join_block_{}, properties_block_{}, leave_block_{}, check_block_{};
    bool joined_ = false;
    bool checking_ = false;
    bool join_started_ = false;
    bool properties_started_ = false;
};

// Runs a socket operation and keeps the platform's document in step with it: joined once the
// operation is connected, left once it is over.
class TaskOperation : public TransportOperation {
public:
    explicit TaskOperation(TransportOperation* inner) : inner_(inner) {}
    void step(float dt, TransportRecord& r) override {
        inner_->step(dt, r);
        link_.dispatch_completions();
        if (r.state == TransportRecord::kConnected && !joined_) {
            joined_ = true;
            const host::HResult hr = join_document();
            if (host::failed(hr)) end_unlisted(r, hr);
        } else if (joined_ && !ended_ && !r.over() && !r.cancelled) {
            // The service stores the document as the change completes: one it could not store
            // leaves the session as unlisted as a refused call.
            host::HResult hr = link_.join_failure();
            // A host reads its document again every kCheckSeconds: one the service lost (its
            // folder went, or became a file) ends the hosting, as a document it could not store.
            // One that another process changed so that a search passes it by is written again,
            // reported; changed again by the next check, it ends the hosting.
            if (const std::string* listing = host_listing(); !host::failed(hr) && listing) {
                since_check_ += dt;
                const char* change = nullptr;
                const ServiceLink::Found found = link_.check_found(*listing, &hr, &change);
                if (found == ServiceLink::Found::kChanged && written_again_) {
                    engine_report_error("transport task_platform: another process changed the host's session document "
                                        "again after the host wrote it again (%s); the session ends",
                                        change);
                    end_unlisted(r, hg::kErrorPreconditionFailed, false);
                } else if (found == ServiceLink::Found::kChanged) {
                    hr = join_document();
                    engine_report_error("transport task_platform: another process changed the host's session document "
                                        "(%s), so that no search would find it; the host writes it again",
                                        change);
                }
                if (found != ServiceLink::Found::kRunning) written_again_ = found == ServiceLink::Found::kChanged;
                if (!ended_ && since_check_ >= kCheckSeconds) {
                    since_check_ = 0.0f;
                    link_.check();
                }
            }
            if (host::failed(hr) && !ended_) end_unlisted(r, hr);
        }
        if (r.over() || r.cancelled) link_.leave();
    }
    void cancel() override { inner_->cancel(); }
    bool settle(float dt) override {
        link_.dispatch_completions();
        return inner_->settle(dt);
    }
    SessionConnection* connection() override { return inner_->connection(); }
    bool ok() const { return link_.ok(); }

protected:
    static constexpr float kCheckSeconds = 2.0f;
    virtual host::HResult join_document() = 0;
    virtual const char* role() const = 0;
    // The host's member properties, which a search finds it by: a host checks its document holds
    // them. Null for a guest.
    virtual const std::string* host_listing() const { return nullptr; }
    ServiceLink link_;
    std::unique_ptr<TransportOperation> inner_;  // goes before the link leaves the document

private:
    // Nobody could find or follow the session: end it rather than run it unlisted.
    void end_unlisted(TransportRecord& r, host::HResult hr, bool refused = true) {
        ended_ = true;
        inner_->cancel();
        r.result = NetResult{kServiceFailed, static_cast<int32_t>(hr)};
        r.state = TransportRecord::kStopped;
        r.session_ended = true;
        if (refused)
            engine_report_error("transport task_platform: the platform's session service refused the %s's session "
                                "document (result 0x%08x); the session ends",
                                role(), static_cast<uint32_t>(hr));
    }

    bool joined_ = false;
    bool ended_ = false;
    bool written_again_ = false;  // the last check found the document changed and wrote it again
    float since_check_ = 0.0f;
};

class TaskHostOperation final : public TaskOperation {
public:
    TaskHostOperation(TransportOperation* inner, const HostRequest& request, int32_t kind_key)
        : TaskOperation(inner), kind_key_(kind_key) {
        std::memcpy(identity_, request.local.id.bytes, sizeof identity_);
        name_.assign(request.local.name, strnlen(request.local.name, sizeof request.local.name));
    }

private:
    const char* role() const override { return "host"; }
    const std::string* host_listing() const override { return listing_.empty() ? nullptr : &listing_; }
    host::HResult join_document() override {
        NetAddress bound;
        if (!socket_host_bound_address(inner_.get(), &bound)) return host::kErrorUnexpected;
        TaskSessionListing listing;
        listing.version = kSocketSessionVersion;
        listing.kind_key = kind_key_;
        listing.port = bound.port();
        std::memcpy(listing.identity, identity_, sizeof identity_);
        listing.name = name_;
        // The host's document is named by its identity: no other host's can be the same.
        listing_ = format_task_listing(listing);
        return link_.join(reference_named(host::hex_text(identity_, sizeof identity_)), listing_.c_str());
    }

    std::string listing_;
    int32_t kind_key_;
    uint8_t identity_[32] = {};
    std::string name_;
};

// One listed session: the host's document and where its session listens.
class TaskSearchResult final : public SearchResult {
public:
    TaskSearchResult(const hg::SessionReference& reference, const TaskSessionListing& listing)
        : reference_(reference), listing_(listing) {}
    const uint8_t* member_id() const override { return listing_.identity; }
    const char* name() const override { return listing_.name.c_str(); }
    SearchResult* copy() const override { return new TaskSearchResult(*this); }

    const hg::SessionReference& reference() const { return reference_; }
    const TaskSessionListing& listing() const { return listing_; }

private:
    hg::SessionReference reference_;
    TaskSessionListing listing_;
};

class TaskJoinOperation final : public TaskOperation {
public:
    TaskJoinOperation(TransportOperation* inner, const hg::SessionReference& reference)
        : TaskOperation(inner), reference_(reference) {}

private:
    const char* role() const override { return "guest"; }
    host::HResult join_document() override { return link_.join(reference_, nullptr); }
    hg::SessionReference reference_;
};

// Lists the documents of this build's template that someone is in, then reads them one by one
// and keeps the hosts' listings of this protocol version and session kind (never our own). A
// host that ended without leaving its document stays listed, so the hosts listed are asked over
// their sockets, as a socket search asks its hosts, and only those that answer are results.
class TaskSessionSearch final : public SessionSearch {
public:
    TaskSessionSearch(const TransportStartArgs& args, const uint8_t* own_identity)
        : args_(args), key_(args.kind_key) {
        std::memcpy(own_, own_identity, sizeof own_);
        const host::HResult hr = link_.ok() ? hg::find_sessions_async(link_.context(), kTaskSessionTemplate,
                                                                      link_.block(&block_))
                                            : host::kErrorUnexpected;
        if (host::failed(hr)) fail(hr);
    }
    ~TaskSessionSearch() override {
        for (SearchResult* r : results_) delete r;
    }

    void update(float dt) override {
        if (done_ || failed_) return;
        if (probe_) return update_probe(dt);
        link_.dispatch_completions();
        if (!listed_) {
            const host::HResult outcome = hg::get_async_status(&block_);
            if (outcome == host::kErrorPending) return;
            if (host::failed(outcome)) return fail(outcome);
            listed_ = true;
            size_t size = 0;
            hg::get_async_result_size(&block_, &size);
            references_.resize(size / sizeof(hg::SessionReference));
            if (host::failed(hg::get_async_result(&block_, references_.data(),
                                                references_.size() * sizeof(hg::SessionReference), nullptr)))
                references_.clear();
        }
        for (Read& read : reads_) {
            if (!read.busy) continue;
            const host::HResult outcome = hg::get_async_status(&read.block);
            if (outcome == host::kErrorPending) continue;
            read.busy = false;
            if (host::succeeded(outcome)) take_listings(read);  // a document gone meanwhile is left out
        }
        read_next();
    }
    void stop() override { done_ = true; }
    // False when the service refused the listing (or there is no signed-in user to ask as).
    bool started() const { return !failed_; }
    int32_t status() const override { return failed_ ? kFailed : done_ ? kDone : 1; }
    NetResult result() const override { return result_; }
    int32_t result_count() const override { return done_ ? static_cast<int32_t>(results_.size()) : 0; }
    SearchResult* take_result(int32_t i) override {
        if (i < 0 || i >= result_count()) return nullptr;
        return std::exchange(results_[static_cast<size_t>(i)], nullptr);
    }

private:
    void fail(host::HResult hr) {
        failed_ = true;
        result_ = NetResult{kServiceFailed, static_cast<int32_t>(hr)};
    }
    // Keeps kReadsInFlight documents reading (as many as a step's dispatch completes, so a
    // folder of thousands of stale documents is read in a few seconds, a bounded number a
    // frame); after the last, asks the listed hosts.
    void read_next() {
        bool reading = false;
        for (Read& read : reads_) {
            while (!read.busy && next_ < references_.size()) {
                read.reference = references_[next_++];
                read.busy = host::succeeded(
                    hg::read_session_async(link_.context(), read.reference, link_.block(&read.block)));
            }
            reading = reading || read.busy;
        }
        if (reading) return;
        if (listed_hosts_.empty()) {
            done_ = true;
            return;
        }
        std::vector<NetAddress> hosts;
        for (const auto& [reference, listing] : listed_hosts_) hosts.push_back(NetAddress::ipv4(127, 0, 0, 1, listing.port));
        probe_.reset(start_socket_search_at(args_, SearchRequest{nullptr, 0}, std::move(hosts)));
    }
    // The listed hosts that answered, as results.
    void update_probe(float dt) {
        probe_->update(dt);
        if (probe_->status() == kFailed) {
            failed_ = true;
            result_ = probe_->result();
            return;
        }
        if (probe_->status() != kDone) return;
        for (int32_t i = 0; i < probe_->result_count(); ++i) {
            std::unique_ptr<SearchResult> answer(probe_->take_result(i));
            if (!answer) continue;
            for (const auto& [reference, listing] : listed_hosts_)
                if (listing.port == socket_result_port(answer.get()) &&
                    std::memcmp(listing.identity, answer->member_id(), sizeof listing.identity) == 0)
                    results_.push_back(new TaskSearchResult(reference, listing));
        }
        done_ = true;
    }
    struct Read {
        hg::AsyncBlock block{};
        hg::SessionReference reference{};
        bool busy = false;
    };
    static constexpr size_t kReadsInFlight = kDispatchesPerStep;

    void take_listings(const Read& read) {
        const hg::SessionReference& reference = read.reference;
        hg::MultiplayerSessionHandle session = nullptr;
        if (host::failed(hg::session_result(&read.block, &session)) || !session) return;
        for (uint32_t i = 0; i < hg::session_properties_count(session); ++i) {
            TaskSessionListing listing;
            if (!parse_task_listing(hg::session_properties_at(session, i), &listing)) continue;
            if (listing.version != kSocketSessionVersion || listing.kind_key != key_ ||
                std::memcmp(listing.identity, own_, sizeof own_) == 0)
                continue;
            listed_hosts_.emplace_back(reference, listing);
        }
        hg::close_session(session);
    }

    ServiceLink link_;
    hg::AsyncBlock block_{};
    TransportStartArgs args_;
    int32_t key_;
    uint8_t own_[32] = {};
    std::vector<hg::SessionReference> references_;
    size_t next_ = 0;
    Read reads_[kReadsInFlight];
    std::vector<std::pair<hg::SessionReference, TaskSessionListing>> listed_hosts_;
    std::unique_ptr<SessionSearch> probe_;
    std::vector<SearchResult*> results_;
    NetResult result_{};
    bool listed_ = false;
    bool done_ = false;
    bool failed_ = false;
};

TransportOperation* start_task_host(const TransportStartArgs& args, const HostRequest& request) {
    // The session listens on a free loopback port; the document tells searches which.
    TransportOperation* inner = start_socket_host_at(args, request, NetAddress::ipv4(127, 0, 0, 1, 0));
    if (!inner) return nullptr;
    auto op = std::make_unique<TaskHostOperation>(inner, request, args.kind_key);
    return op->ok() ? op.release() : nullptr;
}

TransportOperation* start_task_join(const TransportStartArgs& args, const JoinRequest& request) {
    const auto* target = dynamic_cast<const TaskSearchResult*>(request.candidate);
    if (!target) return nullptr;
    const TaskSessionListing& l = target->listing();
    TransportOperation* inner = start_socket_join_at(args, request, NetAddress::ipv4(127, 0, 0, 1, l.port),
                                                     l.identity, l.name.c_str(), l.kind_key);
    if (!inner) return nullptr;
    auto op = std::make_unique<TaskJoinOperation>(inner, target->reference());
    return op->ok() ? op.release() : nullptr;
}

SessionSearch* start_task_search(const TransportStartArgs& args, const SearchRequest& request) {
    static const uint8_t kNone[32] = {};
    const uint8_t* own = request.profile ? request.profile->info.id.bytes : kNone;
    auto search = std::make_unique<TaskSessionSearch>(args, own);
    return search->started() ? search.release() : nullptr;
}

const TransportFamily kTaskFamily = {start_task_host, start_task_join, start_task_search};

}  // namespace

const TransportFamily* task_transport_family() { return &kTaskFamily; }

std::string format_task_listing(const TaskSessionListing& l) {
    const std::string name = l.name.substr(0, kListingNameBytes);
    return std::string(kListingWord) + " " + std::to_string(l.version) + " " + std::to_string(l.kind_key) + " " +
           std::to_string(l.port) + " " + host::hex_text(l.identity, sizeof l.identity) + " " +
           (name.empty() ? "-" : host::hex_text(name.data(), name.size()));
}

bool parse_task_listing(const char* text, TaskSessionListing* out) {
    if (!text) return false;
    std::istringstream words(text);
    std::string word, identity, name, rest;
    long long version = 0, key = 0, port = 0;
    if (!(words >> word >> version >> key >> port >> identity >> name) || word != kListingWord || (words >> rest))
        return false;
    if (version < 0 || version > 255 || key < INT32_MIN || key > INT32_MAX || port <= 0 || port > 65535) return false;
    TaskSessionListing l;
    l.version = static_cast<int32_t>(version);
    l.kind_key = static_cast<int32_t>(key);
    l.port = static_cast<uint16_t>(port);
    if (!bytes_of(identity, l.identity, sizeof l.identity)) return false;
    if (name != "-") {
        if (name.size() / 2 > kListingNameBytes || !host::read_hex_text(name, &l.name)) return false;
        if (l.name.find('\0') != std::string::npos) return false;
    }
    *out = std::move(l);
    return true;
}
