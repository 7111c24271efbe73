#pragma once
// Board reads of the record service. A `BoardQueryRecord` describes one read: a position range
// (mode 0), the rows of listed members (mode 1) or of the member's friends (mode 2), with the
// service's endpoint and guid and the requesting member. `create_board_read` turns a description
// into the operation that sends it and fills a query's result block. A `MemberListing` is the
// optional list of members that a friends query pages through 100 at a time after its first read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/platform/online_service.h"
#include "online/web/board_requests.h"
#include "online/web/net_result.h"
#include "online/web/row_schema.h"
#include "online/web/service_messages.h"
#include "platform/files/async_operation.h"
#include "script/binding/peer_endpoint.h"

struct RecordRequester;
class RecordOperation;

enum BoardQueryMode : int32_t { kBoardRangeMode = 0, kBoardListedMembersMode = 1, kBoardFriendsMode = 2 };

struct BoardQueryRecord {
    int32_t mode = kBoardRangeMode;
    PeerEndpoint endpoint = PeerEndpoint::none();
    PlatformIdentity member;
    Id16 guid{};
    const RecordSchema* schema = nullptr;
    uint32_t record_size = 0;
    int32_t start = 1;  // 1-based position
    int32_t count = 0;
    std::vector<PlatformIdentity> members;  // mode 1: whose rows to read

    static std::unique_ptr<BoardQueryRecord> create(int32_t mode, const PeerEndpoint& endpoint,
                                                    const PlatformIdentity& member, const Id16& guid,
                                                    const RecordSchema& schema, uint32_t record_size, int32_t start,
                                                    int32_t count);
};

// The connection a service's record requests go out on.
WebConnection service_connection(const OnlineService& service);

// The member text of an identity as board rows carry it: its first 8 bytes as a signed decimal
// number (the inverse of `identity_from_member_text`); "" for an identity of kind 0.
std::string member_text_of(const PlatformIdentity& id);

// The read of a description through the service's connection, filling `block` from the reply
// (`friends`: only the member's friends). A requester whose name is empty gets an operation that
// has already ended cancelled.
std::unique_ptr<RecordOperation> create_board_read(const OnlineService& service,
                                                   std::unique_ptr<BoardQueryRecord> description, QueryResults* block,
                                                   const RecordRequester& requester, bool friends);

// Members listed for a friends query; an operation polled with `update` like the others.
class MemberListing : public AsyncOperation {
public:
    void start() override {}
    uint64_t result() const override { return pack_net_result(net_result()); }
    virtual NetResult net_result() const = 0;
    // Once succeeded: the listed members in order.
    virtual const std::vector<PlatformIdentity>& members() const = 0;
};

// Makes the member listing of a friends query for a service; null for none.
class MemberListingSource {
public:
    virtual ~MemberListingSource() = default;
    virtual std::unique_ptr<MemberListing> list_members(const OnlineService& service) = 0;
};

class PlatformFriends;

// The listing over a platform friends list: loads it when first polled, then lists every friend
// whose identity is set (the 32 identity bytes, kind 1), in the list's order.
class FriendsMemberListing final : public MemberListing {
public:
    explicit FriendsMemberListing(std::unique_ptr<PlatformFriends> friends);
    ~FriendsMemberListing() override;
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override;
    const std::vector<PlatformIdentity>& members() const override { return members_; }

private:
    std::unique_ptr<PlatformFriends> friends_;
    bool started_ = false;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
    std::vector<PlatformIdentity> members_;
};

// Friends listings from the platform: the task-queue SDK's relationships of the service's signed-in
// user when it has one, else the peer SDK's friends when that SDK is loaded, else none.
class PlatformFriendsListingSource final : public MemberListingSource {
public:
    std::unique_ptr<MemberListing> list_members(const OnlineService& service) override;
};

// A friends query (kind 2): one read of the member's friends; with a member listing, then pages of
// the listed members' rows, the requesting member first.
std::unique_ptr<RecordOperation> create_friends_query(const OnlineService& service, const RecordSchema& schema,
                                                      QueryResults* block, int32_t offset, int32_t count,
                                                      const RecordRequester& requester,
                                                      std::unique_ptr<MemberListing> listing);
