/* The checks at the host's doors: a call whose arguments or whose timing
 * the kernel cannot serve is refused with a text in qk_error instead of
 * running on them. */
#ifndef QK_DOOR_H
#define QK_DOOR_H

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* What a door needs of the kernel; or'ed in, what it does to it (a door
 * without either flag writes: while a command runs it is served to the
 * Groebner engine alone). */
typedef enum {
  /* the heaps: none before qk_init_qk nor after qk_free_memory */
  QK_DOOR_HEAPS,
  /* the default objects and what the host made on the heaps as well:
   * after a failed run they lie in released memory until qk_reset_all */
  QK_DOOR_OBJECTS,
  /* nothing: served before qk_init_qk (initialisations, hook setters) */
  QK_DOOR_NOTHING,
  QK_DOOR_NEED_MASK = 0x0f,
  /* reads only: served while a command runs, to a hook on its thread */
  QK_DOOR_READS = 0x10,
  /* frees, resets or initialises the kernel, runs a command or replaces
   * a bracket hook or GMP's functions: refused to every hook of a run
   * and of a door's work */
  QK_DOOR_IDLE = 0x20,
  /* the default push and pop of GMP's functions: served to a run's or
   * a door's own bracket, refused to its other hooks */
  QK_DOOR_BRACKET = 0x40,
  QK_DOOR_READ_HEAPS = QK_DOOR_HEAPS | QK_DOOR_READS,
  QK_DOOR_READ_OBJECTS = QK_DOOR_OBJECTS | QK_DOOR_READS
} qk_door_need;

/* What runs, as the doors see it: a command (from the push of its
 * bracket to the pop), or inside one the host's Groebner engine, which
 * imports its basis. Workers of the run are other threads. */
typedef enum { QK_RUN_NONE, QK_RUN_COMMAND, QK_RUN_ENGINE } qk_run_kind;
typedef struct {
  u32 kind;
  /* scopes of the default heap the host may not close (the engine's
   * caller's ones); 1 outside a run: the kernel's outer scope */
  i32 floor;
  /* calls of the bracket's push or pop hooks in progress */
  u32 bracket;
} qk_run_state;
/* The state in force. qk_protect puts back the one it met on every way
 * out, the recovery path included. */
qk_run_state qk_run_now(void);
/* Sets kind in force and returns the state before, for qk_run_leave. */
qk_run_state qk_run_enter(qk_run_kind kind);
void qk_run_leave(qk_run_state before);
/* Counts a call of the bracket's push or pop hooks (delta 1 before it,
 * -1 after). */
void qk_run_bracket(i32 delta);
/* A door's work under qk_protect outside a command, on the calling
 * thread: the hooks it calls (its bracket's, the output function, the
 * interrupt check, GMP's functions) may read and write, but a door that
 * frees, resets, initialises, runs or replaces a bracket hook is refused
 * ("... refused while a kernel call runs"). Doors call each other's
 * internal functions, never an idle door. Returns the count before, for
 * qk_door_work_leave. */
u32 qk_door_work_enter(void);
void qk_door_work_leave(u32 before);
/* Where refusals go: qk_error, or while a run goes on the calling
 * thread's own text ("OK" at the run's start), which qk_get_error
 * returns then: a hook's refused call leaves the command's text alone. */
char *qk_door_text(void);
/* A command's own failure: the text goes to qk_error, whatever runs;
 * returns 0. */
int qk_run_refuse(const char *format, ...) QK_PRINTF(1, 2);

/* Refuses a call: the formatted text goes to qk_door_text(), cut to
 * fit; returns 0, the refused call's code. */
int qk_door_refuse(const char *format, ...) QK_PRINTF(1, 2);
/* The guard of every door: 1 when the kernel holds what the door needs,
 * a run in progress lets it in, and none of the n addresses of args is
 * null; otherwise 0, and qk_door_text() says why: the door's name and
 * " refused while a command runs" (" while a kernel call runs" in a
 * door's work), "QK not initialised: call
 * qk_init_qk", the failed run's text (which stays), or "Null argument
 * to " and the door. need: a qk_door_need with its flags. */
int qk_door_check(const char *door, u32 need, const void *const *args, u32 n);
/* Whether n records of size bytes fit one heap block: n >= 0 and
 * n * size at most what a heap gives at once. */
int qk_door_fits(i64 n, u64 size);
/* Whether a precision of bits bits is one the isolation commands take;
 * otherwise 0 and "Precision n above the limit of 4194304 bits". */
int qk_door_precision_fits(i64 bits);
/* The same check of a command's own precision, its text in qk_error. */
int qk_run_precision_fits(i64 bits);

QK_END_DECLS

#ifdef __cplusplus
/* The guard with the door's own name and the addresses it must not
 * take null: if (!QK_DOOR(QK_DOOR_OBJECTS, L, e)) return 0; */
template <class... P>
inline int qk_door_admit(const char *door, u32 need, const P *...args) {
  const void *a[] = {static_cast<const void *>(args)..., nullptr};
  return qk_door_check(door, need, a, (u32)sizeof...(P));
}
#define QK_DOOR(...) qk_door_admit(__func__, __VA_ARGS__)
#endif

#endif
