/* The result writer: one block in the data-file format, plain or wrapped
 * for Maple. */
#include <errno.h>
#include <string.h>

#include "../runtime/qkscope.h"
#include "qk_ascii.h"

/* m := the integer of an end m*2^e exactly, m with all the bits of the
 * end's precision, and e; m*2^e itself (e := 0) when e > 0. */
static long io_end_parts(mpz_ptr m, mpfr_srcptr x) {
  long e = 0;
  if (mpfr_zero_p(x) || !mpfr_number_p(x))
    mpz_set_ui(m, 0);
  else
    e = (long)mpfr_get_z_2exp(m, x);
  if (mpz_sgn(m) == 0) e = 0;
  if (e > 0) {
    mpz_mul_2exp(m, m, (mp_bitcnt_t)e);
    e = 0;
  }
  return e;
}

/* The digits straight to the stream, as mpz_out_str writes them. */
static void io_end_write(const char *digits, long e, FILE *stream) {
  fputs(digits, stream);
  if (e < 0) QK_OUTFILE(stream, "/2^(%ld)", -e);
}

/* The decimal digits of |a| + s |b| into out (room for both texts and
 * a digit), from those of |a| and of b (s = 1, or -1 when |b| <= |a|):
 * linear in the digits, where a conversion of the sum would cost as much
 * as a's own. */
static void io_digits_add(char *out, const char *a, const char *b, int s) {
  const size_t na = strlen(a), nb = strlen(b);
  const size_t n = (na > nb ? na : nb) + 1;
  out[n] = '\0';
  int carry = 0;
  for (size_t i = 0; i < n; i++) {
    int v = (i < na ? a[na - 1 - i] - '0' : 0) + s * (i < nb ? b[nb - 1 - i] - '0' : 0) + carry;
    carry = v < 0 ? -1 : v / 10;
    out[n - 1 - i] = (char)('0' + (v - 10 * carry));
  }
  size_t z = 0;
  while (z + 1 < n && out[z] == '0') z++;
  memmove(out, out + z, n - z + 1);
}

/* A box [l, r] exactly, each end m/2^(k) or an integer. The ends of a
 * narrow box share their exponent and most of their digits: the right
 * end's digits then come from the left's and the few that tell them
 * apart, one decimal conversion for the box instead of two. The
 * conversions' scratch goes with the box's own scope. */
void ibfr_out2rat(ibfr_t *x, FILE *stream) {
  qk_scope_open();
  mpz_t l, r, g;
  mpz_inits(l, r, g, (mpz_ptr)0);
  const long el = io_end_parts(l, &x->left), er = io_end_parts(r, &x->right);
  mpz_sub(g, r, l);
  const int sl = mpz_sgn(l), sr = mpz_sgn(r);
  /* the right end's digits from the left's: same exponent and sign, and
   * a gap of at most half the bits */
  const bool shared = el == er && sl == sr && sl != 0 && mpz_sgn(g) >= 0 &&
                      2 * mpz_sizeinbase(g, 2) <= mpz_sizeinbase(l, 2);
  QK_OUTFILE(stream, "[");
  if (!shared) {
    char *a = mpz_get_str(NULL, 10, l);
    io_end_write(a, el, stream);
    QK_OUTFILE(stream, ",");
    char *b = mpz_get_str(NULL, 10, r);
    io_end_write(b, er, stream);
  } else {
    /* |r| = |l| + g on the positive side, |l| - g on the negative */
    mpz_abs(l, l);
    char *a = mpz_get_str(NULL, 10, l), *b = mpz_get_str(NULL, 10, g);
    const size_t na = strlen(a);
    char *out = (char *)qk_alloc(na + strlen(b) + 3, qk_default_heap);
    out[0] = '-';
    io_digits_add(out + 1, a, b, sl > 0 ? 1 : -1);
    if (sl < 0) fputc('-', stream);
    io_end_write(a, el, stream);
    QK_OUTFILE(stream, ",");
    io_end_write(sl < 0 ? out : out + 1, er, stream);
  }
  QK_OUTFILE(stream, "]");
  qk_scope_close();
}

void vect_ibfr_out2rat(vect_ibfr *v, FILE *stream) {
  QK_OUTFILE(stream, "[");
  for (u64 i = 0; i < v->dim; i++) {
    if (i > 0) QK_OUTFILE(stream, ",");
    ibfr_out2rat(&v->elts[i], stream);
  }
  QK_OUTFILE(stream, "]");
}

