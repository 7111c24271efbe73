#pragma once
// The errors every script array class gives, as one table of cases run against an instance of
// each class: a position outside the elements is an argument error naming the range (read
// before the value `set` places there), a position that is no number and an element of the wrong
// type are argument errors naming the expected type, and a method called on an object of another
// class names the class it expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

enum class ArrayContractCase {
    kGetPastEnd,             // get(count + 1)
    kAtZero,                 // at(0)
    kGetNotANumber,          // get('x')
    kSetPastEnd,             // set(count + 1, element)
    kSetPastEndWrongValue,   // set(count + 1, wrong): the position is read first
    kSetWrongValue,          // set(1, wrong)
    kInsertPastEnd,          // insert(element, count + 2)
    kAppendWrongValue,       // the appending method with a wrong value
    kWrongSelf,              // Class.get(an object of another class, 1)
};

// One instance of an array class in the running script, and the texts its errors give.
struct ArrayContract {
    std::string array;                   // the global holding the instance
    int count = 0;                       // its elements
    std::string position = "position";   // what the errors call a position
    std::string element;                 // an expression of an element the array takes
    std::string element_type;            // the type the errors expect for an element
    std::string wrong;                   // an expression of a value of another type
    std::string wrong_type;              // that value's type as the errors name it
    std::string append = "push";         // the appending method
    std::string class_name;              // the class of the instance
    std::string other;                   // an expression of an object of another class
    std::string other_class;             // that object's class
    std::vector<ArrayContractCase> omit;  // the cases the class has no method or own wording for
};

struct ArrayErrorCase {
    std::string code;
    std::string error;  // the first line of the error, the chunk named "test"
};

// The contract's cases for the instance, less those it omits.
inline std::vector<ArrayErrorCase> array_contract_cases(const ArrayContract& a) {
    const auto n = [](int v) { return std::to_string(v); };
    const auto bad = [](int arg, const std::string& method, const std::string& detail) {
        return "test:1: bad argument #" + std::to_string(arg) + " to '" + method + "' (" + detail + ")";
    };
    const auto outside = [&](int p, int last) { return a.position + " " + n(p) + " outside 1.." + n(last); };
    const std::string wrong_value = a.element_type + " expected, got " + a.wrong_type;
    const struct {
        ArrayContractCase id;
        ArrayErrorCase c;
    } all[] = {
        {ArrayContractCase::kGetPastEnd,
         {a.array + ":get(" + n(a.count + 1) + ")", bad(1, "get", outside(a.count + 1, a.count))}},
        {ArrayContractCase::kAtZero, {a.array + ":at(0)", bad(1, "at", outside(0, a.count))}},
        {ArrayContractCase::kGetNotANumber,
         {a.array + ":get('x')", bad(1, "get", "number expected, got string")}},
        {ArrayContractCase::kSetPastEnd,
         {a.array + ":set(" + n(a.count + 1) + ", " + a.element + ")",
          bad(1, "set", outside(a.count + 1, a.count))}},
        {ArrayContractCase::kSetPastEndWrongValue,
         {a.array + ":set(" + n(a.count + 1) + ", " + a.wrong + ")", bad(1, "set", outside(a.count + 1, a.count))}},
        {ArrayContractCase::kSetWrongValue, {a.array + ":set(1, " + a.wrong + ")", bad(2, "set", wrong_value)}},
        {ArrayContractCase::kInsertPastEnd,
         {a.array + ":insert(" + a.element + ", " + n(a.count + 2) + ")",
          bad(2, "insert", outside(a.count + 2, a.count + 1))}},
        {ArrayContractCase::kAppendWrongValue,
         {a.array + ":" + a.append + "(" + a.wrong + ")", bad(1, a.append, wrong_value)}},
        {ArrayContractCase::kWrongSelf,
         {a.class_name + ".get(" + a.other + ", 1)",
          bad(1, "get", a.class_name + " expected, got " + a.other_class)}},
    };
    std::vector<ArrayErrorCase> out;
    for (const auto& e : all)
        if (std::find(a.omit.begin(), a.omit.end(), e.id) == a.omit.end()) out.push_back(e.c);
    return out;
}

// Runs the contract's cases for each instance and the class's own cases, comparing the first line
// of each error (the message without the traceback).
inline void expect_array_errors(const std::function<std::string(const std::string&)>& run_error,
                                std::initializer_list<ArrayContract> arrays,
                                std::initializer_list<ArrayErrorCase> own = {}) {
    std::vector<ArrayErrorCase> cases;
    for (const ArrayContract& a : arrays) {
        const std::vector<ArrayErrorCase> contract = array_contract_cases(a);
        cases.insert(cases.end(), contract.begin(), contract.end());
    }
    cases.insert(cases.end(), own.begin(), own.end());
    for (const ArrayErrorCase& k : cases) {
        const std::string error = run_error(k.code);
        EXPECT_EQ(error.substr(0, error.find('\n')), k.error) << k.code;
    }
}
