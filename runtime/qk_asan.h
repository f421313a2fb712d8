/* Whether AddressSanitizer instruments this build: gcc names it with a
 * macro, clang with a feature test. QK_ASAN is 1 under either. */
#ifndef QK_ASAN_H
#define QK_ASAN_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QK_ASAN)
#define QK_ASAN 1
#endif

#endif
