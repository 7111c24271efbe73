#pragma once
// The transport family of the task-queue platform mode. The platform's multiplayer-session
// service is where sessions are found: a host joins a session document of its own and writes,
// as its member properties, where its session listens; a search lists the documents someone is
// in and reads them; a guest joins the found host's document as it enters the session. The
// session itself runs over the socket carrier (loopback), as in the socket mode. Every service
// call completes on the operation's own task queue, which its step dispatches; leaving the
// document is done as the operation ends. Nothing starts while the platform's session store has
// no signed-in user.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/net/net_address.h"
#include "online/session/transport_set.h"

// The template of the session documents this build hosts and lists.
constexpr const char* kTaskSessionTemplate = "cricket_match";
constexpr const char* kTaskSessionScid = "cricket";

const TransportFamily* task_transport_family();

// Where a host's session listens, as its member properties carry it: the protocol version, the
// session kind key, the loopback port, the host's 32-byte identity and its display name.
struct TaskSessionListing {
    int32_t version = 0;
    int32_t kind_key = 0;
    uint16_t port = 0;
    uint8_t identity[32] = {};
    std::string name;
};
std::string format_task_listing(const TaskSessionListing& listing);
// False for a text that is no listing (another member's properties, or a malformed one).
bool parse_task_listing(const char* text, TaskSessionListing* out);
