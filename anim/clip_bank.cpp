/*
 * Holds the clip bank maker and asset hooks, null until installed.
 */
#include "anim/clip_bank.h"

ClipBankMaker g_clip_bank_maker = nullptr;
constinit ClipBankAssetHooks g_clip_bank_asset_hooks{};
