#include "host/testing/net_adapters.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/net/adapters.h"
#include "host/net/net_hooks.h"

namespace host::testing {

namespace {

struct FakeState {
    std::mutex lock;
    std::vector<FakeAdapter> adapters;
    std::vector<std::string> names;
    std::vector<uint32_t> block_sizes;
    bool overflow_next = false;
    uint32_t failure = kAdapterSuccess;
};

FakeState& state() {
    static FakeState* s = new FakeState();
    return *s;
}

uint32_t fake_query(AdapterInfo* buffer, uint32_t* size_bytes) {
    FakeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.block_sizes.push_back(*size_bytes);
    if (s.failure != kAdapterSuccess) return s.failure;
    if (s.adapters.empty()) return kAdapterNoData;
    const uint32_t needed = static_cast<uint32_t>(s.adapters.size() * sizeof(AdapterInfo));
    if (s.overflow_next || !buffer || *size_bytes < needed) {
        s.overflow_next = false;
        *size_bytes = needed;
        return kAdapterBufferOverflow;
    }
    for (size_t i = 0; i < s.adapters.size(); ++i) {
        const FakeAdapter& f = s.adapters[i];
        AdapterInfo& info = buffer[i];
        std::memset(&info, 0, sizeof info);
        info.index = static_cast<uint32_t>(i + 1);
        info.type = f.type;
        info.address_length = f.address_length;
        std::memcpy(info.address, f.address, sizeof info.address);
        std::strncpy(info.name, s.names[i].c_str(), sizeof info.name - 1);
        std::strncpy(info.description, s.names[i].c_str(), sizeof info.description - 1);
        info.next = i + 1 < s.adapters.size() ? &buffer[i + 1] : nullptr;
    }
    return kAdapterSuccess;
}

}  // namespace

void set_fake_adapters(std::initializer_list<FakeAdapter> adapters) {
    FakeState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.adapters.assign(adapters.begin(), adapters.end());
        s.names.clear();
        for (const FakeAdapter& a : s.adapters) s.names.emplace_back(a.name ? a.name : "");
        s.block_sizes.clear();
        s.overflow_next = true;
        s.failure = kAdapterSuccess;
    }
    net_hooks::g_adapter_query = fake_query;
}

void fail_adapter_query(uint32_t result) {
    FakeState& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.failure = result;
        s.block_sizes.clear();
    }
    net_hooks::g_adapter_query = fake_query;
}

void use_real_adapters() { net_hooks::g_adapter_query = nullptr; }

int32_t fake_adapter_calls() {
    FakeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int32_t>(s.block_sizes.size());
}

uint32_t fake_adapter_block_size(int32_t call) {
    FakeState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return call >= 0 && static_cast<size_t>(call) < s.block_sizes.size() ? s.block_sizes[static_cast<size_t>(call)] : 0;
}

namespace {
uint32_t g_startup_code = 0;
uint16_t g_startup_granted = 0x0202;
uint32_t scripted_startup(uint16_t, uint16_t* granted) {
    if (granted) *granted = g_startup_granted;
    return g_startup_code;
}
}  // namespace

void script_startup_answer(uint32_t code, uint16_t granted_version) {
    g_startup_code = code;
    g_startup_granted = granted_version;
    net_hooks::g_startup_answer = scripted_startup;
}
void clear_startup_answer() { net_hooks::g_startup_answer = nullptr; }
int32_t live_socket_startups() { return net_hooks::live_startups(); }

}  // namespace host::testing
