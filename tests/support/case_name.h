// Names for the cases of parameterised tests.
//
// Owns: turning a case's own name (its `name` field, in words) into a name gtest accepts, so
// a failing case is named by what it is about. Does not own: the cases.
#pragma once

#include <gtest/gtest.h>

#include <string>

// The words with every character that is neither a letter nor a digit made '_'.
std::string TestNameOf(const char* words);

// Passed as INSTANTIATE_TEST_SUITE_P's name generator: the case's `name` field as the name.
// An object rather than a function template, so gtest's macro can take it as it is.
struct CaseNameOfParam {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return TestNameOf(info.param.name);
  }
};
inline constexpr CaseNameOfParam CaseName{};
