/* Options, the mapping of an action to a kernel command, main. */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../zerodim/zd_driver.h"
#include "qk_ascii.h"

u32 qk_action = 29;
u32 sortie = 1;
u32 qk_out_isol = 29;
FILE *file_read = NULL;
FILE *file_write = NULL;

u32 get_token_cmd_line(const char *option) {
  static const struct {
    const char *name;
    u32 token;
  } table[] = {{"-help", 32},     {"-readfile", 5},     {"-verbose", 14}, {"-unstable", 27},
               {"-pipein", 7},    {"-pipeout", 8},      {"-writefile", 6}, {"-precisol", 13},
               {"-mapleout", 23}, {"-outrat", 25},      {"-outibfr", 26}, {"-isol", 16},
               {"-isolate", 16},  {"-isoleuni", 17},    {"-isolecoords", 16}, {"-rur", 18},
               {"-symsolve2d", 31}, {"-gbdrl", 28},     {"-predict", 19}, {"-singular", 24},
               {"-test", 20},     {"-rurmm", 18},       {"-count", 21},   {"-nbprimes", 22},
               {"-nb", 21},       {"-nbthreads", 30}};
  for (const auto &e : table)
    if (strcmp(option, e.name) == 0) return e.token;
  return 9;
}

static u32 io_option_refused(const char *format, ...);

/* A file that could not be opened: nothing can be delivered. */
static int io_open_failed;

/* The output an option names that cannot be opened: the reason goes
 * with it (a right refused, the input itself), and nothing can be
 * delivered. */
static u32 io_open_refused(const char *what, const char *path, const char *reason) {
  fprintf(stderr, "\n Can not open file %s%s : %s \n", what, path, reason);
  io_open_failed = 1;
  return 12;
}

/* Whether path names the regular file open as in (links and other paths
 * to it included): the result would replace the input. */