void list_vect_ibfr_out2rat(list_vect_ibfr *boxes, FILE *stream) {
  QK_OUTFILE(stream, "[");
  for (list_vect_ibfr_node *n = boxes->head; n != NULL; n = n->next) {
    vect_ibfr_out2rat(n->elt, stream);
    if (n->next != NULL) QK_OUTFILE(stream, ",");
  }
  QK_OUTFILE(stream, "]");
}

void coords_out(list_vect_ibfr *boxes, FILE *stream, u32 form) {
  if (form == 25) {
    list_vect_br mids;
    list_vect_ibfr_2_list_vect_br(&mids, boxes);
    list_vect_br_out(&mids, stream);
  } else if (form == 26) {
    list_vect_ibfr_out(boxes, stream);
  } else {
    list_vect_ibfr_out2rat(boxes, stream);
  }
}

static void io_sup_out(sup_bz *p, FILE *s) { sp_upp_bz_pretty_out(p, s); }
static void io_smp_out(smp_bz *p, FILE *s) { sp_pp_bz_pretty_out(p, s); }

static void io_isol_block(u32 action, FILE *o) {
  if (action == 16) QK_OUTFILE(o, "#C ISOLATE_U\n");
  QK_OUTFILE(o, "#vars []\n#coeffring interval(%d)\n#properties [ISOL]\n#list\n[", (int)get_qk_precisol());
  coords_out(qk_get_default_sols_eqs(), o, qk_out_isol);
  QK_OUTFILE(o, ",");
  coords_out(qk_get_default_sols_ineqs(), o, qk_out_isol);
  if (action != 17) {
    QK_OUTFILE(o, ",");
    coords_out(qk_get_default_sols_eqs_u(), o, qk_out_isol);
  }
  QK_OUTFILE(o, "]");
}

static void io_rurs2d_block(FILE *o) {
  static const char *const comments[] = {
      "#C Compacted list of RURs as a list of couples of SMPs, the first one being f(Y)",
      "#C the second one being Ny(Y)+Nx(Y)*X+(sepy+sepx*x)*X^2+m*X^3\n",
      "#C IMPORTANT Nx is ommited (NULL) is sepy=0 since it can be set to Y*f'(Y) \n",
      "#C           Ny is ommited if sepx=0 since it can be set to Y*f'(Y)\n",
      "#C m is the (unique) multiplicity in the X-fiber of df/dX of all the roots encoded\n",
      "#C by each RUR: one less than their multiplicity in the X-fiber of f\n",
      "#C The coordinate functions are then defined by Nx/G and Ny/G\n",
      "#C where G is the derivative of f\n"};
  for (const char *c : comments) {
    QK_OUTFILE(o, "%s", c);
    if (c[strlen(c) - 1] != '\n') QK_OUTFILE(o, "\n");
  }
  const char *x = default_pp_ring.nvars > 0 ? default_pp_ring.vars[0] : "";
  const char *y = default_pp_ring.nvars > 1 ? default_pp_ring.vars[1] : "";
  QK_OUTFILE(o, "#vars [%s,%s]\n#coeffring integer\n#properties [RURS2D]\n#list\n", x, y);
  list_smp_bz_pretty_out(qk_get_default_grob(), o, io_smp_out);
}

/* -singular writes a script, or the error block when it refuses. */
static int io_has_block(u32 action) {
  return action == 16 || action == 17 || action == 18 || action == 19 || action == 20 || action == 24 ||
         action == 28 || action == 31;
}

/* Whether the figures of -predict are a prediction: the dimension of the
 * quotient found, and an error text only where they say that the system
 * is not zero-dimensional (no solution, or infinitely many). */
static int io_predicted(void) {
  if (io_unfit[0] != '\0' || qk_get_dimquo() < 0) return 0;
  return strcmp(qk_get_error(), "OK") == 0 || qk_get_iszdim() == 0;
}

static void io_quoted(FILE *o, const char *text) {
  for (const char *c = text; *c != '\0'; c++) {
    if (*c == '"' || *c == '\\') fputc('\\', o);
    fputc(*c, o);
  }
}

/* The error block of text: the reason as a quoted string, its quotes
 * and backslashes written \" and \\; a command's error text goes on with
 * what to do, where the input is the cause. */
static void io_error_block(FILE *o, const char *text) {
  QK_OUTFILE(o, "#vars []\n#properties [ERROR]\n#list\n[\"");
  io_quoted(o, text);
  if (const char *todo = io_error_todo(text)) {
    QK_OUTFILE(o, ": ");
    io_quoted(o, todo);
  }
  QK_OUTFILE(o, "\"]");
}

