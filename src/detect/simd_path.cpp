// Chooses the pass's instruction set from the processor, once per call.
#include "detect/simd_path.h"

namespace velmora {

bool cpu_has_avx2() {
#if VELMORA_AVX2_CODE
    // The processor model that libgcc fills in at load time; initialising it again is harmless
    // and covers a DLL whose initialisers have not run in the order expected. The check
    // includes the operating system's saving of the AVX registers. The AVX2 code also counts
    // bits with POPCNT, which every AVX2 processor has; it is checked all the same.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

SimdPath resolve_simd_path(SimdPath path) {
    if (path == SimdPath::sse2 || (path == SimdPath::avx2 && VELMORA_AVX2_CODE)) return path;
    return cpu_has_avx2() ? SimdPath::avx2 : SimdPath::sse2;
}

}  // namespace velmora