static int io_same_file(FILE *in, const char *path) {
  struct stat a, b;
  if (in == NULL || fstat(fileno(in), &a) != 0 || !S_ISREG(a.st_mode)) return 0;
  return stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* An input that cannot be read is a refused option: its error block
 * goes where the result would. */
u32 traite_file_r(const char *path) {
  if (file_read != NULL && file_read != stdin) fclose(file_read);
  file_read = fopen(path, "r");
  struct stat st;
  int e = file_read == NULL ? errno : fstat(fileno(file_read), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (e == 0) return 10;
  if (file_read != NULL) fclose(file_read);
  file_read = NULL;
  fprintf(stderr, "\n Can not open file %s : %s \n", path, strerror(e));
  return io_option_refused("Can not open file %.900s : %s", path, strerror(e));
}

u32 traite_file_w(const char *path) {
  if (io_same_file(file_read, path)) return io_open_refused("(w) ", path, "it is the input file");
  if (file_write != NULL && file_write != stdout) fclose(file_write);
  file_write = NULL;
  const int e = io_target_open(path);
  return e == 0 ? 10 : io_open_refused("(w) ", path, strerror(e));
}

/* The path of "-writefile": opened once every option is read, so that an
 * input named after it is known and kept. */
static const char *io_write_path;

u32 io_refused_option;
/* "-help" was asked: its text is the answer of a run without input. */
static int io_help_asked;

/* A refused option (status 9): the text of its error block, the first
 * refusal staying; its message is already on the error stream. */
static u32 io_option_refused(const char *format, ...) {
  if (io_unfit[0] == '\0') {
    io_refused_option = 1;
    va_list ap;
    va_start(ap, format);
    vsnprintf(io_unfit, sizeof io_unfit, format, ap);
    va_end(ap);
  }
  return 9;
}

/* The range of each option that takes an integer. */
static const struct {
  u32 token;
  long lo, hi;
} io_int_options[] = {{13, 0, QK_PRECISOL_LIMIT}, {14, 0, INT_MAX}, {22, 1, INT_MAX}, {30, 0, QK3_MAX_WORKERS}};

static int io_int_range(u32 token, long *lo, long *hi) {
  for (const auto &o : io_int_options)
    if (o.token == token) {
      *lo = o.lo;
      *hi = o.hi;
      return 1;
    }
  return 0;
}

/* An option that takes one value and was given count: the message, then
 * why and what to write, on the error stream and in the error block. An
 * option's value that begins with "-" (a negative number) is taken for an
 * option of its own. */
static u32 io_wrong_count(const char *option, int count, const char *next) {
  char why[256];
  long lo, hi;
  const int integer = io_int_range(get_token_cmd_line(option), &lo, &hi);
  if (count == 0 && integer && next != NULL && next[0] == '-' && isdigit((unsigned char)next[1]))
    snprintf(why, sizeof why, "%.64s begins with \"-\" and is read as an option, not as the value of %s, an integer in "
             "[%ld, %ld]", next, option, lo, hi);
  else if (count == 0 && integer)
    snprintf(why, sizeof why, "its value is missing: write %s N, with N an integer in [%ld, %ld]", option, lo, hi);
  else if (count == 0)
    snprintf(why, sizeof why, "its file name is missing: write %s FILE", option);
  else
    snprintf(why, sizeof why, "%d arguments follow it, where it takes one %s (a name that holds a blank is quoted)",
             count, integer ? "value" : "file name");
  fprintf(stderr, "\n Wrong number of arguments for option %s \n", option);
  fprintf(stderr, "\n %s \n", why);
  return io_option_refused("Wrong number of arguments for option %s: %s", option, why);
}

/* The decimal parameter of an option within [lo, hi]; atoi would wrap or
 * take "abc" for 0. The block leaves the value out: the argument may
 * hold any character. */
static int io_int_param(const char *option, const char *text, long lo, long hi, i32 *v) {
  char *end;
  errno = 0;
  long x = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || x < lo || x > hi) {
    fprintf(stderr, "\n Wrong value for option %s : %s (expected an integer in [%ld, %ld]) \n", option,
            text, lo, hi);
    io_option_refused("Wrong value for option %s (expected an integer in [%ld, %ld])", option, lo, hi);
    return 0;
  }
  *v = (i32)x;
  return 1;
}

static void io_usage(void) {
  fprintf(stderr, "\n Usage qk_ascii [options] -readfile <file>");
  fprintf(stderr, "\n Options : ");
  fprintf(stderr, "\n\t\t -nbthreads <n> \t: fixes the number of threads to be used");
  fprintf(stderr, "\n\t\t -verbose <n> \t\t: fixes the verbose level");
  fprintf(stderr, "\n\t\t -symsolve2d  \t\t: if the input is a curve outputs the list of the RURs");
  fprintf(stderr, "\n\t\t\t\t\t  of the singular and x-critical points ");
}

u32 traite_option_cmd_line(u32 token, char **args, int index, int count) {
  const char *opt = args[index];
  const char *param = count > 0 ? args[index + 1] : NULL;
  i32 v;
  long lo = 0, hi = 0;
  switch (token) {
    case 32:
      qk_version(stderr);
      io_usage();
      io_help_asked = 1;
      return 10;
    case 5:
    case 6:
      if (count != 1) return io_wrong_count(opt, count, args[index + 1]);
      if (token == 5) return traite_file_r(param);
      io_write_path = param;
      return 10;
    case 7:
      file_read = stdin;
      return 10;
    case 8:
      io_write_path = NULL;
      file_write = stdout;
      return 10;
    case 13:
    case 14:
    case 22:
    case 30:
#ifndef QK_WITH_THREADS
      if (token == 30) {
        fprintf(stderr, "\n QK3 is not in use or it is not compiled with the multi-thread option");
        return io_option_refused("Option -nbthreads refused: QK3 is not in use or it is not compiled with the "
                                 "multi-thread option");
      }
#endif
      if (count != 1) return io_wrong_count(opt, count, args[index + 1]);
      io_int_range(token, &lo, &hi);
      if (!io_int_param(opt, param, lo, hi, &v)) return 9;
      if (token == 13)
        set_qk_precisol(v);
      else if (token == 14)
        set_qk_verbose(v);
      else if (token == 22)
        set_qk_nbprimes(v);
      else
        qk3_set_nbthreads((u32)v); /* 0 and 1 leave the count as it is */
      return 10;
    case 27:
      qk_unstable();
      return 10;
    case 23:
      sortie = 0;
      return 10;
    case 24:
      qk_action = 24;
      sortie = 2;
      return 10;
    case 25:
    case 26:
      qk_out_isol = token;
      return 10;
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 28:
    case 31:
      qk_action = token;
      return 10;
  }
  return 9;
}

/* A refused option ends nothing but the run: the options after it are
 * still read, so that its error block reaches the output they choose. A
 * file not opened ends the parsing. */
u32 parse_cmd_line(int n, char **args) {
  int i = 0;
  u32 status = 10; /* the first failure */
  const char *bare = NULL; /* the first argument that is no option */
  while (i < n && !io_open_failed) {
    if (args[i][0] != '-') {
      fprintf(stderr, "\n Unkonwn option %s (ignore it!) \n", args[i]);
      if (bare == NULL) bare = args[i];
      i++;
      continue;
    }
    u32 t = get_token_cmd_line(args[i]);
    if (t == 9) {
      fprintf(stderr, "\n Unkonwn option %s (ignore it) \n", args[i]);
      i++;
      continue;
    }
    int count = 0;
    while (i + 1 + count < n && args[i + 1 + count][0] != '-') count++;
    u32 s = traite_option_cmd_line(t, args, i, count);
    if (status == 10) status = s;
    i += 1 + count;
  }
  if (io_write_path != NULL && !io_open_failed && traite_file_w(io_write_path) != 10) status = 12;
  io_write_path = NULL;
  if (file_write == NULL) file_write = stdout;
  if (file_read == NULL) {
    fprintf(stderr, "\nNo input data \n");
    if (bare != NULL)
      fprintf(stderr, "\n A data file is named after -readfile: -readfile %s \n", bare);
    else if (!io_open_failed && !io_refused_option)
      fprintf(stderr, "\n Name the data file with -readfile FILE, or read standard input with -pipein \n");
    return 0;
  }
  return status == 10;
}

/* ------------------------------------------------------------ actions */

static int io_ok(void) { return strcmp(qk_get_error(), "OK") == 0; }

/* What to do about the error texts of the commands whose cause lies in
 * the input. */
static const struct {
  const char *error, *todo;
} io_error_todos[] = {
    {"Constraints not reduced",
     "a term of a constraint is divisible by a leading monomial of the basis: give each constraint reduced modulo "
     "the basis (its normal form)"},
    {"Not a Groebner basis",
     "the list under GB or DRL must be the reduced Groebner basis for its order: compute it first (Singular: "
     "option(redSB); std(I);)"},
    {"Groebner basis not reduced",
     "give the reduced Groebner basis, each element's terms reduced by the others' leading terms (Singular: "
     "option(redSB); std(I);)"},
    {QK_CONSTRAINTS_NEED_DRL, "give the basis for the DRL order (DRL in #properties), or drop the constraints"},
};

const char *io_error_todo(const char *error) {
  for (const auto &t : io_error_todos)
    if (strcmp(error, t.error) == 0) return t.todo;
  return NULL;
}

/* A command that failed: its error text on the error stream, which
 * -predict's block does not show, and what to do where the input is the
 * cause. */
static void io_say_failure(u32 action) {
  const char *e = qk_get_error();
  if (const char *todo = io_error_todo(e)) {
    QK_OUTFILE(QK_STDERR, "\n %s: %s \n", e, todo);
    return;
  }
  if (action == 19) QK_OUTFILE(QK_STDERR, "\n The prediction failed: %s \n", e);
}

/* Runs the commands in turn; one that fails ends the sequence, so that no
 * command runs on what a failed one left. */
static void io_run_sequence(const char *const *names, int n, u32 action) {
  for (int i = 0; i < n && names[i] != NULL; i++) {
    qk_run_algo(names[i]);
    if (!io_ok()) {
      io_say_failure(action);
      return;
    }
  }
}

/* A basis or system in one variable is not taken for the univariate
 * polynomial it holds: say so. */
static void refuse_no_univariate(void) {
  if (default_pp_ring.nvars == 1 && (io_has_gb || io_has_sys))
    io_refuse("Input must contain a univariate polynomial or RUR: in one variable a basis is read as a univariate "
              "polynomial only when marked UP");
  else
    io_refuse("Input must contain a univariate polynomial or RUR");
}

u32 io_run_algo(u32 action) {
  const char *seq[3] = {NULL, NULL, NULL};
  if (action != 21 && action != 29) {
    if (io_nb_blocks == 0) io_refuse("No input data");
    if (io_unfit[0] != '\0') return 1;
  }
  switch (action) {
    case 16:
      if (default_pp_ring.nvars == 1 || io_has_rr) {
        if (io_has_up)
          seq[0] = "UISOLE";
        else if (io_has_rur)
          seq[0] = "RISOLE";
        else if (io_has_rr)
          seq[0] = "RRISOLE";
        else
          refuse_no_univariate();
      } else if (io_has_sys) {
        seq[0] = "SISOLE";
      } else if (io_has_gb) {
        seq[0] = "GISOLE";
      } else if (io_has_up || io_has_rur) {
        io_refuse("Input must contain a Grobner basis: the %s data are read in %u variables, and -isol takes a "
                  "univariate polynomial or a RUR only when #vars names one variable: declare one, or use -isoleuni",
                  io_has_up ? "UP" : "RUR", (unsigned)default_pp_ring.nvars);
      } else {
        io_refuse("Input must contain a Grobner basis");
      }
      break;
    case 17: {
      int k = 0;
      if (io_has_up) seq[k++] = "UISOLE";
      /* An RR input is first converted into the default RUR, whose
       * extension "RISOLEU" then isolates. */
      if (io_has_rr && !io_has_rur) seq[k++] = "RRISOLE";
      if (io_has_rr || io_has_rur) seq[k++] = "RISOLEU";
      if (k == 0) refuse_no_univariate();
      break;
    }
    case 18:
      if (io_has_sys)
        seq[0] = "SRUR";
      else if (io_has_gb)
        seq[0] = "GRUR";
      else
        io_refuse("Input must contain a Grobner basis"); /* an RR too: nothing ran */
      break;
    case 19:
      if (io_has_sys)
        seq[0] = "SPREDICT";
      else if (io_has_gb)
        seq[0] = "GPREDICT";
      else
        io_refuse("Input must contain a Grobner basis");
      break;
    case 20:
      test_func();
      return 1;
    case 24:
      io_singular_script(file_write);
      return 1;
    case 28:
      seq[0] = "SISOLE";
      break;
    case 31:
      study_plane_curve_symb();
      return 1;
    default:
      fprintf(stderr, "\nUnknown Action (1)");
      return 1;
  }
  io_run_sequence(seq, 3, action);
  return 1;
}

/* ---------------------------------------------------------------- main */

int qk_ascii_main(int argc, char **argv) {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  if (!qk_initialised) {
    /* the heaps could not be made: nothing can be read */
    fprintf(stderr, "\n%s\nQK ERROR : no result delivered", qk_get_error());
    return 1;
  }
  qk3_enable();
  set_qk_precision_level(4);
  /* A result not delivered (the output not opened, a block not written)
   * ends with status 1 and without the final "QKOK". A result that is no
   * answer (an error block: an input not opened or not read, a refused
   * option, a command that failed; no block where the action asks for
   * one) ends with status 1 after "QKOK", its block delivered as a result
   * is. */
  int lost = 0, failed = 0;
  u32 written = QK_ASCII_ANSWER;
  if (parse_cmd_line(argc - 1, argv + 1)) {
    /* an input not read gives its error block, delivered as a result */
    if (!io_read_blocks(file_read)) failed = 1;
    if (io_run_algo(qk_action)) written = io_output(qk_action);
  } else if (!io_open_failed && io_unfit[0] != '\0') {
    /* a refused option: its error block, nothing read or run */
    written = io_output(qk_action);
  } else {
    /* no input: no answer, unless the help was all that was asked */
    failed = qk_action != 29 || !io_help_asked;
  }
  if (written == QK_ASCII_LOST) lost = 1;
  if (written == QK_ASCII_FAILED) failed = 1;
  if (!io_write_finish(!lost && !io_open_failed)) lost = 1;
  if (lost || io_open_failed) {
    QK3_OUT("\nQK ERROR : no result delivered");
    return 1;
  }
  QK3_OUT("\nQKOK");
  return failed;
}

/* ---------------------------------------------------------- help texts */

#define QK_STARS "*********************************************************\n"

void qk_help(void) {
  FILE *o = stdout;
  QK_OUTFILE(o, QK_STARS "\nUSAGE :\n\n");
  QK_OUTFILE(o, "SEVER mode : serveur_qk <machine> <port> \n");
  QK_OUTFILE(o, "ASCII mode : serveur_qk <-command> <-parameter [value for parameter]> \n");
  QK_OUTFILE(o, "HELP       : serveur_qk -help (general use)\n");
  QK_OUTFILE(o, "             serveur_qk -help-protocol (file format)\n");
  QK_OUTFILE(o, "\n" QK_STARS "\nFILE FORMAT (ASCII MODE)\n\n");
  QK_OUTFILE(o, "Data files follow the format of the Wq/Zmt : engines, see\n");
  QK_OUTFILE(o, "    serveur_qk  -help-protocol\n");
  QK_OUTFILE(o, "take care some functionalities are not yet implemented in\n");
  QK_OUTFILE(o, "QK also use serveur_qk -help-protocol\n");
  QK_OUTFILE(o, "\n" QK_STARS "\nCOMMANDS (ASCII MODE) :\n\n");
  QK_OUTFILE(o, "-help       : displays this information\n");
  QK_OUTFILE(o, "-grob       : compute a Groebner basis (DRL order, integer coefficients only)\n");
  QK_OUTFILE(o, "              (parameter wqpath must be set - see /parameters/ section)\n");
  QK_OUTFILE(o, "-predict    : Compute the following informations \n");
  QK_OUTFILE(o, "-rur        : Compute a RUR \n");
  QK_OUTFILE(o, "-rurmm      : multi-modular RUR, falling back to the classical algorithm\n");
  QK_OUTFILE(o, "-nbr        : number of real roots of a zero-dimensional system\n");
  QK_OUTFILE(o, "-isoleuni   : roots of the univariate polynomial, or of the RUR's first\n");
  QK_OUTFILE(o, "              polynomial when no univariate polynomial was set\n");
  QK_OUTFILE(o, "-isolecoords: coordinates of the real solutions of a zero-dimensional system\n");
  QK_OUTFILE(o, "-nbru       : number of real roots of the univariate polynomial or of the\n");
  QK_OUTFILE(o, "              RUR's first polynomial\n");
  QK_OUTFILE(o, "\n" QK_STARS "\nPARAMETERS (ASCII MODE) :\n\n");
  QK_OUTFILE(o, "-pipeout, -pipein\n-logfile <filename> : (not finished) write the log information on filename\n");
  QK_OUTFILE(o, "-readfile <filename>\n-writefile <filename>\n-binarymode : not active\n");
  QK_OUTFILE(o, "-verbose <integer>\n-outfloat\n-outrat\n");
  QK_OUTFILE(o, "-precisol <p> : set the minimal precision for isolation to $2^p$\n");
  QK_OUTFILE(o, "-wqserver, -wqpath : the name and the path of the Wq server to be used for Groebner computations\n");
  QK_OUTFILE(o, "-wqmachine : the machine where to run the Wq server\n");
  QK_OUTFILE(o, "-nbprimes <p> : $p$ will be the number of primes (power of two)");
  QK_OUTFILE(o, "to be used for multi-modular computations.\n");
  QK_OUTFILE(o, "\n" QK_STARS "\nALGORITHM CONTROL (ASCII MODE) :\n\n");
  QK_OUTFILE(o, "Several operations can be chained in one command:\n");
  QK_OUTFILE(o, "serveur_qk -grob -rur -nbru -wqpath <full path> -readfile <my file>\n");
  QK_OUTFILE(o, "(a Groebner basis for DRL, a RUR from it, the number of real roots of its first polynomial)\n");
  QK_OUTFILE(o, "serveur_qk -nbr -wqpath <full path> -readfile <my file>\n");
  QK_OUTFILE(o, "serveur_qk -rurmm -nbr -wqpath <full path> -readfile <my file>\n");
  QK_OUTFILE(o, "\n" QK_STARS);
}

#define QK_UNDERSCORES "_________________________________________________________\n"

void qk_help_prot(void) {
  FILE *o = stdout;
  QK_OUTFILE(o, QK_UNDERSCORES "\nInput Format File (ASCII)\nText version 1.0\n\n" QK_UNDERSCORES);
  QK_OUTFILE(o, "\nI Commands\n\nA command begins with # followed by its name and optional arguments:\n");
  QK_OUTFILE(o, "  #<command name> {arg1 ... argn}\nand ends with the line.\n");
  QK_OUTFILE(o, "\nII Syntax\n\nBlanks may be ignored; an identifier is a letter followed by letters and digits.\n");
  QK_OUTFILE(o, "A comment begin with #C or #comment. The rest of the line is a comment.\n");
  QK_OUTFILE(o, "\nIII Format file\n\n");
  QK_OUTFILE(o, "The file must begin (eventually after some comments) by #vars or #union\n");
  QK_OUTFILE(o, "\nIV All the commands\n\n#vars (compulsory)\n   Ex:     #vars [x1,x2,x4]\n");
  QK_OUTFILE(o, "#coeffring integer, #coeffring rational (optional)\n");
  QK_OUTFILE(o, "#properties (compulsory)\n   Ex:     #properties [GB, Dexp]\n");
  QK_OUTFILE(o, "   flags: SYSTEM, GB, Dexp, Lexp, RUR, UP, TRIANG, RADICAL, PRIME, INTERVAL, NBREAL\n");
  QK_OUTFILE(o, "   RUR: three bracketed rows, the polynomials f, g, g1 ... gn, their integer\n");
  QK_OUTFILE(o, "   numerators and their integer denominators; X_i(t) = gi(t)/g(t) with f(t)=0\n");
  QK_OUTFILE(o, "#list followed by the data\n");
  QK_OUTFILE(o, "\nV Where to find the latest version\n\n    serveur....  -help-protocol\n");
  QK_OUTFILE(o, "\nVI Example\n\n#C Demo file for Zmt and QK\n#vars [x,y,z]\n#properties [SYSTEM]\n#list\n");
  QK_OUTFILE(o, "[x^2-1,\nx+y+z,\nx*y*z-1]\n" QK_UNDERSCORES);
}
