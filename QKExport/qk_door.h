/* The checks at the host's doors: a call whose arguments or whose timing
 * the kernel cannot serve is refused with a text in qk_error instead of
 * running on them. */
#ifndef QK_DOOR_H
#define QK_DOOR_H

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* Refuses a call: the formatted text goes to qk_error, cut to fit;
 * returns 0, the refused call's code. */
int qk_door_refuse(const char *format, ...) QK_PRINTF(1, 2);
/* 0 while a run that ended on the recovery path awaits qk_reset_all (its
 * failure text stays in qk_error); 1 otherwise. */
int qk_door_open(void);
/* Whether n records of size bytes fit one heap block: n >= 0 and
 * n * size at most what a heap gives at once. */
int qk_door_fits(i64 n, u64 size);

QK_END_DECLS

#endif
