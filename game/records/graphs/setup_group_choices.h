#pragma once
// Value names of a setup group's two choices (choice_a, five values; choice_b, nine values),
// written once: the group's script enumerations and the interactive objects' name tables expand
// these lists.
#define INTERACTIVE_GROUP_KIND_A_VALUES(X) X(0, "Free") X(1, "Row") X(2, "Ring") X(3, "Arc") X(4, "Grid")
#define INTERACTIVE_GROUP_KIND_B_VALUES(X)                                                                  \
    X(0, "Choice0") X(1, "Choice1") X(2, "Choice2") X(3, "Choice3") X(4, "Choice4") X(5, "Choice5") \
    X(6, "Choice6") X(7, "Choice7") X(8, "Choice8")
