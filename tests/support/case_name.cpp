// Owns: the gtest names of parameterised cases.
#include "tests/support/case_name.h"

std::string TestNameOf(const char* words) {
  std::string name;
  for (const char* p = words; *p != 0; ++p) {
    char ch = *p;
    bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    name += word ? ch : '_';
  }
  return name;
}
