/* The checks at the host's doors: a call whose arguments or whose timing
 * the kernel cannot serve is refused with a text in qk_error instead of
 * running on them. */
#ifndef QK_DOOR_H
#define QK_DOOR_H

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* What a door needs of the kernel. */
typedef enum {
  /* the heaps: none before qk_init_qk nor after qk_free_memory */
  QK_DOOR_HEAPS,
  /* the default objects and what the host made on the heaps as well:
   * after a failed run they lie in released memory until qk_reset_all */
  QK_DOOR_OBJECTS
} qk_door_need;

/* Refuses a call: the formatted text goes to qk_error, cut to fit;
 * returns 0, the refused call's code. */
int qk_door_refuse(const char *format, ...) QK_PRINTF(1, 2);
/* The guard of every door: 1 when the kernel holds what the door needs
 * and none of the n addresses of args is null; otherwise 0, and
 * qk_error says why: "QK not initialised: call qk_init_qk", the failed
 * run's text (which stays), or "Null argument to " and the door. */
int qk_door_check(const char *door, qk_door_need need, const void *const *args, u32 n);
/* Whether n records of size bytes fit one heap block: n >= 0 and
 * n * size at most what a heap gives at once. */
int qk_door_fits(i64 n, u64 size);
/* Whether a precision of bits bits is one the isolation commands take;
 * otherwise 0 and "Precision n above the limit of 4194304 bits". */
int qk_door_precision_fits(i64 bits);

QK_END_DECLS

#ifdef __cplusplus
/* The guard with the door's own name and the addresses it must not
 * take null: if (!QK_DOOR(QK_DOOR_OBJECTS, L, e)) return 0; */
template <class... P>
inline int qk_door_admit(const char *door, qk_door_need need, const P *...args) {
  const void *a[] = {static_cast<const void *>(args)..., nullptr};
  return qk_door_check(door, need, a, (u32)sizeof...(P));
}
#define QK_DOOR(...) qk_door_admit(__func__, __VA_ARGS__)
#endif

#endif
