// Board read descriptions, the read operation built from one, and the friends query with its
// optional member listing.
#include "online/web/board_query.h"

#include <algorithm>
#include <cstring>

#include "online/net/platform_services.h"
#include "online/web/async_request_queue.h"

WebConnection service_connection(const OnlineService& service) {
    return WebConnection{service.endpoint.value, kServiceRequestFlags, service.list_id};
}

// Only the schema's address is kept, so the schema must outlive the description. `members` starts
// empty; for mode 1 it is filled afterwards, as next_page does.
std::unique_ptr<BoardQueryRecord> BoardQueryRecord::create(int32_t mode, const PeerEndpoint& endpoint,
                                                           const PlatformIdentity& member, const Id16& guid,
                                                           const RecordSchema& schema, uint32_t record_size,
                                                           int32_t start, int32_t count) {
    auto d = std::make_unique<BoardQueryRecord>();
    d->mode = mode;
    d->endpoint = endpoint;
    d->member = member;
    d->guid = guid;
    d->schema = &schema;
    d->record_size = record_size;
    d->start = start;
    d->count = count;
    return d;
}

// The 8 bytes are read in the machine's own byte order, the same way identity_from_member_text
// stores them, so a text such as "42" makes the round trip unchanged.
std::string member_text_of(const PlatformIdentity& id) {
    if (id.kind == 0) return "";
    int64_t v;
    std::memcpy(&v, id.data.data(), sizeof v);
    return std::to_string(v);
}

FriendsMemberListing::FriendsMemberListing(std::unique_ptr<PlatformFriends> friends) : friends_(std::move(friends)) {}

// A load that has not ended is cancelled before friends_ is freed. After cancel() or a finished
// update the state is final and this step is skipped.
FriendsMemberListing::~FriendsMemberListing() {
    if (friends_ && !async_state_is_final(state_)) friends_->cancel();
}

// The first call starts the load and polls it in the same pass; later calls only poll. Members are
// collected once, on the call that sees success, because the final state then ends further calls
// at the top.
bool FriendsMemberListing::update(float) {
    if (async_state_is_final(state_)) return true;
    if (!friends_) {
        state_ = kAsyncFailed;
        result_ = NetResult{kNetNoOperation, 0};
        return true;
    }
    if (!started_) {
        started_ = true;
        if (!friends_->load()) {
            state_ = kAsyncFailed;
            // The list's own error is reported when its kind is non-zero; otherwise
            // kNetNoOperation fills in, so the failed state still carries a result.
            result_ = friends_->error().kind ? friends_->error() : NetResult{kNetNoOperation, 0};
            return true;
        }
    }
    if (!friends_->poll()) return false;
    state_ = friends_->state();
    result_ = friends_->error();
    if (state_ == kAsyncSucceeded)
        for (const FriendEntry& f : friends_->entries()) {
            if (!f.identity.flag) continue;
            PlatformIdentity id;
            // Copies as many bytes as the source array holds, so id.data must be at least that
            // large.
            std::memcpy(id.data.data(), f.identity.bytes, sizeof f.identity.bytes);
            id.kind = 1;
            members_.push_back(id);
        }
    return true;
}

bool FriendsMemberListing::cancel() {
    if (!async_state_is_final(state_)) {
        // Before the first update no load has been started, so there is nothing to cancel in the
        // platform list.
        if (friends_ && started_) friends_->cancel();
        state_ = kAsyncCancelled;
        result_ = g_cancelled_result;
    }
    return true;
}

// platform_user carries the user handle as an integer, and 0 moves the choice on to the peer SDK.
// A friends query given a null listing ends after its first read.
std::unique_ptr<MemberListing> PlatformFriendsListingSource::list_members(const OnlineService& service) {
    std::unique_ptr<PlatformFriends> friends;
    if (service.platform_user != 0)
        friends = std::make_unique<TaskQueueFriends>(
            reinterpret_cast<host::gamesdk::UserHandle>(static_cast<uintptr_t>(service.platform_user)));
    else if (host::peersdk::loaded())
        friends = std::make_unique<PeerFriends>();
    if (!friends) return nullptr;
    return std::make_unique<FriendsMemberListing>(std::move(friends));
}

