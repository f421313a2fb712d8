/* Host interface core: hooks and brackets, life cycle, settings,
 * interrupt entry. */
#ifndef QK_HOST_H
#define QK_HOST_H

#include <stdio.h>

#include "../Composite/isole_drivers.h"
#include "../qk3/qk3_runtime.h"
#include "../runtime/qkhost.h"
#include "../runtime/qkout.h"
#include "qk_state.h"

QK_BEGIN_DECLS

#define QK_IMPORT_BUFF_SIZE 50000
#define QK_NOT_INITIALISED "QK not initialised: call qk_init_qk"

typedef void (*qk_push_gmp_fn)(qk3_alloc_fn, qk3_realloc_fn, qk3_free_fn);
typedef void (*qk_pop_fn)(void);
typedef void (*qk_push_error_fn)(void *);

extern qk_push_gmp_fn push_gmp_alloc_fnct;
extern qk_pop_fn pop_gmp_alloc_fnct;
extern qk_push_error_fn push_error_fnct;
extern qk_pop_fn pop_error_fnct;

/* The text buffer of the exports: QK_IMPORT_BUFF_SIZE bytes on the
 * default heap after a reset; a longer text moves it to a larger block
 * of the C allocator, which the next reset gives back. */
extern char *_qk_import_buff;
extern u64 _qk_import_buff_size;
/* Set when a run ended on the recovery path: every default object refers
 * to released memory, so no command runs again before qk_reset_all. */
extern u32 qk_needs_reset;
/* Set by qk_init_qk, cleared by qk_free_memory: without the heaps no
 * command, reset or interrupt runs. */
extern u32 qk_initialised;
/* Set once power products exist in the pp ring's layout (the host's
 * first cell, or a run under a ring with variables); cleared with the
 * heaps. While set, the ring keeps its variables and its order. */
extern u32 qk_ring_in_use;
/* The kernel's thread (runtime/qkhost.h) is the one that called
 * qk_init_qk, until qk_free_memory: every door refuses the others, and
 * another thread's qk_interrupt only asks for a stop. */

void default_push_gmp_alloc_fnct(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f);
void default_pop_gmp_alloc_fnct(void);
void default_push_error_fnct(void *ctx);
void default_pop_error_fnct(void);
void set_push_gmp_alloc_fnct(qk_push_gmp_fn f);
void set_pop_gmp_alloc_fnct(qk_pop_fn f);
void set_push_error_fnct(qk_push_error_fn f);
void set_pop_error_fnct(qk_pop_fn f);

/* The brackets of the exported entries: an allocating one pushes the GMP
 * hook (with the kernel's default-heap triple) and the error hook, a
 * light one the error hook with null, a GMP one the GMP hook alone, none
 * nothing; each is closed by the pops in reverse. */
typedef enum { QK_BRACKET_NONE, QK_BRACKET_ALLOC, QK_BRACKET_LIGHT, QK_BRACKET_GMP } qk_bracket;
void qk_enter(qk_bracket kind);
/* Closes the innermost open bracket. */
void qk_leave(void);
/* How many brackets are open; qk_leave_to(depth) closes those above
 * depth, innermost first: those a failure jumped over. */
u32 qk_bracket_depth(void);
void qk_leave_to(u32 depth);
/* Closes every open bracket after a hook left the kernel by a jump: the
 * pops each owes (those of the pushes its hooks met, but a pop whose hook
 * the jump left), then GMP's functions put back as the default pops
 * would have left them. */
void qk_leave_all(void);

/* Runs body(ctx) inside a bracket of kind under a recovery point; 1 when
 * body returned. A failure inside (a heap exhausted, a fatal error, a
 * stop by the host's interrupt check) ends it with 0, as it ends a run:
 * qk_error holds the failure's text, the heaps were reset, qk_needs_reset
 * is set, the brackets opened inside are closed, and the heap-failure
 * hook and the verbosity are those in force before. Under the recovery
 * point of a command run or of another entry, body runs under that one.
 * With own set, body gets a recovery point of its own all the same (a
 * command run inside an entry), and the one before is armed again when
 * it returns. */
int qk_protect(qk_bracket kind, int own, void (*body)(void *), void *ctx);
/* The text of a kernel whose command or call a host's function left by
 * a jump (a hook that longjmp'ed out of the kernel). */
#define QK_LEFT_BY_JUMP "A hook left the kernel by a jump: call qk_reset_all"
/* Such a jump, seen at the next call: every recovery point under it and
 * what they would have put back are gone. Puts back what a failure's
 * recovery would (the run's state, its signal handler, the hooks' brackets,
 * popped by the host's pops, the engine's message lock), resets the
 * heaps and leaves QK_LEFT_BY_JUMP as a failure's text, which the doors
 * give until qk_reset_all, qk_init_qk or qk_free_memory. */
void qk_run_abandon(void);

void qk_init_qk(void);
void internal_init_qk(int flag);
void qk_reset_all(void);
void qk_init_internal_vars(void);
void qk_free_memory(void);
char *qk_get_import_buff(void);
/* The import buffer with room for n bytes. */
char *qk_import_buff_reserve(u64 n);
/* The buffer of QK_IMPORT_BUFF_SIZE bytes made on the default heap, and
 * the larger block of the C allocator given back (the life-cycle table's
 * row of the buffer). */
void qk_import_buff_make(void);
void qk_import_buff_release(void);
void qk_set_gmp_alloc(void);
void qk_restore_gmp_alloc(void);

void set_qk_output(qk_outfile_fn f);
void set_qk_default_output(void);
void set_qk_check_interrupt(void (*f)(void));
void set_qk_verbose(i32 v);
void set_qk_dont_use_signal(void);
void qk_infos(void);
u32 get_qk_hybrid_limit(void);
void set_qk_hybrid_limit(u32 n);

void qk_interrupt(i32 code, void *data);
/* Stops asked on the kernel's thread are held while hold is non-zero
 * (a protected call whose recovery point is not armed); returns the
 * hold before. */
u32 qk_stop_hold(u32 hold);
/* The code of the stop held (0: none), cleared; its message written. */
i32 qk_stop_held(void);
/* The stop held, and one another thread asked, dropped unsaid. */
void qk_stop_clear(void);
/* A stop asked by another thread, taken at an interrupt point. */
void qk_take_stop(i32 code);
void QK3_OUT_2_QK_OUT(FILE *stream, const char *text);

QK_END_DECLS

#ifdef __cplusplus
#include <type_traits>

/* An entry's work under qk_protect: what body() returns, or refused when
 * a failure ended it. The failure jumps over body's frames: they hold no
 * object with a destructor. */
template <class R, class F>
R qk_door_protect(qk_bracket kind, R refused, F body) {
  static_assert(std::is_trivially_copyable<R>::value && std::is_trivially_destructible<F>::value,
                "a failure jumps over the body");
  struct call {
    F *body;
    R value;
  } c = {&body, refused};
  auto run = [](void *p) {
    call *k = (call *)p;
    k->value = (*k->body)();
  };
  return qk_protect(kind, 0, run, &c) ? c.value : refused;
}

/* The same for a body without a value: 1 when it ran to its end. */
template <class F>
int qk_door_protect(qk_bracket kind, F body) {
  static_assert(std::is_trivially_destructible<F>::value, "a failure jumps over the body");
  return qk_protect(kind, 0, [](void *p) { (*(F *)p)(); }, &body);
}
#endif

#endif
