#pragma once
// Requests the system refuses on every machine: more bytes than a 64-bit process has address
// space (2^47 to 2^48 bytes on x86-64 and aarch64), whatever the memory and the overcommit policy.

#include <cstdint>

namespace tarnwick::testing {

inline constexpr std::uint64_t kRefusedBytes = std::uint64_t{1} << 50;

// Under AddressSanitizer a refused `operator new` ends the process instead of throwing
// std::bad_alloc, so tests of buffers held in vectors cannot run there. Refused malloc and
// nothrow new return null under it as they do without it (see sanitizer_options.cpp).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kRefusedNewEndsTheProcess = true;
#else
inline constexpr bool kRefusedNewEndsTheProcess = false;
#endif

}  // namespace tarnwick::testing
