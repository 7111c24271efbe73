#pragma once
// The transport family of the socket mode: the star session of the peer session connection over
// UDP sockets. Hosting opens a socket on the host request's address and runs the connection as
// host; a search sends a session query to each address of the session directory and lists the
// sessions that answer with a description of this protocol version and session kind; joining
// asks a listed host for admission (resent every second, given up after 40 seconds) and runs the
// connection the host admits us into. Each operation advances its connection every frame.
#include <cstdint>
#include <vector>

#include "online/net/net_address.h"
#include "online/session/transport_set.h"

// How often a join request is resent, how long a join waits for its answer, how often a search
// repeats its queries and how long it waits for the answers.
constexpr float kSocketJoinResendSeconds = 1.0f;
constexpr float kSocketJoinTimeoutSeconds = 40.0f;
constexpr float kSocketQueryResendSeconds = 0.25f;
constexpr float kSocketSearchSeconds = 1.5f;
// How long a host waits for its port while another session of this machine still holds it.
constexpr float kSocketBindWaitSeconds = 2.0f;

const TransportFamily* socket_transport_family();

// The addresses a search asks for sessions (process-wide; the engine sets them from its settings).
void set_socket_session_directory(const std::vector<NetAddress>& hosts);
std::vector<NetAddress> socket_session_directory();

// The socket operations on their own, for transports that find their sessions elsewhere and run
// them over sockets. A host bound to `bind` (port 0: a free port); the address its socket is
// bound to once its first step opened it (false before). A join of the session whose host
// listens at `host` under the 32-byte identity, the session name and kind key.
TransportOperation* start_socket_host_at(const TransportStartArgs& args, const HostRequest& request,
                                         const NetAddress& bind);
bool socket_host_bound_address(TransportOperation* operation, NetAddress* out);
TransportOperation* start_socket_join_at(const TransportStartArgs& args, const JoinRequest& request,
                                         const NetAddress& host, const uint8_t* host_identity, const char* name,
                                         int32_t kind_key);

// A search that asks the given hosts alone; its results' member_id() is the answering host's
// identity and socket_result_port() the port it answered from (0 for another kind of result).
SessionSearch* start_socket_search_at(const TransportStartArgs& args, const SearchRequest& request,
                                      std::vector<NetAddress> hosts);
uint16_t socket_result_port(const SearchResult* result);

// Room the transport set gives one session block in this mode.
uint32_t socket_session_block_bytes();

// Datagrams the socket operations refused before their connections ran (malformed, unexpected or
// from an address they did not ask), over the process.
int64_t socket_transport_refused_datagrams();
