#pragma once
// The peer platform SDK stand-in: 64-bit identities, lobbies with key/value data, a packet service
// on two channels and callbacks. Packets travel as UDP datagrams on 127.0.0.1; each identity is
// bound to one port, published in a shared folder, and a packet whose source port is not its
// sender's is dropped. Lobbies are files in the same folder, so engine processes sharing the
// folder meet. Callbacks and call results run only inside `run_callbacks`, on the calling thread.
// The control face in host/testing/peer_sdk_control.h opens identities and scripts failures.
#include <cstddef>
#include <cstdint>

namespace host::peersdk {

using Identity = uint64_t;
using CallHandle = uint64_t;

// Callback ids.
constexpr int32_t kCallbackIgnored = 505;
constexpr int32_t kCallbackMemberChange = 506;
constexpr int32_t kCallbackSessionRequest = 1202;
constexpr int32_t kCallbackSessionFailure = 1203;
constexpr int32_t kCallbackTicketReady = 163;
constexpr int32_t kCallbackStatsReceived = 1101;
// The game's own identity in statistics notifications.
constexpr uint64_t kGameIdentity = 0x5eed;
// Call-result ids.
constexpr int32_t kResultLobbyEntered = 504;
constexpr int32_t kResultLobbyList = 510;
constexpr int32_t kResultLobbyCreated = 513;

constexpr int32_t kLobbyCreateOk = 1;
constexpr uint32_t kEnterSuccess = 1;
constexpr uint32_t kEnterDoesNotExist = 2;
constexpr uint32_t kEnterFull = 4;
// Member change flags: bit 0 entered, bits 1 to 4 gone (left, disconnected, kicked, banned).
constexpr uint32_t kMemberEntered = 1u;
constexpr uint32_t kMemberLeft = 2u;

constexpr int32_t kLobbyPublic = 2;
constexpr uint32_t kMaxPacketBytes = 2048;

struct LobbyCreated {
    int32_t result;
    Identity lobby;
};
struct LobbyEntered {
    Identity lobby;
    uint32_t response;
};
struct LobbyList {
    uint32_t count;
};
struct MemberChange {
    Identity lobby;
    Identity member;
    uint32_t flags;
};
struct SessionRequest {
    Identity remote;
};
struct SessionFailure {
    Identity remote;
    uint8_t error;
};

// Callback 163: a session ticket asked for with request_ticket is ready (result 1) or failed.
struct TicketReady {
    uint32_t handle;
    int32_t result;
};

// Callback 1101: the current statistics arrived (result 1) or could not be read.
struct StatsReceived {
    uint64_t game;
    int32_t result;
};

struct SessionStateRecord {
    uint8_t active;
    uint8_t connecting;
    uint8_t error;
    uint8_t relay;
    int32_t queued_bytes;
    int32_t queued_packets;
    uint32_t remote_ip;
    uint16_t remote_port;
};

// A callback or call-result handler: the payload record of its id; `io_failure` for call results
// whose operation failed.
using Handler = void (*)(void* context, int32_t id, const void* payload, bool io_failure);

// Whether the SDK is loaded (an identity is open and selected).
bool loaded();

// The program's own start-up of the SDK: the local user signs on as `identity` under the display
// name, meeting the processes whose stand-in shares `folder` (an existing folder), and becomes the
// selected identity. False (nothing opened) when the folder is missing or its files cannot be
// written there, the identity is 0, or its socket cannot be opened; a second start-up replaces
// the first. `shutdown` signs it off.
bool startup(const char* folder, Identity identity, const char* name);
void shutdown();

// User.
bool signed_on();
Identity own_identity();

// Session tickets: writes the signed-on user's ticket into the buffer (at most `capacity` bytes,
// its length into *length) and posts callback 163 for the returned handle. 0 when signed off or
// when the ticket does not fit. A ticket is valid until it is cancelled.
uint32_t request_ticket(void* buffer, uint32_t capacity, uint32_t* length);
void cancel_ticket(uint32_t handle);

// Friends.
const char* own_name();
// The display name of an identity (the local one: own_name); "" when unknown.
bool name_of(Identity who, char* out, size_t capacity);
void set_presence(const char* key, const char* value);

// Friends list: the flag selects which relationships count (4: regular friends).
int32_t friend_count(int32_t flags);
Identity friend_by_index(int32_t index, int32_t flags);

// Statistics and achievements. request_current_stats posts callback 1101; the others need the
// statistics to have been received.
bool request_current_stats();
bool get_achievement(const char* name, bool* achieved);
bool set_achievement(const char* name);
bool indicate_achievement_progress(const char* name, uint32_t current, uint32_t maximum);
bool store_stats();
bool reset_all_stats(bool achievements_too);

// Invitations: the platform's invite dialog for a lobby, or an invitation sent to one identity
// with the text the receiver's game is launched with.
void open_invite_dialog(Identity lobby);
bool invite_to_lobby(Identity lobby, Identity target, const char* connect_text);

// Networking. Send kinds: 0 unreliable, 1 reliable (the stand-in carries both the same way).
// A send to an identity whose port is not published fails and posts a session failure.
bool send_packet(Identity to, const void* data, uint32_t size, int32_t send_kind, int32_t channel);
bool packet_available(uint32_t* out_size, int32_t channel);
// Copies the oldest packet of the channel (cut to the capacity) and removes it.
bool read_packet(void* buffer, uint32_t capacity, uint32_t* out_size, Identity* out_sender, int32_t channel);
bool accept_session(Identity remote);
bool close_channel(Identity remote, int32_t channel);
bool session_state(Identity remote, SessionStateRecord* out);

// Network location: where an identity sits on the network, as a text others can parse and
// estimate a round trip toward. The stand-in's locations are points "loc:X,Y" (milliseconds on
// two axes, set through the control face); the estimate is their distance in milliseconds,
// rounded.
constexpr float kLocationAgeUnknown = -1.0f;
constexpr uint32_t kLocationTextBytes = 1024;
struct NetworkLocation {
    int32_t x;
    int32_t y;
};
// Seconds since the local location was measured; kLocationAgeUnknown while there is none.
float local_location_age();
// The local location's text (at most `capacity` bytes with its NUL); false while unknown.
bool local_location_text(char* out, size_t capacity);
bool parse_location(const char* text, NetworkLocation* out);
// Estimated round trip in milliseconds toward a location; -1 while the local one is unknown.
int32_t estimate_round_trip_ms(const NetworkLocation& toward);

// Matchmaking. Filters apply to the next list request. Comparisons: -2 <=, -1 <, 0 ==, 1 >, 2 >=,
// 3 !=; values that both read as integers compare as numbers, others as text.
void add_string_filter(const char* key, const char* value, int32_t comparison);
void add_further_filter(int32_t argument);
CallHandle request_lobby_list();
Identity lobby_by_index(int32_t index);
CallHandle create_lobby(int32_t kind, int32_t member_limit);
CallHandle join_lobby(Identity lobby);
void leave_lobby(Identity lobby);
// The value under the key ("" when none), cut to the capacity; false when the lobby is unknown.
bool lobby_data(Identity lobby, const char* key, char* out, size_t capacity);
// Only the owner sets data; keys and values must not hold tabs or line ends.
bool set_lobby_data(Identity lobby, const char* key, const char* value);
bool set_lobby_kind(Identity lobby, int32_t kind);
Identity lobby_owner(Identity lobby);
// The host's check of what a search and a join read of the lobby it owns: the lobby's file as
// this instance last wrote it (its owner, kind, member limit and data; its members are the
// guests' to change) and the instance's peer file (the file it holds locked, naming its port).
// What another process changed is written again (and said once); kLost when the lobby is not
// this instance's or cannot be written again.
enum class HostingCheck { kKept, kWrittenAgain, kLost };
HostingCheck check_hosting(Identity lobby);
int32_t lobby_member_count(Identity lobby);
// The lobby's members as its file lists them, at most `capacity` into `out`; how many it lists
// (0 when the lobby is unknown).
int32_t lobby_members(Identity lobby, Identity* out, int32_t capacity);
// The owner takes members out of its lobby (members its session dropped, strangers that entered
// and never asked to join), so that their places take the next join_lobby. Written as the owner
// wrote the lobby, in one write; only when the file is still as the owner wrote it but for its
// members (what else another process changed is the hosting check's to write again). False when
// nothing was written: the lobby is not this identity's, is changed, or cannot be written; true
// when none of them was in it.
bool remove_lobby_members(Identity lobby, const Identity* members, int32_t count);

// Callbacks. Tokens are never 0.
uint64_t register_callback(int32_t id, void* context, Handler handler);
uint64_t register_call_result(CallHandle call, int32_t id, void* context, Handler handler);
void unregister(uint64_t token);
// Takes arrived datagrams into the channel queues, then runs the posted callbacks and results.
void run_callbacks();

}  // namespace host::peersdk
