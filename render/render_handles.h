#pragma once
// The render device's resource handles: 1-based 16-bit indices into its pools, 0 meaning none.
// Code that only passes handles along includes this header rather than the device's.
#include <cstdint>

using TextureHandle = uint16_t;
using BufferHandle = uint16_t;
using ConstantBufferHandle = uint16_t;
using ResourceSetHandle = uint16_t;

// Where one 16-bit slot holds either kind, bit 15 marks a buffer.
constexpr uint16_t kBufferHandleBit = 0x8000;
