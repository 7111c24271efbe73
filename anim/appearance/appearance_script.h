#pragma once
// The script classes of the appearance module, for engine code that hands their objects to
// scripts (the character renderer, the environment, the rig) and for tests.
struct LuaBoundClass;

extern LuaBoundClass g_appearance_text_class;
extern LuaBoundClass g_character_appearance_class;
extern LuaBoundClass g_appearance_owner_class;        // AppearanceOwner
extern LuaBoundClass g_appearance_environment_class;  // AppearanceEnvironment
extern LuaBoundClass g_appearance_rig_class;          // AppearanceRig
extern LuaBoundClass g_appearance_input_class;        // the compositor inputs and options
extern LuaBoundClass g_appearance_model_class;        // AppearanceModel, read only
extern LuaBoundClass g_appearance_definitions_class;  // AppearanceDefinitions made from tables
