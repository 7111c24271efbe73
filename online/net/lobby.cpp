/*
 * Finds, joins and hosts sessions through the SDK's lobbies, with three state machines moved on by
 * SDK callbacks and by the caller. A search sets filters, requests a list and turns the lobbies'
 * key and value data into listings. A join enters a listed lobby, sends its owner a request packet
 * and builds a client connection from the acceptance. A hosted session creates a lobby, publishes
 * the keys a search reads, starts a host connection and may then wait for a registration.
 * Connections live in blocks of a session pool and belong to the request or session until they are
 * taken.
 */
#include "online/net/lobby.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "online/web/base64.h"

namespace sdk = host::peersdk;

namespace {

// A key the SDK can't deliver and a key with an empty value look the same to callers: both give an
// empty string.
std::string lobby_text(uint64_t lobby, const char* key) {
    char text[1025];
    if (!sdk::lobby_data(lobby, key, text, sizeof(text))) return std::string();
    return text;
}

// Pads to sixteen digits, so 255 becomes 00000000000000ff; the 17th byte holds the terminator.
std::string hex_text(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Sixteen hex digits fill 64 bits, so longer text is refused before it could overflow. The whole
// text must parse: 1f gives 31, while 1fz stops at the z and returns false with *out already
// written, so the value counts only on true.
bool parse_hex_text(const std::string& text, uint64_t* out) {
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    *out = std::strtoull(text.c_str(), &end, 16);
    return end && *end == '\0';
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string cut_utf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[n] is the first byte to be dropped; while it is a continuation byte the cut moves back.
    // With a limit of 4 and three ASCII letters before a two-byte character, text[4] is a
    // continuation byte, so n becomes 3 and the whole character is left out.
    size_t n = limit;
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0u) == 0x80u) --n;
    return text.substr(0, n);
}

// Turns a criterion's kind into the comparison number the SDK's filter takes. Kinds outside 1 to 5
// become 0, which read_listing treats as equality.
int32_t comparison_of(int32_t kind) {
    switch (kind) {
        case 1: return 3;
        case 2: return -1;
        case 3: return -2;
        case 4: return 1;
        case 5: return 2;
        default: return 0;
    }
}

}  // namespace

// Maps the reason in a host's refusal message to the error a join reports. Reasons without a case,
// 2 and 3 among them, share 0x40003.
int32_t refusal_error(int32_t reason) {
    switch (reason) {
        case 1: return 0x40004;
        case 4: return 0x40002;
        case 5: return 0x40006;
        case 6: return 0x40007;
        default: return 0x40003;
    }
}

// The connection was constructed in place inside a pool block, so its destructor is called by hand
// and the block goes back to the pool; delete would be wrong here. `sessions` must be the pool the
// block came from. A null connection is ignored, which lets callers pass one that was already
// taken.
void destroy_pooled_connection(PeerSessionConnection* connection, NamedBlockPool* sessions) {
    if (!connection) return;
    connection->~PeerSessionConnection();
    sessions->give_back(connection);
}

// Encodes the eight bytes in memory order and writes each padding sign as a dot.
std::string identity_digits(uint64_t value) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    std::string text = Base64::encode(bytes, 8);
    for (char& c : text)
        if (c == '=') c = '.';
    return text;
}

// ---- search

LobbySearch::LobbySearch(int32_t version, int32_t build) : version_(version), build_(build) {
    listings_.reserve(10);
}

LobbySearch::~LobbySearch() {
    // The SDK holds a raw pointer to this object for the callback, so a pending registration must
    // end before the object does.
    if (list_token_) sdk::unregister(list_token_);
}

