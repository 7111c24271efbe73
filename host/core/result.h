#pragma once
// Result codes of the host layers. They keep the platform's numeric values because engine code
// compares against them and stores them.
#include <cstdint>

namespace host {

using HResult = int32_t;

constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult kErrorNotImplemented = static_cast<HResult>(0x80004001u);
constexpr HResult kErrorNoInterface = static_cast<HResult>(0x80004002u);
constexpr HResult kErrorPointer = static_cast<HResult>(0x80004003u);
constexpr HResult kErrorAbort = static_cast<HResult>(0x80004004u);
constexpr HResult kErrorFail = static_cast<HResult>(0x80004005u);
constexpr HResult kErrorUnexpected = static_cast<HResult>(0x8000FFFFu);
constexpr HResult kErrorPending = static_cast<HResult>(0x8000000Au);
constexpr HResult kErrorAccessDenied = static_cast<HResult>(0x80070005u);
constexpr HResult kErrorHandle = static_cast<HResult>(0x80070006u);
constexpr HResult kErrorOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kErrorInvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult kErrorFileNotFound = static_cast<HResult>(0x80070002u);
constexpr HResult kErrorPathNotFound = static_cast<HResult>(0x80070003u);

constexpr bool succeeded(HResult hr) { return hr >= 0; }
constexpr bool failed(HResult hr) { return hr < 0; }

}  // namespace host
