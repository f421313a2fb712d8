/* The kernel's switches and their defaults. */
#include "qktuning.h"

/* constexpr: qk_tune below is set before any code runs */
constexpr qk_tuning qk_tuning_defaults = {
    1, /* ibfr_fast */
    1, /* descartes_compact_stack */
    1, /* descartes_tiled_count */
    1, /* descartes_cluster_jump */
    1, /* descartes_trunc_count */
    1, /* usp_node_schedule */
    8, /* usp_schedule_factor */
    1, /* isole_sparse */
    1, /* isole_sign_filter */
    1, /* isole_sign_retry */
    1, /* isole_fast_refine */
    1, /* isole_refine_share */
    1, /* isole_refine_slope */
    1, /* rur_table_steps */
    1, /* rur_mm_step_matrix */
    1, /* isole_confirmed_signs */
    1, /* bz_taylor_words */
    1, /* coord_bisection_runs */
    1, /* lzp_vector_loops */
};

qk_tuning qk_tune = qk_tuning_defaults;

void qk_tuning_reset(void) { qk_tune = qk_tuning_defaults; }
