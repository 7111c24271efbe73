#pragma once
// Internals of the peer SDK stand-in shared with its control face (host/testing/peer_sdk_control.cpp).
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/gamesdk/peer_sdk.h"

namespace host::peersdk {

struct Packet {
    Identity sender;
    std::vector<uint8_t> bytes;
};

struct Posted {
    int32_t id;
    CallHandle call;  // 0 for callbacks
    bool io_failure;
    std::vector<uint8_t> payload;
};

struct HandlerRegistration {
    int32_t id;
    CallHandle call;
    void* context;
    Handler handler;
};

struct Filter {
    std::string key;
    std::string value;
    int32_t comparison;
};

struct Counts {
    int64_t sent = 0;
    int64_t received = 0;
    int64_t dropped_wrong_port = 0;
    int64_t dropped_malformed = 0;
};

// One identity of the stand-in: its socket on 127.0.0.1, its packet queues and callbacks.
struct Instance {
    std::string folder;
    Identity identity = 0;
    std::string name;
    uint64_t socket = 0;
    uint16_t port = 0;
    std::deque<Packet> channels[2];
    std::deque<Posted> posted;
    std::map<uint64_t, HandlerRegistration> registrations;
    std::vector<Filter> filters;
    std::vector<Identity> last_list;
    // The lobby list being built: the folder's lobby files, read a bounded number a step (so a
    // folder of thousands costs no frame more than a few hundred reads), with the filters it was
    // asked with; the documents it read serve lobby_data until a newer list.
    // A lobby whose owner holds its peer file locked is listed once the owner answers a probe
    // datagram (any process can hold a file locked; only a live instance answers from the port it
    // published): every owner in another process is asked, and the list is posted once all
    // answered or kProbeAnswerSeconds passed.
    struct ListScan {
        CallHandle call = 0;
        std::vector<Identity> files;
        size_t next = 0;
        std::vector<Filter> filters;
        struct Passed {
            Identity lobby;
            Identity owner;
            std::string document;
        };
        std::vector<Passed> passed;            // the lobbies that passed, in folder order
        size_t taken = 0;                      // the passed lobbies listed or left out so far
        size_t silent = 0;                     // those left out: their owner did not answer
        std::string first_silent;
        std::map<Identity, bool> owners;       // the owners asked, and whether each answered
        uint64_t probe = 0;                    // the number the owners answer with (0: not asked yet)
        std::chrono::steady_clock::time_point asked, until;
    };
    ListScan scan;
    std::map<Identity, std::string> listed;  // the documents of last_list's lobbies
    bool silent_owners_noted = false;        // lobbies left out for an owner that did not answer, noted once
    // The lobbies this instance owns, as it last wrote them: what the host's check compares the
    // folder's file with (its members are the guests' to change).
    std::map<Identity, std::string> owned;
    int lock_fd = -1;  // the peer file, locked while the instance lives: how others tell it lives
    std::set<Identity> known_remotes;
    std::map<Identity, uint16_t> ports;  // cache of published ports
    std::map<Identity, uint16_t> routes; // set by the control face: the port that stands for an identity
    std::string presence_key;
    std::string presence_value;
    Counts counts;
    bool fail_sends = false;
    int32_t create_result = kLobbyCreateOk;
    bool signed_off = false;
    int32_t ticket_result = 1;  // the result callback 163 reports
    std::string ticket;         // the ticket bytes; empty: derived from the identity
    uint32_t next_ticket = 1;
    std::set<uint32_t> live_tickets;
    int32_t ticket_requests = 0;
    // Friends, statistics and invitations.
    std::vector<Identity> friends;
    int32_t stats_result = 1;
    bool stats_received = false;
    std::map<std::string, bool> achievements;  // defined achievements: achieved or not
    std::vector<std::string> progress_reports;  // "name current/maximum"
    int32_t stores = 0;
    int32_t resets = 0;
    int32_t invite_dialogs = 0;
    std::vector<std::pair<Identity, std::string>> invitations;
    bool has_location = false;
    NetworkLocation location{0, 0};
};

std::recursive_mutex& sdk_lock();
Instance* current();
void select(Instance* instance);
Instance* open_instance(const std::string& folder, Identity identity, const std::string& name);
void close_instance(Instance* instance);

}  // namespace host::peersdk
