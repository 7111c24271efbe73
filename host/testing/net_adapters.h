#pragma once
// Control face of host/net for tests: a scripted adapter list in place of the machine's.
#include <cstdint>
#include <initializer_list>

namespace host::testing {

struct FakeAdapter {
    uint32_t type;            // host::kAdapterType*
    uint32_t address_length;  // bytes of `address` that count (at most 8)
    uint8_t address[8];
    const char* name;
};

// From now on get_adapters_info lists these adapters (none: kAdapterNoData). The first call after
// this one reports kAdapterBufferOverflow with the size needed whatever block it is given, so the
// caller's retry path always runs.
void set_fake_adapters(std::initializer_list<FakeAdapter> adapters);
// Every following call fails with this result code (host::kAdapter*).
void fail_adapter_query(uint32_t result);
// Back to the machine's list.
void use_real_adapters();
// Calls of get_adapters_info served by the fake, and the block sizes they were given.
int32_t fake_adapter_calls();
uint32_t fake_adapter_block_size(int32_t call);

// Socket start-up answers with this code and granted version from now on; back to the system's
// answer with clear_startup_answer. live_socket_startups: start-ups not yet cleaned up.
void script_startup_answer(uint32_t code, uint16_t granted_version);
void clear_startup_answer();
int32_t live_socket_startups();

}  // namespace host::testing
