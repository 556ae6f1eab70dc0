// The instruction sets the detection pass has code for, and the processor check between them.
#pragma once

// The AVX2 code exists in x86-64 builds; elsewhere (WebAssembly, whose SIMD is SSE2 through
// its 128-bit lanes) the avx2 path is the SSE2 one.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define VELMORA_AVX2_CODE 1
#else
#define VELMORA_AVX2_CODE 0
#endif

namespace velmora {

// SSE2 is the baseline of every x86-64 processor; AVX2 code is used where the processor has it.
enum class SimdPath { automatic, sse2, avx2 };

// ensures: true when this build has AVX2 code and the processor and the operating system
//   support AVX2 (and the processor POPCNT).
bool cpu_has_avx2();

// ensures: `path` itself unless automatic (or avx2 in a build without AVX2 code); then avx2 when
//   cpu_has_avx2(), else sse2.
SimdPath resolve_simd_path(SimdPath path);

}  // namespace velmora
