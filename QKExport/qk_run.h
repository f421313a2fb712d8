/* Command table and the protected run of a command. */
#ifndef QK_RUN_H
#define QK_RUN_H

#include "qk_host.h"

QK_BEGIN_DECLS

typedef void (*qk_step_fn)(void);

typedef struct {
  const char *name;
  qk_step_fn read;
  qk_step_fn prepare;
  qk_step_fn compute;
  qk_step_fn write;
} qk_fnct_row;

extern const qk_fnct_row QK_FNCTS_TAB[];
extern const int QK_FNCTS_NB;

void qk_read_none(void);
void qk_write_none(void);
int qk_find_fnct(const char *name);
void qk_run_algo(const char *name);
/* The protected run of one row (null: the name is unknown), with index i
 * for the verbose line. */
void qk_run_row(const char *name, const qk_fnct_row *row, int i);
/* The protected run of step(ctx) as the compute step of a row named name
 * (its other steps do nothing), with index -1 for the verbose line: a
 * step that needs data gets it through ctx. */
typedef void (*qk_ctx_step_fn)(void *ctx);
void qk_run_step(const char *name, qk_ctx_step_fn step, void *ctx);
/* qk_error := the text of a recovery code. */
void qk_set_error_from_code(int v);

QK_END_DECLS

#endif
