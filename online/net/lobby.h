#pragma once
// Lobbies of the peer SDK, the three operations that lead to a running PeerSessionConnection:
// LobbySession creates a lobby, publishes the session's data in it and starts the connection as
// host; LobbySearch lists the lobbies that suit the local game; LobbyJoinRequest enters a chosen
// lobby, asks its owner for admission and, once accepted, builds the connection as client. Each
// reports a public state and, on failure, an error pair. The SDK's callbacks reach them only
// while its callback pump runs (host::peersdk::run_callbacks), on the main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "online/net/peer_session_connection.h"

// Error codes of the lobby operations.
constexpr int32_t kLobbySdkRefused = 0x10001;  // details below, or the SDK's own code
constexpr int32_t kLobbySdkMissing = 0x10002;
constexpr int32_t kLobbyCreateRefused = 0x10003;
constexpr int32_t kLobbyCreateLimited = 0x20007;
constexpr int32_t kLobbyCreateUnavailable = 0x2000F;
constexpr int32_t kLobbyJoinTimedOut = 0x80002;
constexpr int32_t kLobbyNoSessionBlock = 0x8000001;
constexpr int32_t kDetailSendFailed = -1;
constexpr int32_t kDetailOwnLobby = -2;
constexpr int32_t kDetailSearchFailed = -3;
constexpr int32_t kDetailRequestNotSent = -4;
constexpr int32_t kDetailSearchCancelled = -5;
constexpr int32_t kDetailAlreadyJoined = -6;

constexpr float kJoinTimeoutSeconds = 40.0f;
constexpr float kJoinResendSeconds = 1.0f;
constexpr int32_t kMaxListingText = 254;

// The lobby keys the hosts publish and the searches read.
constexpr const char* kLobbyKeyGame = "game";
constexpr const char* kLobbyKeyVersion = "version";
constexpr const char* kLobbyKeyName = "name";
constexpr const char* kLobbyKeyOwner = "owner";
constexpr const char* kLobbyKeyStart = "start";
constexpr const char* kLobbyKeyBuild = "build";
constexpr const char* kLobbyKeyLocation = "location";
constexpr const char* kLobbyKeySession = "session";  // the session key a join request must carry

struct LobbyError {
    int32_t code = 0;
    int32_t detail = 0;
};

// The host's error for a refusal's reason code.
int32_t refusal_error(int32_t reason);

// The pools of the transport set the lobby code builds connections in.
struct LobbyPools {
    PeerSessionPools connection;
    NamedBlockPool* sessions;  // blocks of sizeof(PeerSessionConnection)
};
// Ends a connection built in a session block and returns the block.
void destroy_pooled_connection(PeerSessionConnection* connection, NamedBlockPool* sessions);

// ---- search

struct LobbyListing {
    uint64_t lobby = 0;
    uint64_t owner = 0;
    std::string name;         // the host's display name
    std::string description;  // base64 start data, at most 254 bytes
    int32_t session_key = 0;
    bool has_location = false;  // the owner's network location, when it published one we can read
    host::peersdk::NetworkLocation location{0, 0};
};

struct LobbyCriterion {
    std::string key;
    std::string value;
    int32_t kind = 0;  // 1 !=, 2 <, 3 <=, 4 >, 5 >=, otherwise ==
};

class LobbySearch {
public:
    LobbySearch(int32_t version, int32_t build);
    ~LobbySearch();
    LobbySearch(const LobbySearch&) = delete;
    LobbySearch& operator=(const LobbySearch&) = delete;

    // Sets the filters for the list request (issued by `search_lobbies`, which also awaits it).
    void start(const std::vector<LobbyCriterion>& criteria);
    // Awaits the result of a lobby-list request issued after `start`.
    void await_list(host::peersdk::CallHandle call);
    // A listing for a known lobby (an invitation), without searching.
    void add_lobby(uint64_t lobby);
    // A new description for LobbyJoinRequest (the caller owns it); null for a bad index.
    SessionDescriptionHolder* listing_to_join(int32_t index) const;
    void cancel();

    enum class State : int32_t { kIdle = 0, kFiltersSet = 1, kWaitingForList = 2, kListed = 3, kFailed = 4 };
    State state() const { return state_; }
    int32_t public_state() const;
    LobbyError error() const { return error_; }
    const std::vector<LobbyListing>& listings() const { return listings_; }

private:
    static void on_list(void* context, int32_t id, const void* payload, bool io_failure);
    bool read_listing(uint64_t lobby, LobbyListing* out, bool check) const;

    State state_ = State::kIdle;
    LobbyError error_;
    int32_t version_;
    int32_t build_;
    std::vector<LobbyCriterion> criteria_;
    std::vector<LobbyListing> listings_;
    uint64_t list_token_ = 0;
};

// Starts a search and issues its lobby-list request.
void search_lobbies(LobbySearch& search, const std::vector<LobbyCriterion>& criteria);

