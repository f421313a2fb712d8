/* Fixed-width names used throughout the kernel. */
#ifndef QK_TYPES_H
#define QK_TYPES_H

#include <stdint.h>
#include <stddef.h>

typedef uint32_t u32;
typedef int32_t i32;
typedef uint64_t u64;
typedef int64_t i64;
typedef int16_t i16;
typedef float f32;
typedef double f64;

#ifdef __cplusplus
/* Under C++ the wrapped declarations get C linkage, so C++ callers reach the same unmangled
   symbols the C files define. */
#define QK_BEGIN_DECLS extern "C" {
#define QK_END_DECLS }
#else
#define QK_BEGIN_DECLS
#define QK_END_DECLS
#endif

#define QK_NORETURN __attribute__((noreturn))
/* f is the 1-based position of the format string and a that of the first checked argument, as in
   printf. */
#define QK_PRINTF(f, a) __attribute__((format(printf, f, a)))

#endif
