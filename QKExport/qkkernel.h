/* qkkernel: the host interface of the exact real-root solver, in C.
 *
 * Kernel objects live on the kernel's heaps and are handed over as
 * addresses: the host never copies or frees them. Big integers are GMP
 * integers, intervals MPFI intervals; everything else is an opaque type.
 *
 * Calling order: the bracket hooks (optional); qk_init_qk; set_qk_output,
 * set_qk_check_interrupt, set_qk_dont_use_signal, set_qk_groebner as
 * wanted; qk_reset_all (also before each new problem and after a command
 * whose error text came from a failure); parameters; rings and inputs;
 * qk_run_algo; results, qk_get_error and qk_get_time; qk_free_memory.
 *
 * Calls that take sizes, indexes or values refuse what the kernel cannot
 * serve: they return 0 (null for a pointer, -1 for qk_find_fnct and
 * internal_qk3_up_d_sfp, and qk_num_solve_u's count is -1) and leave the
 * reason in qk_get_error(); the next run sets it back to "OK". A null
 * address or text where a call needs one is refused the same way, with
 * "Null argument to " and the call's name. After a command whose error
 * text came from a failure, qk_run_algo, qk_init_internal_vars, the
 * getters of default objects, the rings' calls, the imports, exports and
 * scope calls refuse until qk_reset_all (or an init), and the failure's
 * text stays: each of them gives it again.
 *
 * A failure inside a call made outside a command (memory exhausted, a
 * broken invariant, a stop by the interrupt check) ends that call as it
 * ends a command: the call returns its refusal value, the error text is
 * the failure's ("Unable to allocate memory", "USER STOP by Maple",
 * "Fatal Error in QK"), the bracket hooks it pushed are popped, the heaps
 * were reset and the calls above refuse until qk_reset_all. When that
 * call is qk_init_qk, internal_init_qk or qk_reset_all, the kernel is
 * left without heaps, as after qk_free_memory.
 *
 * Before qk_init_qk and after qk_free_memory every call refuses and
 * leaves the error text "QK not initialised: call qk_init_qk" (the push
 * of default_push_gmp_alloc_fnct keeps GMP's functions as they are), but
 * for qk_init_qk and internal_init_qk, qk_get_error, the four hook
 * setters, the three other default hooks and qk_restore_gmp_alloc: a
 * pop only puts back what its push saved. A null hook given to a setter
 * installs the default hook.
 *
 * Threads: the kernel belongs to the thread that called qk_init_qk, from
 * that call until qk_free_memory (or an initialisation that failed), or
 * until that thread ends. Threads are told apart by tokens of the
 * kernel's, never given to another thread (a system's thread ids are
 * reused). A kernel whose thread ended belongs to no thread: every call
 * is refused ("<door> refused: the thread that held the kernel ended;
 * call qk_free_memory or qk_init_qk"), but for qk_free_memory and
 * qk_init_qk, which any thread may call to take it back (qk_init_qk frees
 * what the last init made, as ever).
 * qk_restore_gmp_alloc is refused too while the kernel's thread ended
 * holding it: the push it would pop is that thread's; after
 * qk_free_memory or qk_init_qk it pops as ever.
 * Before the first qk_init_qk and after qk_free_memory it belongs to no
 * thread: any thread may initialise it, and the calls served then (the
 * hook setters, qk_restore_gmp_alloc) are served to any thread, which
 * the host keeps apart itself. While a thread holds the kernel, every
 * call from another thread is refused, always, before it reads or
 * writes anything of the kernel: its value is the refusal value and its
 * text, in that thread's own qk_get_error(), the call's name and
 * " refused from another thread" (" refused while a command runs" while
 * a command runs). Two calls stand apart. qk_get_error serves every
 * thread its own text: another thread's is "OK" until one of its calls
 * is refused. qk_interrupt may be called from any thread: from another
 * thread it only asks for a stop and returns at once; the running
 * command ends at its next interrupt point, in its own thread, with the
 * text of the code (1000 and more: "USER STOP by Maple"); when no command
 * runs the request is dropped. default_push_error_fnct and
 * default_pop_error_fnct do nothing, from any thread. The interrupt check
 * of set_qk_check_interrupt may also be called from the worker threads
 * of the bivariate solver; a qk_interrupt from there ends the command
 * too. The output function, while it writes a message of the bivariate
 * solver (from its thread or a worker), only asks as another thread
 * does: the solver writes under a lock that a stop there would leave
 * held. The heaps call the interrupt check when a scope is opened or
 * collected, when a page is full and on every 102nd allocation of the
 * kernel's own; never inside an allocation of GMP's or MPFR's, where the
 * hook would cut into the number or the constant cache being made: the
 * kernel's next allocation takes the check that one passed.
 * What a hook may call while a command runs is said beside the hook
 * setters below. A hook ends a command or a call by returning, or by
 * qk_interrupt; it must not leave the kernel by a jump of its own
 * (longjmp to the host's setjmp). A kernel left so, by any of its hooks
 * (the Groebner engine, the GMP push and pop of qk_set_gmp_alloc,
 * qk_restore_gmp_alloc and qk_interrupt among them), by GMP's functions
 * a push installed, or by a signal's handler, sees it at the next call,
 * from a frame above the call it left or below it: the kernel knows the
 * frames of its calls in progress and looks for them among the caller's
 * frames. The walk up those frames goes through a signal's frame into
 * the frames the signal interrupted; a walk that ends where the stack of
 * the thread that took the kernel ends, without meeting them, tells the
 * jump. A call whose walk ends elsewhere knows nothing and counts as
 * made from inside the call in progress: from a coroutine's stack (a
 * hook that switches to one, wherever its stack lies), past a frame
 * without unwind tables, or from a kernel taken on a coroutine's stack
 * and left by a jump there; such a call is served or refused as a hook's
 * (" refused while a command runs"), never taken for a jump, which would
 * reset the heaps under live frames. A jump seen: the heaps are reset
 * (the objects gone), the brackets the jump left open popped by the
 * host's pops (each push the hooks met has its pop, but a pop whose own
 * hook jumped), GMP's functions put back as the default pops would have
 * left them (the host's, unless a qk_set_gmp_alloc is open; one whose
 * push jumped is not, a qk_restore_gmp_alloc whose pop jumped is done),
 * and every call is refused with "A hook left the kernel by a jump: call
 * qk_reset_all" until qk_reset_all (or qk_free_memory and qk_init_qk);
 * qk_interrupt never jumps to a recovery point whose frames are gone. From the kernel's thread outside a command, qk_interrupt resets the
 * heaps: the default objects are gone, and commands are refused with the
 * code's error text until qk_reset_all. From a bracket hook of a call or
 * a command, before its work starts (the pushes) or after it ends (the
 * pops), the stop is kept and taken as soon as the call can end: the
 * call or command ends with the stop's text and its refusal value, never
 * with its work going on over reset heaps.
 *
 * GMP's functions in the host's hooks: while the kernel works (a
 * command, or a call's own work) GMP's memory functions are the kernel's,
 * on its heaps. Each call of a host's function from the kernel's thread
 * (the interrupt check, the output function, the error push and pop)
 * runs with the host's GMP functions in force, and the kernel's are put
 * back after it: the numbers the host makes, grows or frees there are
 * the host's, never on a kernel heap, and a host's number that lives
 * across a command may be used there. The host's functions are those in
 * force when the host last called into the kernel from outside (no call
 * of the kernel under way, no qk_set_gmp_alloc open); when those were
 * the kernel's, GMP's own, or after qk_set_gmp_alloc those its push
 * replaced. A hook that ends the command by qk_interrupt leaves the
 * host's functions in force as the command ends. Three hooks keep the
 * kernel's functions. The GMP push and pop run with the functions they
 * save and put back: that is their work. The Groebner engine runs, as
 * between the GMP and error pushes of its bracket, with the kernel's
 * functions in force: its basis is the kernel's, on the default heap
 * (its calls of the doors bracket themselves as any call). On a worker
 * thread of the bivariate solver the interrupt check runs with the
 * host's functions too (the workers' own, the C allocator's, serve the
 * host's while it runs): the numbers it makes, grows or frees there are
 * the host's, the host's numbers that live on among them; the host's
 * functions are then called from several threads at once.
 *
 * GMP's functions after a free: qk_free_memory puts GMP's own functions in the place
 * of the kernel's, those in force (after qk_set_gmp_alloc) and those a
 * push saved for its pop, so that the host's integers never run on the
 * freed heaps; qk_restore_gmp_alloc still balances qk_set_gmp_alloc.
 *
 * Texts the kernel returns are its own: never free them, copy what must
 * last.
 * - qk_export_bz_str, qk_export_mpfi_str and qk_rat_2_mpfi_str write into
 *   one buffer, the one qk_get_import_buff returns: a text lives until
 *   the next of these three calls (which writes over it, or frees it for
 *   a larger buffer when the new text is longer), qk_reset_all,
 *   qk_init_qk, qk_free_memory, or a call or command that ended on a
 *   failure; the address qk_get_import_buff gave lives as long.
 * - qk_get_error: on the kernel's thread, an array of the kernel's that
 *   lives as long as the process; its text is the last refusal or
 *   command's, written over by the next call that sets one. Inside a
 *   command (a hook's call), and on any other thread, it is the calling
 *   thread's own array, which lives as long as that thread: read or copy
 *   it before the thread ends. Its text is "OK" until one of the thread's
 *   calls is refused, then the refusal; on the kernel's thread, from the
 *   command's end on, the command's text (a failure's among them), as in
 *   the kernel's array.
 * - qk_export_ppring_var, qk_export_ppring_vars and
 *   qk_export_uppring_var: the names on the default heap, which live
 *   until qk_reset_all, qk_init_qk, qk_free_memory or a call or command
 *   that ended on a failure. A name set again (qk_import_ppring_var,
 *   qk_import_uppring, another ring of qk_init_ppring_nb) is a new text:
 *   the one returned before keeps the old name. */
