// The C++ run time's demangler as the programs see it: none.
//
// Owns: __wrap___cxa_demangle, which the programs' link puts in place of __cxa_demangle
// (cmake/Linking.cmake: --wrap).
// Does not own: what the run time prints when an exception is never caught (the run time's
// own terminate handler, its only caller here).
//
// The demangler comes into a program with the C++ run time linked inside it only for that
// last message, and brings 40 KiB of code and 3 KiB of tables relocated at every start: a
// page of written memory in every waiting door. Without it the message names the
// exception's type as the compiler spells it (St12length_error, say), which c++filt reads.
#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char*, char*, std::size_t*, int* status) {
  // -2: "not a valid name under the C++ ABI mangling rules", after which the caller prints
  // the name as it is.
  if (status != nullptr) *status = -2;
  return nullptr;
}
