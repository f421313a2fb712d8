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
  QK_DOOR_OBJECTS,
  /* nothing: served before qk_init_qk (initialisations, hook setters) */
  QK_DOOR_NOTHING,
  /* the pushes of GMP's functions alone: served without heaps (a pop
   * puts back what its push saved), refused while the kernel belongs to
   * a thread that ended, whose pushes they are until it is taken back */
  QK_DOOR_PUSHES
} qk_door_need;

/* What a door does to the kernel, which decides what a hook met by a
 * running command or by a door's work may call. */
typedef enum {
  /* writes: while a command runs served to the Groebner engine alone,
   * refused to every hook of a door's work */
  QK_DOOR_WRITES,
  /* reads only: served to every hook on the kernel's thread */
  QK_DOOR_READS,
  /* frees, resets or initialises the kernel, runs a command, replaces
   * a bracket hook or GMP's functions, or resizes a setting's vector:
   * refused to every hook */
  QK_DOOR_IDLE,
  /* the default push and pop of GMP's functions: served to a run's or
   * a door's own bracket, refused to its other hooks */
  QK_DOOR_BRACKET
} qk_door_use;

typedef struct {
  qk_door_need need;
  qk_door_use use;
} qk_door_rule;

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
  /* doors' works in progress on the calling thread inside the run, or
   * outside any */
  u32 work;
} qk_run_state;
/* The state in force. qk_protect puts back the one it met on every way
 * out, the recovery path included. */
qk_run_state qk_run_now(void);
/* Sets kind in force, with no door's work in progress inside it, and
 * returns the state before, for qk_run_leave. */
qk_run_state qk_run_enter(qk_run_kind kind);
void qk_run_leave(qk_run_state before);
/* Counts a call of the bracket's push or pop hooks (delta 1 before it,
 * -1 after). */
void qk_run_bracket(i32 delta);
/* A door's work under qk_protect, on the calling thread: the hooks it
 * calls (its bracket's, the output function, the interrupt check, GMP's
 * functions) may read, and only its own bracket pushes and pops GMP's
 * functions; every door that writes, frees, resets, initialises or runs
 * is refused to them (" refused while a kernel call runs", or " while a
 * command runs" inside one). Doors call each other's internal
 * functions, never a door that writes. own: the work is a command's own
 * run, whose hooks the run's kind rules. Returns the count before, for
 * qk_door_work_leave. */
u32 qk_door_work_enter(int own);
/* Whether a door's work is in progress on the calling thread. */
int qk_door_working(void);
void qk_door_work_leave(u32 before);
/* Set while the work of a life-cycle call (qk_init_qk, internal_init_qk,
 * qk_reset_all, qk_free_memory) has cleared the objects of the
 * life-cycle table and not yet made them again: a door that needs them
 * is refused to the hooks met there (" refused while a kernel call
 * runs"), which see no object half freed. Each of those calls clears it
 * when it returns, whatever way its work ended. */
void qk_life_busy(u32 busy);
/* A failure released the heaps: the objects of the life-cycle table are
 * cleared, and until qk_reset_all the doors that need them refuse with
 * the failure's text, the one qk_error holds now. */
void qk_life_failed(void);
/* Where refusals go: qk_error, or while a run goes on the calling
 * thread's own text ("OK" at the run's start), which qk_get_error
 * returns then: a hook's refused call leaves the command's text alone. */
char *qk_door_text(void);
/* At a run's end on the kernel's thread: the array its hooks' calls wrote
 * (which qk_get_error gave them) holds the command's text, as qk_error. */
void qk_door_run_ended(void);
/* A command's own failure: the text goes to qk_error, whatever runs;
 * returns 0. */
int qk_run_refuse(const char *format, ...) QK_PRINTF(1, 2);

/* What follows a door's name when another thread than the kernel's
 * calls it outside a command. */
#define QK_OTHER_THREAD " refused from another thread"

/* Refuses a call: the formatted text goes to qk_door_text(), cut to
 * fit; returns 0, the refused call's code. */
int qk_door_refuse(const char *format, ...) QK_PRINTF(1, 2);
/* The guard of every door: 1 when the kernel holds what the door needs,
 * a run or a door's work in progress lets it in, and none of the n addresses of args is
 * null; otherwise 0, and qk_door_text() says why: the door's name and
 * " refused while a command runs" (" while a kernel call runs" in a
 * door's work or a life-cycle call's), "QK not initialised: call
 * qk_init_qk", the failure's text (which stays), or "Null argument to "
 * and the door. */
int qk_door_check(const char *door, qk_door_rule rule, const void *const *args, u32 n);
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
/* A door's rule as its guard writes it: QK_DOOR_HEAPS | QK_DOOR_IDLE;
 * a need alone is a door that writes. */
constexpr qk_door_rule operator|(qk_door_need need, qk_door_use use) { return {need, use}; }
#define QK_DOOR_READ_HEAPS (QK_DOOR_HEAPS | QK_DOOR_READS)
#define QK_DOOR_READ_OBJECTS (QK_DOOR_OBJECTS | QK_DOOR_READS)

/* The guard with the door's own name and the addresses it must not
 * take null: if (!QK_DOOR(QK_DOOR_OBJECTS, L, e)) return 0; */
template <class... P>
inline int qk_door_admit(const char *door, qk_door_rule rule, const P *...args) {
  const void *a[] = {static_cast<const void *>(args)..., nullptr};
  return qk_door_check(door, rule, a, (u32)sizeof...(P));
}
template <class... P>
inline int qk_door_admit(const char *door, qk_door_need need, const P *...args) {
  return qk_door_admit(door, need | QK_DOOR_WRITES, args...);
}
#define QK_DOOR(...) qk_door_admit(__func__, __VA_ARGS__)
#endif

#endif
