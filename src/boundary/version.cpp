// The version of the loaded library, from the header's macros it was built with.
#include <cstdint>

#include "velmora_ocr_core.h"

namespace {

#define VELMORA_TEXT(x) #x
#define VELMORA_VERSION_TEXT(major, minor, patch) \
    VELMORA_TEXT(major) "." VELMORA_TEXT(minor) "." VELMORA_TEXT(patch)
constexpr char version_text[] = VELMORA_VERSION_TEXT(
    VELMORA_OCR_CORE_VERSION_MAJOR, VELMORA_OCR_CORE_VERSION_MINOR, VELMORA_OCR_CORE_VERSION_PATCH);

constexpr bool same_text(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || same_text(a + 1, b + 1));
}

}  // namespace

// The build passes the project's version: a header that states another one fails to compile.
static_assert(same_text(version_text, VELMORA_PROJECT_VERSION),
              "the header's version macros differ from the project's version");

extern "C" uint32_t velmora_version_number(void) { return VELMORA_OCR_CORE_VERSION_NUMBER; }

extern "C" const char* velmora_version_string(void) { return version_text; }