// ---- join

class LobbyJoinRequest {
public:
    // Prepares the join request from the chosen listing and enters the lobby.
    LobbyJoinRequest(const SessionDescriptionHolder& listing, int32_t version, int32_t session_key,
                     const uint8_t* payload, uint32_t payload_size, LobbyPools pools, NetSimulator* simulator);
    ~LobbyJoinRequest();
    LobbyJoinRequest(const LobbyJoinRequest&) = delete;
    LobbyJoinRequest& operator=(const LobbyJoinRequest&) = delete;

    // True while the request is waiting, joined or failed.
    bool update(float dt);
    // The built connection; the request gives up its ownership.
    PeerSessionConnection* take_connection();
    void cancel();

    enum class State : int32_t { kIdle = 0, kEntering = 1, kWaitingForAnswer = 2, kJoined = 3, kFailed = 4 };
    State state() const { return state_; }
    int32_t public_state() const;
    LobbyError error() const { return error_; }
    uint8_t granted_slot() const { return slot_; }
    uint64_t target() const { return target_; }

private:
    static void on_sdk(void* context, int32_t id, const void* payload, bool io_failure);
    void fail(int32_t code, int32_t detail);
    void accept(const JoinAcceptMsg& accept);
    void leave_entered();

    uint64_t enter_token_ = 0;
    uint64_t failure_token_ = 0;
    uint64_t lobby_;
    int32_t version_;
    int32_t key_;
    SessionDescriptionHolder listing_;
    JoinRequestMsg request_;
    uint64_t target_ = 0;
    State state_ = State::kIdle;
    LobbyError error_;
    uint8_t slot_ = kNoSlotGranted;
    uint64_t entered_as_ = 0;  // the identity in the lobby's member list for this join, not made yet
    float resend_timer_ = 0.0f;
    float timeout_ = kJoinTimeoutSeconds;
    LobbyPools pools_;
    NetSimulator* simulator_;
    std::vector<uint8_t> payload_;
    PeerSessionConnection* connection_ = nullptr;
};

// ---- creation

// The registration of a hosted session with the online service, behind an interface.
class LobbyRegistration {
public:
    virtual ~LobbyRegistration() = default;
    virtual void advance(float dt) = 0;
    virtual bool done() const = 0;
    static constexpr int32_t kRegistered = 3;
    virtual int32_t state() const = 0;
    virtual LobbyError error() const = 0;
    virtual const char* name() const = 0;
    virtual void finish() {}
};
using LobbyRegistrationFactory = LobbyRegistration* (*)(const std::string& payload, void* user);

// What the lobby creation reads of the game's session description.
struct LobbyHostDescription {
    int32_t public_members = 2;
    int32_t private_members = 0;
    bool private_session = false;
    bool presence = false;
    std::vector<std::pair<std::string, std::string>> extra;
    std::vector<uint8_t> start_data;
    std::string names[2];
    std::vector<uint8_t> payload;  // the host's join payload
};

class LobbySession {
public:
    LobbySession(const LobbyHostDescription& description, LobbyPools pools, int32_t version, int32_t build,
                 NetSimulator* simulator, LobbyRegistrationFactory registration = nullptr, void* registration_user = nullptr);
    ~LobbySession();
    LobbySession(const LobbySession&) = delete;
    LobbySession& operator=(const LobbySession&) = delete;

    // Advances the creation; true once running or failed.
    bool step(float dt);
    PeerSessionConnection* take_connection();

    enum class State : int32_t { kCreating = 1, kFailed = 2, kRunning = 3 };
    State state() const { return state_; }
    LobbyError error() const { return error_; }
    uint64_t lobby() const { return lobby_; }
    int32_t session_key() const { return key_; }
    PeerSessionConnection* connection() const { return connection_; }
    // The payload handed to the registration object (empty until then).
    const std::string& registration_payload() const { return registration_payload_; }

private:
    static void on_created(void* context, int32_t id, const void* payload, bool io_failure);
    void publish();

    LobbyHostDescription description_;
    LobbyPools pools_;
    State state_ = State::kCreating;
    bool created_ = false;
    bool published_ = false;
    uint64_t identity_ = 0;
    uint64_t lobby_ = 0;
    int32_t version_;
    int32_t build_;
    int32_t key_;
    std::string start_text_;
    bool registration_needed_ = false;
    LobbyError error_;
    NetSimulator* simulator_;
    LobbyRegistrationFactory factory_;
    void* factory_user_;
    LobbyRegistration* registration_ = nullptr;
    std::string registration_payload_;
    uint64_t create_token_ = 0;
    PeerSessionConnection* connection_ = nullptr;
};

// The 8 bytes as base64 digits, 3 bytes to 4 characters, the last two bytes to three characters
// and a ".".
std::string identity_digits(uint64_t value);