#ifndef QKKERNEL_H
#define QKKERNEL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <gmp.h>
#include <mpfr.h>
#include <mpfi.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qk_pp_ring qk_pp_ring;
typedef struct qk_upp_ring qk_upp_ring;
typedef struct qk_pp_cell qk_pp_cell;
typedef struct qk_mon_pp_bz qk_mon_pp_bz;
typedef struct qk_mon_upp_bz qk_mon_upp_bz;
typedef struct qk_vect_bz qk_vect_bz;
typedef struct qk_vect_ibfr qk_vect_ibfr;
typedef struct qk_rn_bz qk_rn_bz;
/* A multivariate polynomial is a list of qk_mon_pp_bz, a univariate one
 * a list of qk_mon_upp_bz. */
typedef struct qk_list_mon_pp_bz qk_list_mon_pp_bz;
typedef struct qk_list_smp_bz qk_list_smp_bz;
typedef struct qk_list_mon_upp_bz qk_list_mon_upp_bz;
typedef struct qk_list_sup_bz qk_list_sup_bz;
typedef struct qk_list_vect_ibfr qk_list_vect_ibfr;
typedef struct qk_list_node qk_list_node;
typedef qk_list_mon_pp_bz qk_smp_bz;
typedef qk_list_mon_upp_bz qk_sup_bz;

