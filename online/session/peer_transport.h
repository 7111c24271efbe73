#pragma once
// The transport family of the peer-SDK mode: hosting creates a lobby and runs its connection as
// host, a search lists the lobbies that suit this build, and joining enters a found lobby and
// runs the connection the host admits us into. Each operation pumps the SDK's callbacks and
// advances its connection every frame, so the session layer only reads the connection.
#include <cstdint>

#include "online/session/transport_set.h"

// What hosts publish and searches require: sessions of another protocol version or build are
// never listed.
constexpr int32_t kPeerSessionVersion = 1;
constexpr int32_t kPeerSessionBuild = 1;

const TransportFamily* peer_transport_family();

// Room the transport set gives one session block and one join-request record in this mode.
uint32_t peer_session_block_bytes();
uint32_t peer_join_record_bytes();
uint32_t peer_datagram_block_bytes();
uint32_t peer_message_block_bytes();