// Only sets the filters; the list request is the caller's next step, and its handle goes to
// await_list. Without the SDK the search fails at once and sets no filter.
void LobbySearch::start(const std::vector<LobbyCriterion>& criteria) {
    if (!sdk::loaded()) {
        state_ = State::kFailed;
        error_ = LobbyError{kLobbySdkMissing, 0};
        return;
    }
    // Kept beyond this call because on_list checks the equality criteria again for each lobby.
    criteria_ = criteria;
    listings_.clear();
    sdk::add_string_filter(kLobbyKeyGame, "1", 0);
    sdk::add_string_filter(kLobbyKeyVersion, std::to_string(version_).c_str(), 0);
    sdk::add_string_filter(kLobbyKeyBuild, std::to_string(build_).c_str(), 0);
    sdk::add_string_filter(kLobbyKeyName, sdk::own_name(), 3);
    sdk::add_further_filter(1);
    for (const LobbyCriterion& c : criteria_)
        sdk::add_string_filter(c.key.c_str(), c.value.c_str(), comparison_of(c.kind));
    state_ = State::kFiltersSet;
}

// Does nothing unless start() has just set the filters. A zero token means no callback is
// registered, so the search fails here rather than waiting for a result that can't reach it.
void LobbySearch::await_list(sdk::CallHandle call) {
    if (state_ != State::kFiltersSet) return;
    list_token_ = sdk::register_call_result(call, sdk::kResultLobbyList, this, on_list);
    state_ = list_token_ ? State::kWaitingForList : State::kFailed;
    if (!list_token_) error_ = LobbyError{kLobbySdkRefused, kDetailSearchFailed};
}

void search_lobbies(LobbySearch& search, const std::vector<LobbyCriterion>& criteria) {
    search.start(criteria);
    // start() may have failed, in which case no list is requested.
    if (search.state() == LobbySearch::State::kFiltersSet) search.await_list(sdk::request_lobby_list());
}

// Returns false for a lobby that can't be offered: no readable owner, this identity's own lobby,
// or no name. With `check`, the game, version and equality criteria are compared again here;
// add_lobby goes without, as its lobby is named directly by the caller. `out` is written only
// after these tests pass, so a rejected lobby leaves it as it was.
bool LobbySearch::read_listing(uint64_t lobby, LobbyListing* out, bool check) const {
    uint64_t owner = 0;
    if (!parse_hex_text(lobby_text(lobby, kLobbyKeyOwner), &owner) || owner == sdk::own_identity()) return false;
    const std::string name = lobby_text(lobby, kLobbyKeyName);
    if (name.empty()) return false;
    if (check) {
        if (lobby_text(lobby, kLobbyKeyGame) != "1" || lobby_text(lobby, kLobbyKeyVersion) != std::to_string(version_))
            return false;
        // Only kinds that map to 0 can be decided by comparing text; the other comparisons rest on
        // the SDK's filter.
        for (const LobbyCriterion& c : criteria_)
            if (comparison_of(c.kind) == 0 && lobby_text(lobby, c.key.c_str()) != c.value) return false;
    }
    out->lobby = lobby;
    out->owner = owner;
    out->name = name;
    out->description = cut_utf8(lobby_text(lobby, kLobbyKeyStart), kMaxListingText);
    // Missing or non-numeric text reads as 0, a key that a LobbySession never draws.
    out->session_key = std::atoi(lobby_text(lobby, kLobbyKeySession).c_str());
    out->has_location = sdk::parse_location(lobby_text(lobby, kLobbyKeyLocation).c_str(), &out->location);
    return true;
}

void LobbySearch::on_list(void* context, int32_t id, const void* payload, bool io_failure) {
    (void)id;
    auto* self = static_cast<LobbySearch*>(context);
    // The result has arrived, so the token is cleared first and neither the destructor nor
    // cancel() unregisters it again.
    self->list_token_ = 0;
    if (io_failure) {
        self->state_ = State::kFailed;
        self->error_ = LobbyError{kLobbySdkRefused, kDetailSearchFailed};
        return;
    }
    sdk::LobbyList list;
    std::memcpy(&list, payload, sizeof(list));
    for (uint32_t i = 0; i < list.count; ++i) {
        LobbyListing listing;
        // Rejected lobbies are dropped, so an index into listings_ need not match the SDK's list
        // index.
        if (self->read_listing(sdk::lobby_by_index(static_cast<int32_t>(i)), &listing, true))
            self->listings_.push_back(std::move(listing));
    }
    self->state_ = State::kListed;
}

