#pragma once
// The byte buffer's script class. A pushed buffer is a script-owned copy of the struct: the
// script value takes over the data and frees owned data when it is collected.
struct LuaBoundClass;
struct ByteBuffer;
extern LuaBoundClass g_byte_buffer_class;
