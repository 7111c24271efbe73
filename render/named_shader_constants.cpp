/*
 * Holds the storage of the shared constant table, empty at start.
 */
#include "render/named_shader_constants.h"

NamedShaderConstants g_named_shader_constants;
