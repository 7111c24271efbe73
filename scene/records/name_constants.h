#pragma once
// The interned name constants of the interactive objects, in their order of initialisation: each
// is interned from its fixed text before the program runs and released at exit. The list is
// written once, here; the texts are the names under which the game's resources, markers and
// shader constants are found.
#include "script/binding/name_handle.h"

#define INTERACTIVE_NAME_CONSTANTS(X)                                                                     \
    X(g_slot_footprint_name, "slot_foot_point")            /* footprint markers of holders, composites */ \
    X(g_group_footprint_name, "group_footprint_mark")      /* footprint markers of group roots */         \
    X(g_ground_outline_name, "ground_outline_corner")      /* the zone outline's marker points */         \
    X(g_holder_marker_text, "slot_holder_mark_node")       /* the slot holder's marker */                 \
    X(g_composite_anchor_text, "slot_composite_label_anchor_pt") /* the slot composite's anchor */        \
    X(g_group_anchor_text_a, "group_root_fitting_anchor_a_pt")   /* the group root's first anchor */      \
    X(g_group_anchor_text_b, "group_root_fitting_anchor_b_pt")   /* the group root's second anchor */     \
    X(g_item_footprint_name, "item_footprint_mark")        /* footprint markers of placed items */        \
    X(g_group_origin_constant, "group_origin_vector")      /* shader constant: z axis, then root origin */\
    X(g_ground_tiling_constant, "ground_style_tiling_constant")  /* shader constant of the ground */      \
    X(g_ground_extent_constant, "ground_style_extent_constants") /* shader constant of the ground */      \
    X(g_spare_name_a, "interactive_ui")                    /* kept for the interface's use */             \
    X(g_spare_name_b, "interactive_3")                     /* kept for the interface's use */             \
    X(g_matching_prefix, "textures/interactive/matching/set_")   /* first text of matching names */       \
    X(g_zone_model_name, "models/interactive/zone/field")  /* the zone object's model, before its suffix */\
    X(g_group_part_prefix, "models/interactive/group_set/")      /* group root part models */             \
    X(g_item_model_prefix, "models/interactive/fittings/")       /* placed items and group handles */     \
    X(g_part_key_prefix, "models/interactive/slot_part/")        /* first text of every part key */       \
    X(g_instance_file_name, "models/interactive/slot_parts/instances.bin") /* the asset index file */     \
    X(g_join_next, "n")                                    /* join names of the part keys */              \
    X(g_join_prev, "r")                                                                                   \
    X(g_join_both, "b")                                                                                   \
    X(g_join_none, "x")                                                                                   \
    X(g_colour_key_red, "r")                               /* colour keys of description tables */        \
    X(g_colour_key_green, "g")                                                                            \
    X(g_colour_key_blue, "b")

#define INTERACTIVE_NAME_CONSTANT_DECLARE(name, text) extern NameHandle* name;
INTERACTIVE_NAME_CONSTANTS(INTERACTIVE_NAME_CONSTANT_DECLARE)
#undef INTERACTIVE_NAME_CONSTANT_DECLARE

// The constants in initialisation order (26 entries), for walks over all of them.
constexpr int kInteractiveNameConstantCount = 26;
NameHandle* const* interactive_name_constants();
