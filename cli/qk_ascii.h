/* The command-line program: data-file reader, options and actions,
 * result writer. The program's main is a thin call of qk_ascii_main, so
 * that tests and the fuzzer link the same code. */
#ifndef QK_ASCII_H
#define QK_ASCII_H

#include <stdio.h>

#include "../QKExport/curve_rur.h"
#include "../QKExport/qk_host.h"
#include "../QKExport/qk_isole.h"
#include "../QKExport/qk_run.h"
#include "../qk3/qk3_bip_box.h"
#include "../qk3/qk3_bip_mz.h"
#include "../polynomials/conv.h"
#include "../polynomials/sp_conv.h"

QK_BEGIN_DECLS

#define QK_ASCII_MAX_NAMES 100u
#define QK_ASCII_MAX_PROPS 100u
#define QK_ASCII_TOKEN_SIZE 1000000u
/* Capacity of the text of an input that does not fit the action. */
#define QK_ASCII_UNFIT_SIZE 1024u
/* Largest MPFR precision a "float" or "interval" ring may ask for. */
#define QK_ASCII_MAX_RING_PREC (1u << 20)

typedef struct {
  char **var_names; /* QK_ASCII_MAX_NAMES slots */
  u32 nb_vars;
  u32 ring;
  u64 ring_param;
  u32 props[QK_ASCII_MAX_PROPS];
  u32 nb_props;
} ef_entete;

extern ef_entete ef_input;
extern ef_entete ef_output;
extern u32 io_pp_order;
extern u32 io_has_up, io_has_sys, io_has_curve, io_has_gb, io_has_rr, io_has_rur;
/* Initial capacity of the token text (it grows for longer tokens). */
extern u32 io_token_size;
extern list_smp_bz in_smp_bz;
extern list_smp_br in_smp_br;
extern list_smp_ibfr in_smp_ibfr;
extern smp_bz in_smp_bz_1;
extern smp_br in_smp_br_1;
extern smp_ibfr in_smp_ibfr_1;
/* Blocks read so far. */
extern u32 io_nb_blocks;
/* Why the input does not fit the action ("" when it does): the action
 * then runs nothing and the writer gives this text as the error block. */
extern char io_unfit[QK_ASCII_UNFIT_SIZE];
/* io_unfit names a refused option: every action, -predict too, writes it
 * as the error block. */
extern u32 io_refused_option;

extern u32 qk_action;
extern u32 sortie;
extern u32 qk_out_isol;
extern FILE *file_read;
extern FILE *file_write;

/* Reader. */
/* Reads every block of the stream: 1 when all went well. */
u32 io_read_blocks(FILE *stream);
/* The reader's state as at program start (flags, order, header). */
void io_reader_reset(void);
/* Sets io_unfit (the first reason stays) and says it on the error stream. */
void io_refuse(const char *format, ...);
u32 parse_entete_file(ef_entete *header, qk_buff_in *buf);
u32 read_input(qk_buff_in *buf, ef_entete header);
u32 traite_entree_fichier(u32 token, ef_entete *header, qk_buff_in *buf);
u32 get_token(const char *word);
u32 read_vars_buff(qk_buff_in *buf, ef_entete *header);
u32 read_prop_buff(qk_buff_in *buf, ef_entete *header);
u32 read_cr_buff(qk_buff_in *buf, ef_entete *header);
u32 traite_property(const char *token, ef_entete *header);
u32 traite_cr(const char *token, ef_entete *header);
u32 cr_need_param(ef_entete *header);
u32 apply_param(ef_entete *header);
u32 read_ident_ws_in_buff(qk_buff_in *buf);
u32 test_prop(u32 code, const u32 *props, u32 n);
u32 read_input_list_poly(qk_buff_in *buf, ef_entete header);
u32 read_input_poly(qk_buff_in *buf, ef_entete header);
void infos_entete(FILE *stream, ef_entete *header);
void infos_coeffring(u32 code, u64 param, FILE *stream);

/* Options, actions, main. */
int qk_ascii_main(int argc, char **argv);
u32 parse_cmd_line(int n, char **args);
u32 get_token_cmd_line(const char *option);
u32 traite_option_cmd_line(u32 token, char **args, int index, int count);
u32 traite_file_r(const char *path);
u32 traite_file_w(const char *path);
/* The file of "-writefile": checked as fopen(path, "w") would open it,
 * then file_write := a memory stream that takes the result. 0, or the
 * errno of the refusal. */
int io_target_open(const char *path);
/* The path of "-writefile", NULL when the result goes to a stream. */
const char *io_target_name(void);
/* A stream into memory whose failed growth is an error of the stream
 * (ferror), which open_memstream leaves unsaid. The text is m->text,
 * m->len bytes, once the stream is flushed or closed. */
typedef struct {
  char *text;
  size_t len, cap;
} io_memory;
FILE *io_memory_open(io_memory *m);
void io_memory_free(io_memory *m);
/* When o is the text kept for -writefile: empties it for a new block, 1;
 * else 0 (standard output keeps what it was given). */
int io_target_restart(FILE *o);
/* Forgets the file of "-writefile" and the text kept for it. */
void io_target_close(void);
/* Writes the text kept for "-writefile" into its file when delivered (a
 * run with no text leaves the file as it was); 0 when a delivered result
 * could not be written, said on the error stream. */
int io_write_finish(int delivered);
u32 io_run_algo(u32 action);
/* What to do about a command's error text whose cause lies in the input,
 * or NULL. */
const char *io_error_todo(const char *error);
/* The Singular script of the default system: 1 written, 0 refused. */
u32 io_singular_script(FILE *stream);
/* The names the script refuses as variables because Singular has them,
 * in strcmp order (looked up by binary search). */
extern const char *const io_singular_words[];
extern const u32 io_singular_nwords;
void qk_help(void);
void qk_help_prot(void);

/* The plane-curve studies. */
void study_plane_curve_symb(void);
void test_func(void);
/* The decomposition of the curve popped from the system with the rest as
 * constraints, and the real points of each component: 0. */
i32 study_curve(void);
/* Older drivers and helpers that the program does not call. */
void eval_biv_at_roots(void);
void test_out(void);
/* Prints the resultant in X of P and dP/dX, in y. */
void test_resultant(const qk3_bip_mz *P, qk3_session *s);
/* -symsolve2d with the second polynomial (else dP/dX) and dP/dY as the
 * constraint. */
void compute_rurs(void);
/* Prints a component, scaled, as [m,[f, x, y]]. */
void out_rur_mz(mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B, qk3_session *s);
void test_func_3(void);
/* GRUR, then the roots of its extension refined by the engine. */
void test_func2(void);

/* Writer: what reached the stream. */
#define QK_ASCII_ANSWER 0 /* the action's block (nothing for an action without one) */
#define QK_ASCII_LOST 1   /* the block did not reach the stream whole: said on the error stream */
#define QK_ASCII_FAILED 2 /* no answer: the error block, the figures of a prediction that
                           * failed, or no block for an action that asks for a result */
u32 io_output(u32 action);
void coords_out(list_vect_ibfr *boxes, FILE *stream, u32 form);
void list_vect_ibfr_out2rat(list_vect_ibfr *boxes, FILE *stream);
void vect_ibfr_out2rat(vect_ibfr *v, FILE *stream);
void ibfr_out2rat(ibfr_t *x, FILE *stream);

QK_END_DECLS

#endif
