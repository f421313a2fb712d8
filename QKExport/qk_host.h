/* Host interface core: hooks and brackets, life cycle, settings,
 * interrupt entry. */
#ifndef QK_HOST_H
#define QK_HOST_H

#include <stdio.h>

#include "../Composite/isole_drivers.h"
#include "../qk3/qk3_runtime.h"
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
/* The thread that runs the commands: the last one to initialise, reset
 * or run a command. Another thread's qk_interrupt only asks for a stop. */
void qk_claim_thread(void);

void default_push_gmp_alloc_fnct(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f);
void default_pop_gmp_alloc_fnct(void);
void default_push_error_fnct(void *ctx);
void default_pop_error_fnct(void);
void set_push_gmp_alloc_fnct(qk_push_gmp_fn f);
void set_pop_gmp_alloc_fnct(qk_pop_fn f);
void set_push_error_fnct(qk_push_error_fn f);
void set_pop_error_fnct(qk_pop_fn f);

/* The brackets of the exported entries. */
void qk_enter_alloc(void);
void qk_leave_alloc(void);
void qk_enter_light(void);
void qk_leave_light(void);

void qk_init_qk(void);
void internal_init_qk(int flag);
void qk_reset_all(void);
void qk_init_internal_vars(void);
void qk_free_memory(void);
char *qk_get_import_buff(void);
/* The import buffer with room for n bytes. */
char *qk_import_buff_reserve(u64 n);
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
/* A stop asked by another thread, taken at an interrupt point. */
void qk_take_stop(i32 code);
void QK3_OUT_2_QK_OUT(FILE *stream, const char *text);

QK_END_DECLS

#endif
