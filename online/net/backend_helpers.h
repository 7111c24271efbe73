#pragma once
// Small pieces below the transports: the backend pair that asks the platform's network backend
// before the socket one, the socket start-up that also checks the peer SDK, the holder of one
// peer-SDK callback registration, and a stream adaptor that counts the bytes it moved.
#include <cstdint>

#include "host/gamesdk/peer_sdk.h"
#include "online/net/net_host.h"
#include "platform/files/async_file_service.h"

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

struct NetErrorPair {
    uint64_t code;
    int64_t detail;
};

// Starts the sockets with version 2.2 and checks the peer SDK: ready only while the SDK is
// signed on. The clean-up runs at destruction unless the start kept an error.
class SocketStartup {
public:
    static constexpr uint16_t kVersion = 0x0202;
    static constexpr uint64_t kWrongVersion = 0x10001;

    SocketStartup() = default;
    ~SocketStartup();
    SocketStartup(const SocketStartup&) = delete;
    SocketStartup& operator=(const SocketStartup&) = delete;

    // False on a socket error (kept with the system's code), on a granted version other than
    // 2.2 (kWrongVersion), or when the SDK is missing or signed off. The SDK not loaded is fatal.
    bool start();
    bool is_ready() const;
    const NetErrorPair& error() const { return error_; }

private:
    bool started_ = false;
    bool interface_missing_ = true;
    NetErrorPair error_{0, 0};
};

// One peer-SDK callback or call-result registration, unregistered when the holder goes while it
// is registered (the SDK must still be loaded then: fatal otherwise).
class PlatformCallbackHolder {
public:
    PlatformCallbackHolder() = default;
    ~PlatformCallbackHolder();
    PlatformCallbackHolder(const PlatformCallbackHolder&) = delete;
    PlatformCallbackHolder& operator=(const PlatformCallbackHolder&) = delete;

    bool register_callback(int32_t id, void* context, host::peersdk::Handler handler);
    bool register_call_result(host::peersdk::CallHandle call, int32_t id, void* context,
                              host::peersdk::Handler handler);
    void unregister();
    bool registered() const { return token_ != 0; }

private:
    uint64_t token_ = 0;
};

// Forwards to a wrapped stream and adds every byte count a transfer returns to `position`. The
// size is cached once known. Without a wrapped stream transfers move nothing and the end test
// answers true.
class CountingStream final : public AsyncFileStream {
public:
    explicit CountingStream(AsyncFileStream* inner) : inner_(inner) {}
    int64_t size() override;
    uint32_t read(void* buffer, uint32_t n) override;
    uint32_t write(const void* data, uint32_t n) override;
    // Closes the wrapped stream (which frees it); the adaptor stays with its owner.
    void close() override;
    bool leaves_partial_file() const override { return inner_ ? inner_->leaves_partial_file() : true; }
    bool at_end();

private:
    AsyncFileStream* inner_;
    int64_t cached_size_ = -1;
};