namespace {

// Reads one described page of a board into a result block.
class BoardReadOperation final : public RecordOperation {
public:
    // The request goes out from the constructor, so a send that fails at once leaves the operation
    // final before its first update.
    BoardReadOperation(const OnlineService& service, std::unique_ptr<BoardQueryRecord> d, QueryResults* block,
                       bool friends)
        : request_(service_connection(service)), description_(std::move(d)), block_(block) {
        const RecordSchema& schema = *description_->schema;
        if (description_->mode == kBoardListedMembersMode) {
            std::vector<std::string> texts;
            texts.reserve(description_->members.size());
            for (const PlatformIdentity& m : description_->members) texts.push_back(member_text_of(m));
            request_.send(schema.name, description_->start, description_->count, &texts, true, schema.variant,
                          friends);
        } else {
            // These modes send no member list. Mode 2 asks for friends by itself, even when
            // `friends` is false.
            request_.send(schema.name, description_->start, description_->count, nullptr, false, schema.variant,
                          friends || description_->mode == kBoardFriendsMode);
        }
        state_ = request_.state() == kWebStateFailed ? kAsyncFailed : kAsyncPending;
        result_ = request_.result();
    }
    bool update(float dt) override {
        if (state_ != kAsyncPending) return true;
        if (!request_.update(dt)) return false;
        // Rows enter block_ only here, on the call that first sees the reply. The block belongs to
        // the caller and must outlive this operation.
        if (request_.state() == kWebStateDone) {
            read_rows_into_block(request_.reply_text(), block_, *description_->schema);
            state_ = kAsyncSucceeded;
        } else {
            state_ = request_.state() == kWebStateCancelled ? kAsyncCancelled : kAsyncFailed;
            result_ = request_.result();
        }
        return true;
    }
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override {
        // Once the state has left pending, update returns before it reaches the request, so a late
        // reply no longer changes the block.
        if (state_ == kAsyncPending) {
            state_ = kAsyncCancelled;
            result_ = g_cancelled_result;
        }
        return true;
    }

private:
    BoardRowsRequest request_;
    std::unique_ptr<BoardQueryRecord> description_;
    QueryResults* block_;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
};

// Kind 2. The first read asks for the member's friends; a member listing, when there is one,
// then feeds reads of the listed members, 100 a page, the requesting member ahead of the first
// page, until `count` members (or all listed) have been asked for.
class FriendsQueryOperation final : public RecordOperation {
public:
    // `service` and `schema` are held by reference and `block` by pointer, so they must outlive
    // the query. The first read is sent right here, while the listing is not polled until that
    // read has ended.
    FriendsQueryOperation(const OnlineService& service, const RecordSchema& schema, QueryResults* block,
                          int32_t offset, int32_t count, const RecordRequester& requester,
                          std::unique_ptr<MemberListing> listing)
        : service_(service),
          schema_(schema),
          block_(block),
          offset_(offset),
          count_(count),
          requester_(requester),
          listing_(std::move(listing)) {
        read_ = create_board_read(service_, describe(kBoardFriendsMode), block_, requester_, true);
        if (!read_) fail(NetResult{kNetNoOperation, 0});
    }
    // Alternates between two waits: a read in flight is polled alone, and only when it is gone is
    // the listing polled. A listing that has succeeded answers true again on later calls, so each
    // return to it sends the next page.
    bool update(float dt) override {
        if (async_state_is_final(state_)) return true;
        if (read_) {
            if (read_->update(dt)) {
                state_ = read_->state();
                result_ = read_->net_result();
                // While a listing is left there is more to ask for, so success goes back to
                // pending. A failed or cancelled read keeps its final state and ends the query
                // even if pages remain.
                if (state_ == kAsyncSucceeded && listing_) state_ = kAsyncPending;
                read_.reset();
            }
        } else if (listing_ && listing_->update(dt)) {
            if (listing_->state() != kAsyncSucceeded) {
                state_ = listing_->state();
                result_ = listing_->net_result();
                listing_.reset();
            } else {
                next_page();
            }
        }
        return async_state_is_final(state_);
    }
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override {
        bool done = true;
        if (read_) done = read_->cancel() && done;
        // The call stands to the left of && so that the listing is cancelled even when the read's
        // cancel returned false.
        if (listing_) done = listing_->cancel() && done;
        read_.reset();
        listing_.reset();
        if (!async_state_is_final(state_)) {
            state_ = kAsyncCancelled;
            result_ = g_cancelled_result;
        }
        return done;
    }
    int32_t row_total() const override { return total_; }
    int32_t rows_before() const override { return previous_; }

private:
    // The identity is dereferenced unchecked, so the service must have one by the time a query is
    // made.
    std::unique_ptr<BoardQueryRecord> describe(int32_t mode) const {
        PlatformIdentity member = *service_.identity();
        Id16 guid{};
        service_.guid(&guid);
        // Turns the 0-based offset into a 1-based position, at least 1: offset 0 gives 1, 20 gives
        // 21 and -5 gives 1.
        return BoardQueryRecord::create(mode, service_.endpoint, member, guid, schema_, block_->record_size,
                                        std::max(1, offset_ + 1), kFriendsPageSize);
    }
    void fail(NetResult r) {
        state_ = kAsyncFailed;
        result_ = r;
        listing_.reset();
    }
    // Sends the read for the next slice of the listing. With count_ 250 and 300 listed members,
    // total_ becomes 250 and the slices are 0-99, 100-199 and 200-249, with previous_ at 0, 100
    // and 200. Rows are appended to the same block, so the pages and the first read share its
    // capacity.
    void next_page() {
        const std::vector<PlatformIdentity>& listed = listing_->members();
        auto d = describe(kBoardListedMembersMode);
        // The requesting member comes on top of the slice and is not counted in done_ or total_,
        // so an empty listing still sends one read, for that member alone.
        if (first_page_) d->members.push_back(*service_.identity());
        first_page_ = false;
        // The size is capped before the cast, so a huge listing can't turn into a negative count.
        total_ = std::min(count_, static_cast<int32_t>(std::min<size_t>(listed.size(), INT32_MAX)));
        const int32_t next = std::min(done_ + kFriendsPageSize, total_);
        for (int32_t i = done_; i < next; ++i) d->members.push_back(listed[static_cast<size_t>(i)]);
        previous_ = done_;
        done_ = next;
        read_ = create_board_read(service_, std::move(d), block_, requester_, true);
        // A missing listing_ marks the last page: update then lets this read's success stand as
        // the query's end. The reset must follow the copying above, because `listed` refers into
        // the listing.
        if (done_ >= total_) listing_.reset();
        if (!read_) fail(NetResult{kNetNoOperation, 0});
    }

