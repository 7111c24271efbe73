/*
 * Defines the shared hook table, constant-initialised so that no start-up installation is
 * overwritten.
 */
#include "anim/rig/rig_param_hooks.h"

constinit RigParamSetHooks g_rig_param_set_hooks{};