// Appends one known lobby without a search. The state becomes kListed even when the lobby is
// rejected, so only the listings tell whether it was added.
void LobbySearch::add_lobby(uint64_t lobby) {
    LobbyListing listing;
    if (read_listing(lobby, &listing, false)) listings_.push_back(std::move(listing));
    state_ = State::kListed;
}

// Returns a new holder that the caller owns, or null when the index is out of range.
SessionDescriptionHolder* LobbySearch::listing_to_join(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(listings_.size())) return nullptr;
    const LobbyListing& l = listings_[static_cast<size_t>(index)];
    uint8_t block[255];
    int32_t size = Base64::decode(l.description.c_str(), block, sizeof(block));
    // Start data that doesn't decode counts as empty, and the listing can still be joined.
    if (size < 0) size = 0;
    // The owner's number takes the first eight of the 33 bytes and the rest stay zero, as in the
    // host's own description.
    uint8_t identity[33] = {};
    std::memcpy(identity, &l.owner, 8);
    auto* holder = new SessionDescriptionHolder;
    holder->fill(block, size, l.lobby, identity, l.name.c_str());
    if (l.has_location) {
        const int32_t ms = sdk::estimate_round_trip_ms(l.location);
        // Milliseconds become seconds: 85 gives 0.085. An estimate of 0 or less leaves the
        // holder's round trip as it was.
        if (ms > 0) holder->round_trip = static_cast<float>(ms) / 1000.0f;
    }
    return holder;
}

// Ends as a failure with its own detail code, so public_state() then gives 5. Listings already
// read are kept.
void LobbySearch::cancel() {
    if (list_token_) sdk::unregister(list_token_);
    list_token_ = 0;
    state_ = State::kFailed;
    error_ = LobbyError{kLobbySdkRefused, kDetailSearchCancelled};
}

// Idle and listed both give 0, so this number alone doesn't tell a finished search from one that
// never started.
int32_t LobbySearch::public_state() const {
    if (state_ == State::kIdle || state_ == State::kListed) return 0;
    if (state_ == State::kFiltersSet || state_ == State::kWaitingForList) return 2;
    return 5;
}

// ---- join

LobbyJoinRequest::LobbyJoinRequest(const SessionDescriptionHolder& listing, int32_t version, int32_t session_key,
                                   const uint8_t* payload, uint32_t payload_size, LobbyPools pools,
                                   NetSimulator* simulator)
    : lobby_(listing.attribute), version_(version), key_(session_key), listing_(listing), pools_(pools),
      simulator_(simulator) {
    // Must come before the fields are set, since it zeroes the whole record; a short payload or
    // name is thus followed by zeros.
    init_control(&request_, kCtlJoinRequest);
    request_.version = static_cast<uint8_t>(version);
    request_.session_key = session_key;
    // A payload over 256 bytes is cut to fit.
    if (payload_size > sizeof(request_.payload)) payload_size = sizeof(request_.payload);
    if (payload && payload_size) std::memcpy(request_.payload, payload, payload_size);
    // Taken from the request after the cut, so the connection later gets the same bytes the host
    // was sent.
    payload_.assign(request_.payload, request_.payload + payload_size);
    if (!sdk::loaded()) {
        fail(kLobbySdkMissing, 0);
        return;
    }
    const uint64_t own = sdk::own_identity();
    // A lobby this identity is already connected to is not joined a second time: the SDK keeps
    // one membership per identity, which the running connection holds.
    if (peer_lobby_held(lobby_)) {
        fail(kLobbySdkRefused, sdk::lobby_owner(lobby_) == own ? kDetailOwnLobby : kDetailAlreadyJoined);
        return;
    }
    std::memcpy(request_.requester_identity, &own, 8);
    std::snprintf(request_.requester_name, sizeof(request_.requester_name), "%s", sdk::own_name());
    failure_token_ = sdk::register_callback(sdk::kCallbackSessionFailure, this, on_sdk);
    enter_token_ = sdk::register_call_result(sdk::join_lobby(lobby_), sdk::kResultLobbyEntered, this, on_sdk);
    state_ = State::kEntering;
}