typedef void *(*qk_alloc_fn)(size_t);
typedef void *(*qk_realloc_fn)(void *, size_t, size_t);
typedef void (*qk_free_fn)(void *, size_t);
typedef int (*qk_outfile_fn)(FILE *stream, const char *format, ...);

/* ------------------------------------------------------ hooks, switches */
/* What a hook may call while a command runs (from the push of the run's
 * bracket to its pop; compute_groebner_drl_int is such a run): the hooks
 * are the interrupt check, the output function, the four bracket hooks,
 * the GMP functions a push installs, and the Groebner engine.
 * - Any hook, from any thread: qk_get_error and qk_interrupt (a stop of
 *   the command, as outside a hook).
 * - From the command's own thread: the calls that only read: the getters
 *   (qk_get_default_*, qk_get_*, get_qk_*, qk_get_sep_vector,
 *   qk_get_constraints_dens and their _elt), the exports that hand over
 *   what exists (qk_export_list_*_nb, _firstnode, _nextnode, _monnode,
 *   qk_export_mon_*_coeff, _pp, _deg, qk_export_pp_deg,
 *   qk_export_dim_vect_*, qk_export_elt_vect_*, qk_export_bz_gmp,
 *   qk_export_ibfr_mpfi, qk_export_ibfr_mpfr, qk_export_mpfi_left_exp,
 *   qk_export_mpfi_right_exp, the ring exports, get_coeff_up_from_qk3),
 *   qk_get_import_buff, qk_find_fnct and qk_infos; a bracket hook, the
 *   default push or pop it stands for.
 * - The Groebner engine, on that thread, also the calls that write (the
 *   imports, the new objects, the setters, the scope calls; its
 *   qk_export_unmark closes only scopes it opened), but for
 *   qk_set_dim_sep_vector, qk_set_dim_constraints_dens and
 *   qk_import_elt_vect_bz into those two vectors: the command's steps
 *   read them as the host set them ("... refused while a command runs:
 *   it reads the vector" for the entries).
 * Every other call is refused, its value the refusal value and its text
 * the call's name and " refused while a command runs" ("qk_free_memory
 * refused while a command runs"): qk_free_memory, qk_reset_all,
 * qk_init_qk, internal_init_qk, qk_init_internal_vars, qk_run_algo,
 * compute_groebner_drl_int, qk_set_gmp_alloc, qk_restore_gmp_alloc, the
 * four bracket hook setters, qk_set_dim_sep_vector,
 * qk_set_dim_constraints_dens, and the default push and pop outside the
 * bracket, from every hook; the calls that write from the other hooks;
 * every call but the two first from another thread (a worker of the
 * bivariate solver among them). A refused call leaves the command alone:
 * it goes on to its answer. While it runs qk_get_error returns the text
 * of the calling thread's own calls ("OK" until one is refused), the
 * command's own text from its end on.
 * The hooks a call meets in its own work (its bracket's push and pop,
 * GMP's functions, the output function and the interrupt check while
 * qk_export_new_gmp, an import, a ring's setter or qk_reset_all works),
 * outside a command or inside one (the engine's own calls), may read as
 * above and nothing else: a call that writes (which could resize,
 * replace or re-initialise what the call works on, as
 * qk_set_dim_sep_vector under qk_import_elt_vect_bz or qk_init_ppring_nb
 * under qk_import_ppring_var) is refused as the calls refused to every
 * hook, with the call's name and " refused while a kernel call runs" in
 * qk_error (" refused while a command runs" inside one), and the call
 * the hook met goes on to its own result: once it ends, qk_get_error
 * gives its text again, not the hook's refusal. qk_interrupt stays open to
 * them. The hooks met by the life cycle's calls may read less: see
 * qk_init_qk below. */
