#pragma once
// Result codes of the graphics device and the display layer, with the platform's values: engine
// code compares presentation and creation results against them.
#include "host/core/result.h"

namespace host::gpu {

constexpr HResult kDxgiStatusOccluded = static_cast<HResult>(0x087A0001u);
constexpr HResult kDxgiErrorInvalidCall = static_cast<HResult>(0x887A0001u);
constexpr HResult kDxgiErrorNotFound = static_cast<HResult>(0x887A0002u);
constexpr HResult kDxgiErrorMoreData = static_cast<HResult>(0x887A0003u);
constexpr HResult kDxgiErrorUnsupported = static_cast<HResult>(0x887A0004u);
constexpr HResult kDxgiErrorDeviceRemoved = static_cast<HResult>(0x887A0005u);
constexpr HResult kDxgiErrorDeviceHung = static_cast<HResult>(0x887A0006u);
constexpr HResult kDxgiErrorDeviceReset = static_cast<HResult>(0x887A0007u);
constexpr HResult kDxgiErrorWasStillDrawing = static_cast<HResult>(0x887A000Au);
constexpr HResult kDxgiErrorDriverInternalError = static_cast<HResult>(0x887A0020u);

// Win32 errors as result codes (the texture loader reports these).
constexpr HResult kErrorInvalidData = static_cast<HResult>(0x8007000Du);
constexpr HResult kErrorNotSupported = static_cast<HResult>(0x80070032u);
constexpr HResult kErrorHandleEof = static_cast<HResult>(0x80070026u);

}  // namespace host::gpu