LobbyJoinRequest::~LobbyJoinRequest() {
    // Both registrations carry a raw pointer to this request and so end first. A connection nobody
    // took is then destroyed; after a successful join entered_as_ is 0, and the last call leaves
    // nothing.
    if (enter_token_) sdk::unregister(enter_token_);
    if (failure_token_) sdk::unregister(failure_token_);
    destroy_pooled_connection(connection_, pools_.sessions);
    leave_entered();
}

// A lobby entered for a join that did not come about is left: its member list keeps a place for
// each member, and a full lobby turns every later guest away. Only the identity that entered it
// leaves it (the SDK acts as the selected one).
void LobbyJoinRequest::leave_entered() {
    // Clearing the mark as it is read makes the leave happen at most once, even when fail() is
    // followed by the destructor. If another identity is selected by now, the mark is dropped and
    // no leave is sent.
    const uint64_t entered = std::exchange(entered_as_, 0);
    if (entered != 0 && sdk::loaded() && sdk::own_identity() == entered) sdk::leave_lobby(lobby_);
}

// Every failure of the request goes through here, so a lobby marked in entered_as_ is left
// whichever step failed. Before that mark is set, only the state and error change.
void LobbyJoinRequest::fail(int32_t code, int32_t detail) {
    state_ = State::kFailed;
    error_ = LobbyError{code, detail};
    leave_entered();
}

// Serves both registrations and tells them apart by id: the session failure callback can come at
// any time, the entry result answers the join call.
void LobbyJoinRequest::on_sdk(void* context, int32_t id, const void* payload, bool io_failure) {
    auto* self = static_cast<LobbyJoinRequest*>(context);
    if (id == sdk::kCallbackSessionFailure) {
        sdk::SessionFailure failure;
        std::memcpy(&failure, payload, sizeof(failure));
        // target_ stays 0 until the lobby's owner is known, so earlier failures and those about
        // other peers are ignored. Once joined, the request no longer reacts to them.
        if (self->target_ != 0 && failure.remote == self->target_ && (self->state_ == State::kEntering || self->state_ == State::kWaitingForAnswer))
            self->fail(kLobbySdkRefused, failure.error);
        return;
    }
    self->enter_token_ = 0;
    if (self->state_ != State::kEntering) return;
    sdk::LobbyEntered entered;
    std::memcpy(&entered, payload, sizeof(entered));
    // A lobby that could not be entered (full, gone) fails like an I/O failure.
    if (io_failure || entered.response != sdk::kEnterSuccess) {
        self->fail(kLobbySdkRefused, static_cast<int32_t>(entered.response));
        return;
    }
    const uint64_t owner = sdk::lobby_owner(self->lobby_);
    if (owner == sdk::own_identity()) {
        // entered_as_ isn't set yet, so fail() wouldn't leave the lobby; it is left here directly.
        sdk::leave_lobby(self->lobby_);
        self->fail(kLobbySdkRefused, kDetailOwnLobby);
        return;
    }
    self->target_ = owner;
    // Set before the request is sent, so that a failed send makes fail() leave the lobby.
    self->entered_as_ = sdk::own_identity();
    if (sdk::send_packet(owner, &self->request_, sizeof(self->request_), 0, 0))
        self->state_ = State::kWaitingForAnswer;
    else
        self->fail(kLobbySdkRefused, kDetailRequestNotSent);
}