void set_push_gmp_alloc_fnct(void (*f)(qk_alloc_fn, qk_realloc_fn, qk_free_fn));
void set_pop_gmp_alloc_fnct(void (*f)(void));
void set_push_error_fnct(void (*f)(void *));
void set_pop_error_fnct(void (*f)(void));
void default_push_gmp_alloc_fnct(qk_alloc_fn a, qk_realloc_fn r, qk_free_fn f);
void default_pop_gmp_alloc_fnct(void);
void default_push_error_fnct(void *ctx);
void default_pop_error_fnct(void);
void set_qk_output(qk_outfile_fn f);
void set_qk_default_output(void);
void set_qk_check_interrupt(void (*f)(void));
void set_qk_dont_use_signal(void);
/* The outside engine of "SISOLE", "SPREDICT" and "SRUR" must leave in
 * qk_get_default_grob() the reduced DRL Groebner basis of the system it
 * found there. What comes back is checked modulo a prime to be a reduced
 * Groebner basis of an ideal that holds every polynomial of the system;
 * a basis of a larger ideal (for {x^2-2, y^2-2} the basis of
 * <x^2-2, y^2-2, x-y>, or {1}) is not detected: its fewer solutions come
 * back with "OK". */
void set_qk_groebner(void (*f)(void));
void qk_stable(void);
void qk_unstable(void);
void qk3_enable(void);
void qk3_disable(void);
void qk_infos(void);

/* ------------------------------------------------------------ life cycle */
/* Called again, each first frees what the last init made. qk_init_qk,
 * internal_init_qk and qk_reset_all make every object anew: the pp ring
 * without variables (set it again with qk_init_ppring_nb), the
 * univariate ring of one variable "T", the import buffer, the default
 * objects empty; what was made before them is gone. After
 * qk_free_memory every call refuses as before qk_init_qk. qk_init_internal_vars sets the parameters and the default
 * objects back (the rings and the buffer stay); after a failure it is
 * refused with the failure's text, as qk_run_algo is.
 * While qk_init_qk, internal_init_qk, qk_reset_all or qk_free_memory
 * works, the objects are freed and made again: a hook met there (the
 * bracket hooks, the interrupt check the heaps call, the output
 * function, GMP's functions) is refused every call that reaches one, the
 * getters of default objects and the ring exports included (" refused
 * while a kernel call runs"); the values (get_qk_*, qk_get_time, ...)
 * and qk_get_error stay open. qk_reset_all calls the GMP push twice, the
 * second inside the first (the reset of the default objects is a bracket
 * of its own): the second push meets the kernel's functions in force,
 * which its pop puts back before the first pop puts back the host's. */
void qk_init_qk(void);
void internal_init_qk(int flag);
void qk_reset_all(void);
void qk_init_internal_vars(void);
void qk_free_memory(void);
void qk_set_gmp_alloc(void);
void qk_restore_gmp_alloc(void);
/* A command needs scopes of its own: one the host's open scopes leave
 * none for ends with "Too many scopes: the limit of open scopes was met";
 * mark refuses the one past the limit with "Too many scopes".
 * unmark and collect work in a scope the host opened with mark; with
 * none open they are refused ("No scope of the host to close", "No scope
 * of the host to collect"): the outer scope lives until the next reset. */
