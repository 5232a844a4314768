// A program linked as the installed programs are (their own memory for thrown exceptions,
// platform/exceptions_without_pool.cpp) that throws, catches, keeps and throws again
// exceptions of every shape the C++ run time makes, and ends 0 only when each arrived
// whole and none left memory behind.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int gFailures = 0;

void Expect(bool held, const char* what) {
  if (held) return;
  std::fprintf(stderr, "throws_program: %s\n", what);
  ++gFailures;
}

// A throw inside a handler, then the first exception thrown on: two in flight at once.
void ThrowWhileHandling() {
  try {
    try {
      throw std::runtime_error(std::string(1000, 'x'));
    } catch (const std::runtime_error&) {
      try {
        throw std::out_of_range("inner");
      } catch (const std::out_of_range& inner) {
        Expect(std::string(inner.what()) == "inner", "the inner exception's text");
      }
      throw;
    }
  } catch (const std::exception& outer) {
    Expect(std::string(outer.what()) == std::string(1000, 'x'), "the outer exception's text after the inner one");
  }
}

// Kept past its handler and thrown again twice (each a dependent exception on the kept one).
void ThrowKeptTwice() {
  std::exception_ptr kept;
  try {
    throw std::logic_error("kept");
  } catch (...) {
    kept = std::current_exception();
  }
  for (int i = 0; i < 2; ++i) {
    try {
      std::rethrow_exception(kept);
    } catch (const std::logic_error& error) {
      Expect(std::string(error.what()) == "kept", "a kept exception thrown again");
    }
  }
  auto made = std::make_exception_ptr(std::vector<int>(300, 7));
  try {
    std::rethrow_exception(made);
  } catch (const std::vector<int>& values) {
    Expect(values.size() == 300 && values[299] == 7, "a large object thrown from an exception_ptr");
  }
}

void RunAll() {
  ThrowWhileHandling();
  ThrowKeptTwice();
  // Longer than a vector may be, on 32 bits as on 64: refused before anything is allocated
  // (a sanitizer's allocator would end the program at such a request rather than fail it),
  // and the length_error thrown takes its own memory from malloc. Volatile, so that the
  // compiler does not judge the length itself.
  volatile std::size_t hugeLength = std::numeric_limits<std::size_t>::max() / 4 * 3;
  try {
    std::vector<char> huge(hugeLength);
    Expect(false, "a vector longer than a vector may be refused");
  } catch (const std::length_error&) {
  }
}

}  // namespace

int main() {
  // The allocator keeps a few freed blocks of each size aside; after the first rounds the
  // memory in use must stay where it is however many more rounds run.
  for (int i = 0; i < 100; ++i) RunAll();
  const size_t settled = mallinfo2().uordblks;
  for (int i = 0; i < 2000; ++i) RunAll();
  Expect(mallinfo2().uordblks <= settled, "memory left behind by thrown exceptions");
  return gFailures == 0 ? 0 : 1;
}