// Acts only while an answer is awaited: it counts down the timeout, repeats the request at
// intervals and then reads the packets that have come in. The timeout is tested first, so a tick
// that uses it up fails the join without reading an answer that may already be queued.
bool LobbyJoinRequest::update(float dt) {
    if (state_ != State::kWaitingForAnswer) return state_ == State::kJoined || state_ == State::kFailed;
    timeout_ -= dt;
    if (timeout_ <= 0.0f) {
        fail(kLobbyJoinTimedOut, 0);
        return true;
    }
    if (resend_timer_ > 0.0f) {
        resend_timer_ -= dt;
    } else {
        if (!sdk::send_packet(target_, &request_, sizeof(request_), 0, 0)) {
            fail(kLobbySdkRefused, kDetailSendFailed);
            return true;
        }
        // Adding the interval, rather than assigning it, carries the overshoot along. A timer at
        // 0.01 that loses 0.03 stands at -0.02; the next tick sends, and the following wait is
        // 0.02 shorter.
        resend_timer_ += kJoinResendSeconds;
    }
    uint8_t buffer[2048];
    uint32_t size = 0;
    sdk::Identity sender = 0;
    // The state is tested before each read, so the packet that settles the join is the last one
    // taken and those behind it stay queued.
    while (state_ == State::kWaitingForAnswer && sdk::read_packet(buffer, sizeof(buffer), &size, &sender, 0)) {
        // Only the lobby owner's packets can answer; the channel to any other sender is closed.
        if (sender != target_) {
            sdk::close_channel(sender, 0);
            continue;
        }
        // Bytes 4 and 7 are the type and subtype in the packed control header, which is 8 bytes
        // long. Packets that don't fit are skipped and the wait goes on.
        if (size < 8 || buffer[4] != kMsgControl) continue;
        const uint8_t subtype = buffer[7];
        // The size must match the record exactly, since the bytes are copied straight into it.
        if (subtype == kCtlRefusal && size == sizeof(RefusalMsg)) {
            RefusalMsg refusal;
            std::memcpy(&refusal, buffer, sizeof(refusal));
            fail(refusal_error(refusal.reason), 0);
        } else if (subtype == kCtlJoinAccept && size == sizeof(JoinAcceptMsg)) {
            JoinAcceptMsg message;
            std::memcpy(&message, buffer, sizeof(message));
            accept(message);
        }
    }
    return true;
}

// Builds the client connection in a pool block from the host's answer. An answer with a slot out
// of range changes nothing, so the wait goes on until another answer or the timeout. An empty pool
// fails the join, which also leaves the lobby.
void LobbyJoinRequest::accept(const JoinAcceptMsg& message) {
    // The granted slot must be a client's.
    if (message.slot < 1 || message.slot >= kLinkSlots) return;
    void* block = pools_.sessions ? pools_.sessions->take() : nullptr;
    if (!block) {
        fail(kLobbyNoSessionBlock, 0);
        return;
    }
    connection_ = new (block) PeerSessionConnection(pools_.connection);
    connection_->set_local_payload(payload_.data(), static_cast<uint32_t>(payload_.size()));
    connection_->start_client(lobby_, version_, key_, target_, listing_.name, message, simulator_);
    entered_as_ = 0;  // the connection holds the lobby from now on, and leaves it when it ends
    slot_ = message.slot;
    state_ = State::kJoined;
}

// Hands the connection to the caller, who must end it with destroy_pooled_connection and the same
// session pool. Returns null before the join succeeds and on a second call.
PeerSessionConnection* LobbyJoinRequest::take_connection() {
    PeerSessionConnection* c = connection_;
    connection_ = nullptr;
    return c;
}

// Drops an untaken connection, leaves the lobby if this request still holds it, and returns to
// idle without setting an error.
void LobbyJoinRequest::cancel() {
    destroy_pooled_connection(connection_, pools_.sessions);
    connection_ = nullptr;
    leave_entered();
    state_ = State::kIdle;
}

int32_t LobbyJoinRequest::public_state() const {
    switch (state_) {
        case State::kEntering:
        case State::kWaitingForAnswer: return 1;
        case State::kJoined: return 3;
        case State::kFailed: return 2;
        default: return 0;
    }
}