int32_t qk_export_mark(void);
int32_t qk_export_unmark(void);
int32_t qk_export_collect(void);
int32_t qk_export_preserve_grob(void);

/* ------------------------------------------------------------ parameters */
/* The isolation precision in bits; below 2 it is 2. The isolation
 * commands refuse a precision above 4194304 (2^22) bits with "Precision
 * n above the limit of 4194304 bits": set it, and the next such command
 * ends with that text. */
void set_qk_precisol(int32_t n);
int32_t get_qk_precisol(void);
void set_qk_nbprimes(int32_t n);
void set_qk_max_nb_roots(int32_t n);
void unset_qk_max_nb_roots(void);
int32_t get_qk_max_nb_roots(void);
void set_qk_verbose(int32_t n);
void set_qk_hybrid_limit(uint32_t n);
uint32_t get_qk_hybrid_limit(void);
void set_qk_precision_level(int32_t n);
int32_t get_qk_precision_level(void);
void qk_set_sepvar(int32_t n);
void qk_set_sepvect(int32_t n);
int32_t qk_get_sepvar(void);
int32_t qk_get_sepvect(void);
/* The two vectors below: a negative dimension, or one no heap block
 * holds, is refused with "Invalid dimension : n" and the vector kept;
 * entries run from 0 below the dimension, others are refused. */
int32_t qk_set_dim_sep_vector(int32_t n);
qk_vect_bz *qk_get_sep_vector(void);
mpz_ptr qk_get_sep_vector_elt(int32_t i);
int32_t qk_set_dim_constraints_dens(int32_t n);
qk_vect_bz *qk_get_constraints_dens(void);
mpz_ptr qk_get_constraints_dens_elt(int32_t i);
/* prec below 2 is taken as 2, prec_arith below 31 as 31; "TCI" refuses
 * either above 4194304 bits with "Precision n above the limit of 4194304
 * bits", and an infinite or NaN window end with "TCI window ends must be
 * finite". */
void set_tci_params(int32_t prec, double x_min, double x_max, double y_min, double y_max,
                    int32_t nb_pts, int32_t prec_arith);

/* --------------------------------------------------------------- getters */
/* What some commands leave for the host to read:
 * - "RIDGESPLOT" and "GTEST" (k: the points count of set_tci_params, 10
 *   for "GTEST"): in qk_get_default_tci_ords(), a vector per real point of
 *   the system's first polynomial on the lines v = i/2^k (0 <= i <= 2^k)
 *   of each variable v: entries 0 and 1 the point, entries 2 and on
 *   2^(k*d) times each constraint's value there, d the constraint's degree
 *   in v (so the signs are the values' signs; on 16xy-12x-4y+3 with the
 *   constraint x-y and k = 2 the point (0, 3/4) carries -3).
 * - "RURBIV": in qk_get_default_grob(), each component as the pair f(Y),
 *   then Ny + Nx X + (sepy + sepx Y) X^2 + m X^3 (+ flags X^4); m is the
 *   multiplicity of the component's points in their triangular component,
 *   not the intersection multiplicity (tangent circles give m = 1).
 * - "GISOLE01" and "GISOLE01S" keep the solutions whose separating value
 *   (the root of the RUR's polynomial) lies in [0, 1], not those in the
 *   unit box.
 * - "UISOLEI" and "UREFINEI" give their boxes in increasing order when an
 *   end of the search interval is infinite, in decreasing order when both
 *   are finite, for an interval of doubles or of MPFI: on x^3-2x,
 *   (-inf, inf) gives -1.414, 0, 1.414 and (-DBL_MAX, DBL_MAX) 1.414, 0,
 *   -1.414; (-inf, 0) gives -1.414, 0 and (-2, 0) gives 0, -1.414. An
 *   interval of qk_import_todo_interv_u_rn_bz gives them in increasing
 *   order.
 * - Every isolation, univariate, RUR or RR, takes the kernel's road at
 *   every precision, qk3_enable or not: "UREFINEI" answers as
 *   "UISOLEI" and "RREFINEI" as "RISOLEI". */
