#pragma once
// What frame channels receive from the world's frame writer and reader: a byte buffer to append
// to, and readers over the bytes of the previous and the next recorded frame.
#include <cstdint>

struct FrameBytes {
    uint8_t* data;
    int32_t length;
};

struct FrameCursor {
    const uint8_t* data;
    int32_t position;
};
