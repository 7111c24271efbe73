#pragma once
// The socket start-up that also checks the peer SDK.
#include <cstdint>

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