qk_sup_bz *qk_get_default_up(void);
qk_list_sup_bz *qk_get_default_ineqs_u(void);
qk_list_smp_bz *qk_get_default_grob(void);
qk_list_smp_bz *qk_get_default_rr(void);
qk_list_smp_bz *qk_get_default_ineqs_m(void);
qk_list_smp_bz *qk_get_default_restrict_m(void);
qk_list_smp_bz *qk_get_default_saturate_m(void);
qk_sup_bz *qk_get_default_rur_ext(void);
qk_sup_bz *qk_get_default_rur_den(void);
qk_list_sup_bz *qk_get_default_rur_num_vars(void);
qk_list_sup_bz *qk_get_default_rur_num_ineqs(void);
qk_list_vect_ibfr *qk_get_default_sols_eqs(void);
qk_list_vect_ibfr *qk_get_default_sols_eqs_u(void);
qk_list_vect_ibfr *qk_get_default_sols_ineqs(void);
qk_smp_bz *qk_get_default_tci_pol(void);
qk_vect_ibfr *qk_get_default_tci_abs(void);
qk_list_vect_ibfr *qk_get_default_tci_ords(void);
qk_vect_ibfr *qk_get_default_tci_abs_r(void);
qk_list_vect_ibfr *qk_get_default_tci_ords_r(void);
char *qk_get_error(void);
float qk_get_time(void);
int32_t qk_get_degrad(void);
int32_t qk_get_dimquo(void);
int32_t qk_get_iszdim(void);
int32_t qk_get_shape_lemma(void);
char *qk_get_import_buff(void);

/* ------------------------------------------------ commands and interrupt */
void qk_run_algo(const char *name);
int qk_find_fnct(const char *name);
int32_t compute_groebner_drl_int(void);
void qk_interrupt(int32_t code, void *data);

/* --------------------------------------------------------------- numbers */
/* An import that writes into a number or an interval the host passes
 * (qk_import_bz_gmp, qk_import_bz_i, qk_import_bz_str,
 * qk_import_mpfi_d, qk_import_ibfr_mpfr, qk_import_mpfi_r,
 * qk_import_mpfi_r_r, the D of qk_import_todo_interv_u_mpfi) writes into
 * one of the host's own (an object no call of the kernel handed out) with
 * the host's GMP functions: its limbs stay the host's, grown and freed by
 * the host as its own, before and after qk_reset_all or qk_free_memory.
 * An object the kernel handed out stays on the kernel's heap. */
mpz_ptr qk_export_new_gmp(void);
void qk_import_bz_gmp(mpz_ptr z, mpz_srcptr x);
void qk_import_bz_i(mpz_ptr z, long n);
/* z need not have been initialised. Refused, a text that is no decimal
 * integer ("Not a decimal integer : s") or a null one, or ended by a
 * failure or a stop after its work, the call leaves z 0 (a z the kernel
 * handed out is left alone by a failure, which released it). Refused at
 * its door (before qk_init_qk, after qk_free_memory, after a failure or
 * a jump, from another thread), it makes z 0 when z lies on the calling
 * thread's own stack (a local mpz_t of the caller's), which no object of
 * the kernel's ever does, and leaves any other z as it was: that one may
 * be an object of the kernel's that a failure, a reset or a free
 * released, or one the kernel's thread works on. A decimal integer,
 * here and in qk_rat_2_mpfi_str, is an optional "-" and digits, nothing
 * else: no "+", no blank. */
int32_t qk_import_bz_str(mpz_ptr z, const char *s);
mpz_ptr qk_export_bz_gmp(mpz_ptr z);
char *qk_export_bz_str(mpz_srcptr z);

/* ------------------------------------------------------------- intervals */
/* Every import of an interval (the calls below that write one, the
 * search interval's three imports and qk_import_elt_vect_ibfr) refuses
 * the same ends, its destination left as it was: a NaN end ("Not a
 * number : NaN"), a left end above the right one ("Empty interval : left
 * end above right end"), a denominator 0 where ends are quotients
 * ("Division by zero"). Infinite ends are taken where MPFI holds them. */
mpfi_ptr qk_export_new_mpfi(void);
/* x rounded outward to I's precision, an infinity as MPFI holds it. */
void qk_import_mpfi_d(mpfi_ptr I, double x);
/* J copied. */
void qk_import_ibfr_mpfr(mpfi_ptr I, mpfi_srcptr J);
/* Precisions: qk_import_mpfi_r takes 1 to 4194304 bits (2^22),
 * qk_import_mpfi_r_r raises one below 32 to 32 and takes up to 4194304;
 * others are refused ("Invalid precision : p", "Precision p above the
 * limit of 4194304 bits"), I left as it was. qk_import_mpfi_r_r makes
 * [a/b rounded down, c/e rounded up]. Both initialise I anew: it need
 * not have been initialised, and the limbs of one that was are not
 * freed (clear it first). A return of 0 leaves I as it was, whatever
 * refused the call (its door, a precision, a denominator): an I never
 * initialised stays so, and only a failure or a stop that ended the call
 * after its work (its text the failure's) leaves it made anew. */
