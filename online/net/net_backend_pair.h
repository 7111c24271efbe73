#pragma once
// The backend pair that asks the platform's network backend before the socket one.
#include "online/net/net_host.h"

struct LuaBoundClass;
// Scripts read the pair's backend name.
extern LuaBoundClass g_net_backend_pair_class;

// Every operation asks the platform backend first and the socket backend when the platform one
// gave nothing: a null result, or an out value it left empty.
class NetBackendPair final : public NetBackend {
public:
    NetBackendPair(NetBackend* socket_backend, NetBackend* platform_backend)
        : socket_(socket_backend), platform_(platform_backend) {}

    // An empty storage (family 0) after the platform backend means it had no address.
    void fill_local_address(void* out_storage, uint16_t port) override;
    NetAddressQuery* open_public_address_query(char* reply, uint32_t capacity) override;
    // Goes back to the backend that opened the query.
    void close_query(NetAddressQuery* query) override;
    NameHandle* backend_name() override;

    NetBackend* socket_backend() const { return socket_; }
    NetBackend* platform_backend() const { return platform_; }

private:
    NetBackend* socket_;
    NetBackend* platform_;
    NetAddressQuery* platform_query_ = nullptr;  // the open query that came from the platform backend
};
