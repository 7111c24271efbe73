#pragma once
// A session ticket from the peer platform SDK for the web-service sign-in: asked for at
// construction, ready when the SDK's ticket callback (163) arrives, cancelled when the request is
// destroyed. Polled like every asynchronous operation.
#include <cstdint>
#include <string_view>

#include "host/gamesdk/peer_sdk.h"
#include "online/web/net_result.h"
#include "platform/files/async_operation.h"

// The result of a ticket request that failed: the user is not signed on.
constexpr NetResult kTicketNotSignedOn{0x20002, 0};
// Set in `ticket_flags` when the SDK reports a ticket result other than success.
constexpr uint32_t kTicketFlagFailedResult = 0x400;

// 32-bit FNV-1a (offset basis 2166136261, prime 16777619).
uint32_t ticket_hash(std::string_view bytes);

class ServiceBuffer2048 final : public AsyncOperation {
public:
    static constexpr uint32_t kCapacity = 2048;
    // Ends the process through fatal_error when the peer SDK is not loaded.
    explicit ServiceBuffer2048(uint32_t ticket_flags);
    ~ServiceBuffer2048() override;
    ServiceBuffer2048(const ServiceBuffer2048&) = delete;
    ServiceBuffer2048& operator=(const ServiceBuffer2048&) = delete;

    void start() override {}
    bool update(float dt) override;
    int32_t state() const override { return ticket_state_; }
    uint64_t result() const override;
    bool cancel() override { return false; }

    NetResult net_result() const { return ticket_state_ == kAsyncFailed ? kTicketNotSignedOn : NetResult{}; }
    // The ticket's bytes (empty until the SDK wrote them).
    std::string_view bytes() const { return {reinterpret_cast<const char*>(buffer_), handle_ ? length_ : 0}; }
    uint32_t ticket_flags() const { return ticket_flags_; }

private:
    static void on_ticket(void* context, int32_t id, const void* payload, bool io_failure);

    uint8_t buffer_[kCapacity] = {};
    uint32_t length_ = kCapacity;
    uint32_t ticket_flags_;
    int32_t ticket_state_ = kAsyncPending;
    uint64_t callback_token_ = 0;
    uint32_t handle_ = 0;
};