int32_t qk_import_mpfi_r(mpfi_ptr I, mpz_srcptr n, mpz_srcptr d, int32_t p);
int32_t qk_import_mpfi_r_r(mpfi_ptr I, mpz_srcptr a, mpz_srcptr b, mpz_srcptr c, mpz_srcptr e,
                           int32_t p);
mpfi_ptr qk_export_ibfr_mpfi(mpfi_ptr I);
mpfi_ptr qk_export_ibfr_mpfr(mpfi_ptr I);
/* Each finite end is m*2^e exactly (0 is 0*2^0). An infinite or NaN end
 * has none: its mantissa, its exponent and the text are refused
 * ("Interval end not finite : +inf", "-inf" or "NaN"). */
mpz_ptr qk_export_mpfi_left_mantissa(mpfi_srcptr I);
mpz_ptr qk_export_mpfi_right_mantissa(mpfi_srcptr I);
int32_t qk_export_mpfi_left_exp(mpfi_srcptr I);
int32_t qk_export_mpfi_right_exp(mpfi_srcptr I);
char *qk_export_mpfi_str(mpfi_srcptr I);
char *qk_rat_2_mpfi_str(const char *n, const char *d);

/* ------------------------------------------------------- search interval */
/* One search interval, which "UISOLEI", "UREFINEI", "RISOLEI" and
 * "RREFINEI" search, whichever of the three imports made it; both
 * getters show it: the MPFI one at a precision that holds its ends
 * (rounded outward past MPFR's exponent range or past 4194304 bits),
 * -inf and +inf for infinite ends. Besides the refusals of every
 * interval's import, an interval from +inf or to -inf holds no real
 * number: refused ("Search interval from +inf: it holds no real
 * number", "Search interval to -inf: it holds no real number"), the
 * interval kept.
 * The answer is that of the interval cut to the polynomial's roots: an
 * end beyond the roots' bound on its side answers as an infinite end
 * does, a nonzero end nearer to 0 than every nonzero root as one at that
 * distance would, and an interval beyond every root holds none. The
 * ends' exponents, as large as int32_t takes, cost neither time nor
 * memory beyond what the roots' bounds cost, and a search costs at
 * most what the whole line's search costs; an end's long mantissa
 * costs the polynomial's sign there and no more. Each box of a root (the
 * univariate commands' boxes, the RUR commands' boxes of T) lies inside
 * the interval; a RUR coordinate's box, rounded outward from the values
 * at it, holds its value. */
mpfi_ptr qk_get_todo_interv_u_mpfi(void);
/* S, also into D (the host may pass the address above). The roots come
 * in the order of the doubles' import: increasing with an infinite end,
 * decreasing with finite ends. */
void qk_import_todo_interv_u_mpfi(mpfi_ptr D, mpfi_srcptr S);
qk_rn_bz *qk_get_todo_interv_u_rn_bz(void);
/* [a/2^ea, b/2^eb]; the exponent -1073741824 marks an infinite end (-inf
 * on the left, +inf on the right). The roots come in increasing order,
 * finite ends or not. */
void qk_import_todo_interv_u_rn_bz(mpz_srcptr a, int32_t ea, mpz_srcptr b, int32_t eb);
/* [x, y], each finite end the double exactly, -INFINITY and INFINITY
 * the infinite ends the marker above makes. */
void qk_import_todo_interv_u_doubles(double x, double y);

/* ----------------------------------------------------------------- rings */
qk_pp_ring *qk_get_default_ppring_ref(void);
/* order "DRL" or "LEX". The ring in force again keeps its names. Once a
 * power-product cell or a monomial exists, or a command ran under a ring
 * with variables, the cells' layout stays until qk_reset_all: another n
 * or another order is refused. Constraints on a basis need "DRL": the
 * commands that solve a basis refuse them under "LEX" with "Constraints
 * need a DRL Groebner basis", as compute_groebner_drl_int does. */
int32_t qk_init_ppring_nb(int32_t n, const char *order);
int32_t qk_import_ppring_var(int32_t i, const char *name);
int32_t qk_export_ppring_nb(void);
/* NULL with a text for a variable not in the ring or not named yet;
 * qk_export_ppring_vars holds NULL for the latter. */
char *qk_export_ppring_var(int32_t i);
char **qk_export_ppring_vars(void);
qk_upp_ring *qk_get_default_uppring_ref(void);
void qk_import_uppring(const char *name);
char *qk_export_uppring_var(void);

/* ------------------------------------------ power products and monomials */
qk_pp_cell *qk_export_new_pp(void);
/* An exponent that would carry its block's degree past 4294967295 is
 * refused, the cell kept. */