// ---- creation

LobbySession::LobbySession(const LobbyHostDescription& description, LobbyPools pools, int32_t version, int32_t build,
                           NetSimulator* simulator, LobbyRegistrationFactory registration, void* registration_user)
    : description_(description), pools_(pools), version_(version), build_(build), simulator_(simulator),
      factory_(registration), factory_user_(registration_user) {
    // A fresh random key per hosted session: a join request must carry it.
    std::random_device random;
    // The mask keeps 31 bits so the key isn't negative, and the lowest bit is set so it is never
    // 0: a draw of 0x80000004 becomes 4, then 5.
    key_ = static_cast<int32_t>(random() & 0x7FFFFFFFu) | 1;
    if (!sdk::loaded() || !sdk::signed_on()) {
        state_ = State::kFailed;
        error_ = LobbyError{kLobbySdkMissing, 0};
        return;
    }
    identity_ = sdk::own_identity();
    // Encoded once, then used both for the lobby's start key and for the registration's JSON.
    start_text_ = Base64::encode(description_.start_data.data(), static_cast<uint32_t>(description_.start_data.size()));
    const int32_t limit = description_.public_members + description_.private_members;
    // The constructor only asks for the lobby; on_created receives the answer and step() does the
    // rest.
    create_token_ = sdk::register_call_result(sdk::create_lobby(1, limit), sdk::kResultLobbyCreated, this, on_created);
}

LobbySession::~LobbySession() {
    // A creation result still pending would call back into this object, so it is unregistered
    // first. The connection is null here if it was taken.
    if (create_token_) sdk::unregister(create_token_);
    delete registration_;
    destroy_pooled_connection(connection_, pools_.sessions);
}

// Records the new lobby or the failure and leaves publishing to the next step(). The SDK's own
// result is kept as the error's detail, beside the broader code chosen from it.
void LobbySession::on_created(void* context, int32_t id, const void* payload, bool io_failure) {
    (void)id;
    auto* self = static_cast<LobbySession*>(context);
    self->create_token_ = 0;
    sdk::LobbyCreated created;
    std::memcpy(&created, payload, sizeof(created));
    if (io_failure || created.result != sdk::kLobbyCreateOk) {
        int32_t code = kLobbyCreateRefused;
        if (created.result == 15) code = kLobbyCreateLimited;
        else if (created.result == 3 || created.result == 16 || created.result == 21 || created.result == 43)
            code = kLobbyCreateUnavailable;
        self->state_ = State::kFailed;
        self->error_ = LobbyError{code, created.result};
        return;
    }
    self->lobby_ = created.lobby;
    self->created_ = true;
    // Private sessions, and those without a factory, run without a registration.
    self->registration_needed_ = !self->description_.private_session && self->factory_ != nullptr;
}

// Writes what LobbySearch::read_listing expects, in the same forms: the owner as hex digits, the
// session key as decimal text, the start data as Base64.
void LobbySession::publish() {
    sdk::set_lobby_data(lobby_, kLobbyKeyGame, "1");
    sdk::set_lobby_data(lobby_, kLobbyKeyVersion, std::to_string(version_).c_str());
    sdk::set_lobby_data(lobby_, kLobbyKeyName, sdk::own_name());
    sdk::set_lobby_data(lobby_, kLobbyKeyOwner, hex_text(identity_).c_str());
    sdk::set_lobby_data(lobby_, kLobbyKeyStart, start_text_.c_str());
    sdk::set_lobby_data(lobby_, kLobbyKeyBuild, std::to_string(build_).c_str());
    // While the location is unknown the key is left out, and the listing is simply read without a
    // usable location.
    if (sdk::local_location_age() != sdk::kLocationAgeUnknown) {
        char location[sdk::kLocationTextBytes];
        if (sdk::local_location_text(location, sizeof(location))) sdk::set_lobby_data(lobby_, kLobbyKeyLocation, location);
    }
    sdk::set_lobby_data(lobby_, kLobbyKeySession, std::to_string(key_).c_str());
    for (const auto& [key, value] : description_.extra) sdk::set_lobby_data(lobby_, key.c_str(), value.c_str());
    // Presence offers the lobby to others only when it has room for more than the host.
    if (description_.presence && description_.public_members + description_.private_members > 1)
        sdk::set_presence("connect", ("+lobby " + hex_text(lobby_)).c_str());
    // Comes after the keys are set, so the data is there before the lobby is switched to public.
    if (!description_.private_session) sdk::set_lobby_kind(lobby_, sdk::kLobbyPublic);
}

