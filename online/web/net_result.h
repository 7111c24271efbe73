#pragma once
// The status pair of the online services: a kind and a detail; both 0 is success.
#include <cstdint>

struct NetResult {
    int32_t kind = 0;
    int32_t detail = 0;
    constexpr bool ok() const { return kind == 0 && detail == 0; }
    friend constexpr bool operator==(const NetResult&, const NetResult&) = default;
};
static_assert(sizeof(NetResult) == 8);

constexpr int32_t kNetTransportFailed = 0x10001;  // detail: libcurl's code, or -1 (header list)
constexpr int32_t kNetHttpStatus = 0x2000a;       // detail: the status (any outside 200-299 but 401)
constexpr int32_t kNetUnauthorized = 0x8000002;   // detail: 401
constexpr int32_t kNetBadEncoding = 0x80004;      // the body could not be decompressed
constexpr int32_t kNetWebFailed = 0x10003;        // the web service failed or its reply was unreadable

// What cancelled (and closed) asynchronous operations of the online layer report.
inline constexpr NetResult g_cancelled_result{0x20008, 0};

// The 8-byte form of asynchronous operations' result: the kind in the low word.
constexpr uint64_t pack_net_result(const NetResult& r) {
    return static_cast<uint32_t>(r.kind) | static_cast<uint64_t>(static_cast<uint32_t>(r.detail)) << 32;
}