int32_t qk_set_pp_deg(qk_pp_cell *p, int32_t v, uint32_t e);
uint32_t qk_export_pp_deg(qk_pp_cell *p, int32_t v); /* 0 and qk_error for no variable v */
qk_mon_pp_bz *qk_export_new_mon_pp_bz(void);
void qk_dset_mon_pp_bz(qk_mon_pp_bz *m, mpz_srcptr c, qk_pp_cell *p);
mpz_ptr qk_export_mon_pp_bz_coeff(qk_mon_pp_bz *m);
qk_pp_cell *qk_export_mon_pp_bz_pp(qk_mon_pp_bz *m);
qk_mon_upp_bz *qk_export_new_mon_upp_bz(void);
void qk_dset_mon_upp_bz(qk_mon_upp_bz *m, mpz_srcptr c, uint32_t e);
mpz_ptr qk_export_mon_upp_bz_coeff(qk_mon_upp_bz *m);
uint32_t qk_export_mon_upp_bz_deg(qk_mon_upp_bz *m);

/* --------------------------------------------------------------- vectors */
/* Indexes run from 0 and must be below the dimension: others are refused.
 * A negative dimension, or one no heap block holds, is refused. */
qk_vect_ibfr *qk_export_new_vect_ibfr(int32_t n);
int32_t qk_export_dim_vect_ibfr(const qk_vect_ibfr *v);
mpfi_ptr qk_export_elt_vect_ibfr(qk_vect_ibfr *v, int32_t i);
int32_t qk_import_elt_vect_ibfr(qk_vect_ibfr *v, mpfi_srcptr x, int32_t i);
qk_vect_bz *qk_export_new_vect_bz(int32_t n);
int32_t qk_export_dim_vect_bz(const qk_vect_bz *v);
mpz_ptr qk_export_elt_vect_bz(qk_vect_bz *v, int32_t i);
int32_t qk_import_elt_vect_bz(qk_vect_bz *v, mpz_srcptr z, int32_t i);

/* ----------------------------------------------------------------- lists */
#define QK_HOST_LIST(W, E)                                              \
  qk_list_##W *qk_export_new_list_##W(void);                            \
  void qk_reinit_list_##W(qk_list_##W *L);                              \
  void qk_dappend_list_##W(qk_list_##W *L, E *e);                       \
  uint64_t qk_export_list_##W##_nb(const qk_list_##W *L);               \
  qk_list_node *qk_export_list_##W##_firstnode(const qk_list_##W *L);   \
  qk_list_node *qk_export_list_##W##_nextnode(const qk_list_node *n);   \
  E *qk_export_list_##W##_monnode(const qk_list_node *n);
QK_HOST_LIST(mon_pp_bz, qk_mon_pp_bz)
QK_HOST_LIST(smp_bz, qk_smp_bz)
QK_HOST_LIST(mon_upp_bz, qk_mon_upp_bz)
QK_HOST_LIST(sup_bz, qk_sup_bz)
QK_HOST_LIST(vect_ibfr, qk_vect_ibfr)
#undef QK_HOST_LIST

/* ------------------------------------------------------ numeric solving */
/* The n coefficients a[i] of x^i; roots must hold as many values as the
 * degree. Refused, with count -1: n negative or more than a heap block
 * converts ("Invalid number of coefficients : n"), a coefficient that is
 * not a finite number ("Coefficients must be finite numbers"), the zero
 * polynomial, of which every number is a root ("Infinite number of
 * complex solutions"). Coefficients are taken exactly, the largest and
 * the denormal ones too; a root past the range of doubles comes back as
 * an infinity, as IEEE rounding gives it. */
void qk_num_solve_u(const double *a, int32_t n, double *roots, int32_t *count);

/* ----------------------------------------------- engine integer arrays */
/* up_from_qk3(d) makes d + 1 zeros (none for d = -1) and returns the
 * address of the first; a smaller d, or more than a heap block holds, is
 * refused with "Invalid degree : d". The three others take only an
 * address up_from_qk3 returned, while its array lives: any other, a
 * host's own array of mpz_t among them, is refused with "Not an array
 * made by up_from_qk3". Indexes run from 0 to d ("No entry i in the
 * array" otherwise), the degree given to internal_qk3_up_d_sfp from -1
 * to d ("Invalid degree : n" otherwise); for the zero polynomial it
 * returns -1 with "OK". */
mpz_ptr up_from_qk3(int32_t d);
void set_coeff_up_in_qk3(mpz_ptr a, int32_t i, mpz_srcptr z);
mpz_ptr get_coeff_up_from_qk3(mpz_ptr a, int32_t i);
int32_t internal_qk3_up_d_sfp(mpz_ptr a, int32_t d);

#ifdef __cplusplus
}
#endif

#endif