// Called again and again until it returns true, which means running or failed; state_ tells which.
// The first call after the lobby exists publishes it and starts the host connection, and later
// calls only move the registration on.
bool LobbySession::step(float dt) {
    if (state_ != State::kCreating) return state_ == State::kFailed || state_ == State::kRunning;
    if (!created_) return false;
    if (!published_) {
        // Set before the work, so this part runs once whatever its outcome.
        published_ = true;
        publish();
        void* block = pools_.sessions ? pools_.sessions->take() : nullptr;
        if (!block) {
            state_ = State::kFailed;
            error_ = LobbyError{kLobbyNoSessionBlock, 0};
            return true;
        }
        connection_ = new (block) PeerSessionConnection(pools_.connection);
        connection_->set_local_payload(description_.payload.data(), static_cast<uint32_t>(description_.payload.size()));
        uint8_t identity[33] = {};
        std::memcpy(identity, &identity_, 8);
        SessionDescriptionHolder holder;
        holder.fill(description_.start_data.data(), static_cast<int32_t>(description_.start_data.size()), lobby_,
                    identity, description_.names[0].c_str());
        connection_->start_host(lobby_, version_, key_, holder, simulator_);
        connection_->queue_local_member_added();
        // Without a registration there is nothing to wait for: the session takes the second name
        // and runs within this same call.
        if (!registration_needed_) {
            connection_->set_name(description_.names[1].c_str());
            state_ = State::kRunning;
            return true;
        }
        cJSON* object = cJSON_CreateObject();
        cJSON_AddStringToObject(object, "start", start_text_.c_str());
        cJSON_AddStringToObject(object, "name", description_.names[0].c_str());
        cJSON_AddStringToObject(object, "host", identity_digits(identity_).c_str());
        cJSON_AddStringToObject(object, "lobby", identity_digits(lobby_).c_str());
        char* text = cJSON_PrintUnformatted(object);
        // cJSON returns null when it can't allocate the text, and the payload is then empty. The
        // text is a separate allocation from the object, so both are freed.
        registration_payload_ = text ? text : "";
        cJSON_free(text);
        cJSON_Delete(object);
        // The session owns the returned registration and deletes it in its destructor; null fails
        // the session.
        registration_ = factory_(registration_payload_, factory_user_);
        registration_needed_ = false;
        if (!registration_) {
            state_ = State::kFailed;
            error_ = LobbyError{kLobbySdkRefused, 0};
            return true;
        }
        return false;
    }
    if (!registration_) return false;
    registration_->advance(dt);
    if (registration_->done() && registration_->state() == LobbyRegistration::kRegistered) {
        // An empty first name means the registration supplies the name; otherwise the second name
        // is used.
        const char* name = description_.names[0].empty() ? registration_->name() : description_.names[1].c_str();
        connection_->set_name(name);
        registration_->finish();
        state_ = State::kRunning;
        return true;
    }
    // The registered outcome returned above, so being done here means failure, and the
    // registration's own error is passed on.
    if (registration_->done()) {
        state_ = State::kFailed;
        error_ = registration_->error();
        return true;
    }
    return false;
}

// Passes ownership on as the join request does; the session keeps its state, and its destructor
// then finds no connection to destroy.
PeerSessionConnection* LobbySession::take_connection() {
    PeerSessionConnection* c = connection_;
    connection_ = nullptr;
    return c;
}