/* The block of action on o, wrapped for Maple when asked; its
 * QK_ASCII_ code. */
static u32 io_write_block(u32 action, FILE *o) {
  if (sortie == 0) QK_OUTFILE(o, "qk_out:=");
  u32 result = QK_ASCII_ANSWER;
  if (io_unfit[0] != '\0' && io_has_block(action) && (action != 19 || io_refused_option)) {
    /* the input did not fit the action, or an option was refused: nothing
     * ran (-predict writes the figures it holds for an input, the reason
     * being on the error stream) */
    io_error_block(o, io_unfit);
    result = QK_ASCII_FAILED;
  } else if (action != 19 && strcmp(qk_get_error(), "OK") != 0) {
    io_error_block(o, qk_get_error());
    result = QK_ASCII_FAILED;
  } else {
    switch (action) {
      case 16:
      case 17:
      case 28:
        io_isol_block(action, o);
        break;
      case 18: {
        const char *v = default_upp_ring.names != NULL && default_upp_ring.names[0] != NULL
                            ? default_upp_ring.names[0]
                            : "T";
        QK_OUTFILE(o, "#vars [%s]\n#coeffring integer\n#properties [RUR]\n#list\n[", v);
        sp_upp_bz_pretty_out(qk_get_default_rur_ext(), o);
        QK_OUTFILE(o, ",");
        sp_upp_bz_pretty_out(qk_get_default_rur_den(), o);
        QK_OUTFILE(o, ",");
        list_sup_bz_pretty_out(qk_get_default_rur_num_vars(), o, io_sup_out);
        QK_OUTFILE(o, ",");
        list_sup_bz_pretty_out(qk_get_default_rur_num_ineqs(), o, io_sup_out);
        QK_OUTFILE(o, "]");
        break;
      }
      case 19:
        QK_OUTFILE(o, "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[%d,%d,%d,%d,%d,%d]\n",
                   (int)qk_get_iszdim(), (int)qk_get_dimquo(), (int)qk_get_degrad(),
                   (int)qk_get_shape_lemma(), (int)qk_get_sepvar(), (int)qk_get_sepvect());
        if (!io_predicted()) result = QK_ASCII_FAILED;
        break;
      case 20:
        break;
      case 31:
        io_rurs2d_block(o);
        break;
      default:
        fprintf(stderr, "\nUnknown Action (2)");
        /* -count asks for a result the program does not give */
        if (action == 21 || io_unfit[0] != '\0') result = QK_ASCII_FAILED;
        break;
    }
  }
  if (sortie == 0) QK_OUTFILE(o, ":\nqk_ascii_time:=%.6f:\n", (double)qk_get_time());
  return result;
}

u32 io_output(u32 action) {
  FILE *o = file_write != NULL ? file_write : stdout;
  /* A failure while writing (the heaps exhausted by a conversion) cuts
   * the block short: it is not delivered. */
  u32 result = qk_door_protect(QK_BRACKET_NONE, (u32)QK_ASCII_LOST, [&] { return io_write_block(action, o); });
  /* a block cut short in the text kept for -writefile gives way to the
   * error block of its failure: the file gets one whole block */
  if (result == QK_ASCII_LOST && io_target_restart(o)) {
    fprintf(stderr, "\n Unable to write the result: %s (formatting it for %s): the error block instead",
            qk_get_error(), io_target_name());
    if (sortie == 0) QK_OUTFILE(o, "qk_out:=");
    io_error_block(o, qk_get_error());
    if (sortie == 0) QK_OUTFILE(o, ":\nqk_ascii_time:=%.6f:\n", (double)qk_get_time());
    result = QK_ASCII_FAILED;
  }
  const char *to = io_target_name() != NULL ? io_target_name() : o == stdout ? "standard output" : "the output";
  /* A full disk shows at the latest when the buffer is flushed. */
  int failed = ferror(o) != 0, e = errno;
  if (fclose(o) != 0) {
    failed = 1;
    e = errno;
  }
  file_write = NULL;
  if (result == QK_ASCII_LOST) {
    fprintf(stderr, "\n Unable to write the result: %s (formatting it for %s)", qk_get_error(), to);
    return QK_ASCII_LOST;
  }
  if (failed) {
    /* the text for -writefile is kept in memory until it is whole */
    fprintf(stderr, "\n Unable to write the result: %s (%s %s)", strerror(e),
            io_target_name() != NULL ? "keeping it in memory for" : "writing", to);
    return QK_ASCII_LOST;
  }
  return result;
}
