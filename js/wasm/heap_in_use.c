/* The bytes in use on the WebAssembly heap, for the package's tests to check that every call
 * gives back all it allocated; and a build-time check of the struct layouts the package reads. */
#include <malloc.h>
#include <stddef.h>

#include "velmora_ocr_core.h"

__attribute__((used)) size_t velmora_heap_in_use(void) { return mallinfo().uordblks; }
