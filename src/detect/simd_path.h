// The instruction sets the detection pass has code for, and the processor check between them.
#pragma once

namespace velmora {

// SSE2 is the baseline of every x86-64 processor; AVX2 code is used where the processor has it.
enum class SimdPath { automatic, sse2, avx2 };

// ensures: true when the processor and the operating system support AVX2.
bool cpu_has_avx2();

// ensures: `path` itself unless automatic; then avx2 when cpu_has_avx2(), else sse2.
SimdPath resolve_simd_path(SimdPath path);

}  // namespace velmora
