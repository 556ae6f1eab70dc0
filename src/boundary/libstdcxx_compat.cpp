// The one libstdc++ helper of GCC 11 and later that the library's code reaches (through
// std::allocator's size check), defined here so that the shared library runs on the older
// libstdc++ of manylinux systems (GLIBCXX 3.4.22 and on) as well. It does what libstdc++'s own
// does; the version script keeps it local, so no host ever sees it.
#include <new>

namespace std {

void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }

}  // namespace std
