#pragma once
// Functions whose loops the compiler vectorises are built twice on x86, for AVX2 (vectors twice
// as wide) and for the baseline, and the loader picks the one the processor runs. Other
// architectures have the one baseline build. Either way the function computes the same result;
// only its speed differs.

#if defined(__x86_64__) || defined(__i386__)
#define TARNWICK_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARNWICK_AVX2_CLONES
#endif