    const OnlineService& service_;
    const RecordSchema& schema_;
    QueryResults* block_;
    int32_t offset_, count_;
    RecordRequester requester_;
    std::unique_ptr<MemberListing> listing_;
    std::unique_ptr<RecordOperation> read_;
    bool first_page_ = true;
    // Stays -1 until the listing has succeeded and the first page is built, so row_total can tell
    // "not known yet" from 0.
    int32_t total_ = -1;
    int32_t previous_ = 0;
    int32_t done_ = 0;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
};

}  // namespace

// Missing parts give null, which FriendsQueryOperation turns into a failure. An empty requester
// name gives a real operation instead, so the caller polls it like the others and no request is
// sent.
std::unique_ptr<RecordOperation> create_board_read(const OnlineService& service,
                                                   std::unique_ptr<BoardQueryRecord> description, QueryResults* block,
                                                   const RecordRequester& requester, bool friends) {
    if (!description || !description->schema || !block) return nullptr;
    if (requester.name.empty()) return std::make_unique<ImmediateResult>(kAsyncCancelled, g_cancelled_result);
    return std::make_unique<BoardReadOperation>(service, std::move(description), block, friends);
}

std::unique_ptr<RecordOperation> create_friends_query(const OnlineService& service, const RecordSchema& schema,
                                                      QueryResults* block, int32_t offset, int32_t count,
                                                      const RecordRequester& requester,
                                                      std::unique_ptr<MemberListing> listing) {
    return std::make_unique<FriendsQueryOperation>(service, schema, block, offset, count, requester,
                                                   std::move(listing));
}
