#pragma once
// Skinning lives in anim/skinning/; this header stays for the scene's includes.
#include "anim/skinning/skinning.h"
