#pragma once

// Which sanitizer this build runs under (GCC defines __SANITIZE_*__, clang answers
// __has_feature), for the few places that must behave differently under one.
#if defined(__SANITIZE_ADDRESS__)
#define ROCKFALL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROCKFALL_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define ROCKFALL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ROCKFALL_TSAN 1
#endif
#endif

#ifdef ROCKFALL_ASAN
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#ifdef ROCKFALL_TSAN
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
