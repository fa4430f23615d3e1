// Whether this build runs under a sanitizer: g++ says so with a macro, clang through
// __has_feature. A sanitizer's build runs slower, and its checker does its work as a process
// exits, so tests that bound real time give such a build a margin, and a few cases that the
// checker cannot run skip it. Header only.
#pragma once

namespace support {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kThreadSanitized = __has_feature(thread_sanitizer);
#else
inline constexpr bool kThreadSanitized = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = kThreadSanitized || __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = kThreadSanitized;
#endif

}  // namespace support
