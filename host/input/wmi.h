#pragma once
// The management query that lists plug-and-play devices, through which pads that the pad
// interface serves are recognised. Headless: the control face supplies the device identifiers.
#include <cstdint>

#include "host/core/result.h"

namespace host::wmi {

class PnpEnumerator {
public:
    virtual ~PnpEnumerator() = default;
    // Up to `max` device-identifier strings (UTF-16, zero-terminated) into out; *returned gets the
    // count (0 at the end). Waits at most timeout_ms.
    virtual HResult next(uint32_t timeout_ms, uint32_t max, const char16_t** out, uint32_t* returned) = 0;
};

// Connects to the local standard namespace and starts the enumeration of the plug-and-play
// entity class. The caller deletes the enumerator.
HResult query_pnp_devices(PnpEnumerator** out);

}  // namespace host::wmi
