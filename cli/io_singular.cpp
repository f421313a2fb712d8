/* The Singular script of the default system (-singular). */
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "qk_ascii.h"
#include "../runtime/qkfail.h"

/* Names no ring variable of the script may take, in strcmp order: the
 * reserved words of Singular 4.3.1 (reservedNameList()) and every name
 * that LIB "solve.lib" brings in (names(Top), and names() of each package
 * it loads). Such a variable stops the ring line, or the ideal reads it
 * as the procedure of that name, or solve's own steps do (a static
 * procedure of solve.lib on the road that calls it). */
const char *const io_singular_words[] = {
    "ASCII", "ASSUME", "A_Z", "A_Z_L", "Absfact", "AltVarEnd", "AltVarStart", "Ann", "AnnExt_R",
    "Cij", "Ct", "ERROR", "Elim", "Erw_ggt_oT", "Exterior", "Float", "GCD", "General", "Gweights",
    "H_anhaengen", "IN", "Idealrest", "Inout", "IsSCA", "LIB", "Listenrest", "Matrix", "NF",
    "Nctools", "ParseSCA", "Polylib", "Primdec", "QQ", "RETURN", "Random", "Ring",
    "RothsteinTrager", "RothsteinTragerResultant", "SimplMat", "Solve", "Standard",
    "SuperCommutative", "TRACE", "Top", "Triang", "UpOneMatrix", "Weyl", "ZZ", "absFactorize",
    "absFactorizeBCG", "absFactorizeIrreducible", "absPrimdecGTZ", "absPrimdecGTZE",
    "absPrimdecGTZ_i", "absValue", "addNvarsTo", "addcol", "addlist", "addrow", "addvarsTo",
    "addzero", "algeDeco", "algeDecoE", "algeDeco_i", "algeRad", "alias", "align", "allprint",
    "analyze", "and", "apply", "attrib", "bareiss", "belongTo", "betti", "bigint", "bigintmat",
    "bino", "binomial", "blowup0", "bracket", "branchTo", "break", "breakpoint", "changechar",
    "changeord", "changeordTo", "changevar", "char", "char_series", "charstr", "check_variables",
    "checkim", "checkroots", "checksol", "checkv", "checkww", "chinrem", "chooseSafeVarName",
    "cleanPrimary", "clearSB", "clearSBNeu", "cleardenom", "close", "cmp1", "cmpn", "coef",
    "coeffs", "colred", "compress", "concat", "content", "continue", "contract", "convList",
    "convhull", "create_ring", "cring", "crossprod", "cyclic", "datetime", "dbprint", "decomp",
    "decompE", "decomp_i", "def", "defined", "defring", "defringp", "defrings", "deg", "degBound",
    "degree", "degv", "delequal", "delete", "deleteSublist", "delkbclass", "denominator", "det",
    "diag", "diff", "dim", "div", "division", "divzero", "dsum", "dump", "echo", "elemSymmId",
    "elemSymmPoly", "elim", "elim1", "elim2", "elimRing", "eliminate", "else", "embedMat",
    "envelope", "equiRadical", "equidim", "equidimMax", "equidimMaxEHV", "eval", "example", "exdiv",
    "execute", "exit", "export", "exportto", "extF", "extendring", "extensionContainingSmoothPoint",
    "exteriorBasis", "exteriorPower", "extgcd", "extraction", "facstd", "factmodd", "factor",
    "factorH", "factorial", "factorize", "faktorisiere_DB", "faktorisiere_letzten", "farey",
    "fetch", "fetchall", "fglm", "fglm_solve", "fglmquot", "fibonacci", "finalclear", "find",
    "findfirst", "findimAlgebra", "finduni", "flatten", "for", "forif", "fprintf", "freemodule",
    "freerank", "fres", "frwalk", "gauss_col", "gauss_row", "gcd", "gcdTest", "gen", "genericid",
    "genericmat", "getdump", "groebner", "hasAlgExtensionCoefficient", "hasCommutativeVars",
    "hasFieldCoefficient", "hasGFCoefficient", "hasGlobalOrdering", "hasMixedOrdering",
    "hasNumericCoeffs", "hasQQCoefficient", "hasTransExtensionCoefficient", "hasZpCoefficient",
    "hasZp_aCoefficient", "headStand", "help", "highcorner", "hilb", "hilbPoly", "hilbRing",
    "homog", "hres", "id2mod", "ideal", "idealsEqual", "if", "imap", "imapall", "impart",
    "importfrom", "indepSet", "independSet", "ini_mod", "insepDecomp_i", "insert", "int",
    "int_ass_primary_e", "interpolate", "interpolation", "interred", "intersect", "intersect1",
    "intmat", "intvec", "invertieren", "invertieren_oT", "isCentral", "isCommutative", "isLieType",
    "isNC", "isQuotientRing", "isSubModule", "isWeyl", "is_complex", "is_zero", "islp", "jacob",
    "janet", "jet", "kat_var", "katsura", "kbase", "kbclass", "kbprepare", "keepring", "kernel",
    "kill", "killall", "killattrib", "kmemory", "koszul", "kres", "l_mutrisolve", "laguerre",
    "laguerre_solve", "lcm", "lcoef", "lead", "leadcoef", "leadexp", "leadmonom", "lex_solve",
    "lift", "liftstd", "linear_relations", "link", "linreduce", "list", "listvar", "load", "lprint",
    "lres", "lsum", "ludecomp", "luinverse", "lusolve", "lvar", "makeHeisenberg", "makeModElimRing",
    "makeWeyl", "makemult", "map", "mapPower", "mapall", "matrix", "max", "maxIndependSet",
    "maxcoef", "maxdeg", "maxdeg1", "maxideal", "memory", "min", "minAss", "minAssChar",
    "minAssCharE", "minAssChar_i", "minAssE", "minAssGTZ", "minAssGTZE", "minAssGTZ_i",
    "minAssPrimes", "minAssPrimesE", "minAssPrimes_i", "minAssPrimesold", "minAssPrimesoldE",
    "minAssPrimesold_i", "minAssSL", "minAssSLIteration", "minAss_i", "minSat",
    "min_ass_prim_charsets0_i", "min_ass_prim_charsets1_i", "min_ass_prim_charsets_i", "minbase",
    "mindeg", "mindeg1", "minor", "minpoly", "minquot", "minres", "minsat", "minsat_ppd", "mod",
    "mod2id", "mod_init", "module", "modulo", "moduloSlim", "monitor", "monomial", "mp_res_mat",
    "mpresmat", "mres", "mstd", "mult", "multBound", "multcol", "multiplicity", "multlist",
    "multrow", "multsol", "mutrisolve", "nameof", "names", "ncRelations", "nc_algebra", "ncalgebra",
    "ncols", "ndcond", "nerr", "newDecompStep", "newDecompStepE", "newDecompStep_i",
    "newMaxIndependSetDp", "newMaxIndependSetLp", "newReduction", "newZero_decomp", "newline",
    "newstruct", "newtonDiag", "noether", "normalize", "normieren_oT", "not", "npars", "nres",
    "nrows", "nselect", "number", "number_e", "number_pi", "numerator", "nvars", "open", "oppose",
    "opposite", "option", "optionIsSet", "or", "ord", "ord_test", "ordstr", "outer", "package",
    "pagewidth", "par", "par2varRing", "parameter", "pardeg", "parse_L1", "parse_L2", "parse_L3",
    "parse_ordering", "parse_var", "parstr", "partialDegree", "pause", "pdiv", "permcol", "permrow",
    "pmat", "poly", "polyBucket", "power", "powerCoeffs", "preimage", "preimageLoc", "prep_decomp",
    "prepareAss", "prepareQuotientring", "prepare_absprimdec", "primT", "prim_dec_i", "primaryTest",
    "primdecGTZ", "primdecGTZE", "primdecGTZ_i", "primdecSY", "primdecSYE", "primdecSY_i", "prime",
    "primecoeffs", "primefactors", "primes", "print", "printf", "printlevel", "proc", "product",
    "prune", "pseudo_prim_dec_charsets_i", "pseudo_prim_dec_i_i",
    "pseudo_prim_dec_special_charsets_i", "psubst", "pyobject", "qhweight", "qrds", "qring",
    "qslimgb", "quit", "quot", "quot1", "quotMin", "quote", "quotient", "quotient0", "quotient1",
    "quotient2", "quotient3", "quotient4", "quotient5", "quotientList", "rMacaulay", "rad_con",
    "radical", "radicalEHV", "radicalKL", "radicalReduction", "radicalSL", "radicalSLIteration",
    "random", "randomBinomial", "randomLast", "randomid", "randommat", "rank", "read", "reconvList",
    "reduce", "regularity", "repart", "res", "reservedName", "reservedNameList", "resolution",
    "restart", "resultant", "return", "rightModulo", "rightNF", "rightStd", "rightSyz", "rightstd",
    "ring", "ring_list", "ringlist", "ringtensor", "ringweights", "rm_unitcol", "rm_unitrow",
    "rootofUnity", "rowred", "rtimer", "rvar", "sat", "sat1", "sat2", "sba", "select", "select1",
    "sep", "setring", "short", "show", "showrecursive", "simplex", "simplexOut", "simplify",
    "simplifyIdeal", "size", "skewmat", "slimgb", "smallestProperFactor",
    "smallestProperSimpleFactor", "smatrix", "solve", "sort", "sort_red", "sortvec",
    "sparseHomogIdeal", "sparseid", "sparsemat", "sparsematrix", "sparsepoly", "sparsetriag",
    "specialIdealsEqual", "special_ideals_equal", "split", "splitCharp", "splitPrimary",
    "splitsqrfree", "splittolist", "sprintf", "sqrfree", "sres", "status", "std", "stdIdealsEqual",
    "stdfglm", "stdhilb", "string", "submat", "subrInterred", "subst", "substitute", "sum",
    "superCommutative", "symmat", "symmetricBasis", "symmetricPower", "system", "syz", "tab",
    "teilt", "tensor", "test", "testFactor", "testIsQuotientRing", "testOptionIsSet", "testPrimary",
    "testPrimaryE", "testPrimary_i", "timeFactorize", "timeStd", "timer", "trace", "transpose",
    "transroots", "triagmatrix", "triangL", "triangL_solve", "triangLbas", "triangLf_solve",
    "triangLfak", "triangM", "triangMH", "triangM_solve", "triang_solve", "trisolve",
    "tuple_to_tokens", "twostd", "type", "typeof", "union", "unitmat", "univariate", "ures_solve",
    "uressolve", "vandermonde", "var", "variableWithSmallestPositiveDegree", "variables", "varstr",
    "vdim", "vector", "verbose", "voice", "waitall", "waitfirst", "watchdog", "wedge", "weight",
    "weightKB", "weightedRing", "weightmon", "weightvector", "while", "whileif", "widkbase",
    "write", "zeroRad", "zeroSepClos", "zeroSp", "zero_decomp", "zerodec", "zerolist",
};

const u32 io_singular_nwords = sizeof io_singular_words / sizeof io_singular_words[0];

/* Names of the script's steps that no variable can take: the commands,
 * and the imaginary unit of solve's complex ring and the current ring of
 * its procedures, which Singular names itself. The script's own names
 * (the ring, the ideal, the timer, the ring of the solutions) change
 * instead when a variable takes them. */
static const char *const io_singular_names[] = {"LIB",     "ring", "ideal", "int", "def", "solve", "timer",
                                                "setring", "size", "quit",  "i",   "basering"};

static bool io_singular_word(const char *name) {
  auto less = [](const char *a, const char *b) { return strcmp(a, b) < 0; };
  return std::binary_search(io_singular_words, io_singular_words + io_singular_nwords, name, less);
}

/* Why the variable cannot be written in the script, or NULL. */
static const char *io_singular_clash(const char *name) {
  for (const char *n : io_singular_names)
    if (strcmp(name, n) == 0) return "is a name of the script";
  if (io_singular_word(name)) return "is a name of Singular";
  /* the reader takes "_x", Singular's names begin with a letter */
  if (name[0] == '_') return "does not begin with a letter";
  return NULL;
}

static bool io_singular_is_var(const char *name) {
  for (u32 i = 0; i < default_pp_ring.nvars; i++)
    if (strcmp(default_pp_ring.vars[i], name) == 0) return true;
  return false;
}

/* The script's name base, or base followed by the first number that no
 * variable takes: a variable of the script's name would stand for it. */
static const char *io_singular_own(const char *base, char *room, size_t size) {
  snprintf(room, size, "%s", base);
  for (u32 k = 1; io_singular_is_var(room); k++) snprintf(room, size, "%s%u", base, (unsigned)k);
  return room;
}

/* Whether the leading monomials of the basis (the polynomials in the
 * ring's order) hold a power of every variable: else the basis is not
 * zero-dimensional, and solve stops. */
static bool io_singular_zero_dim(void) {
  list_smp_bz sorted;
  list_smp_bz_init_c(&sorted, &in_smp_bz);
  for (list_smp_bz_node *n = sorted.head; n != NULL; n = n->next) sp_pp_bz_dmerge(n->elt);
  for (u32 v = 0; v < default_pp_ring.nvars; v++) {
    bool power = false;
    for (list_smp_bz_node *n = sorted.head; n != NULL && !power; n = n->next)
      power = n->elt->count > 0 && pp_isunivariate(&n->elt->head->elt->deg) == v;
    if (!power) return false;
  }
  return true;
}

/* Whether the system cannot make a script that Singular runs: said with
 * the reason. */
static bool io_singular_refused(void) {
  u32 npolys = 0;
  for (list_smp_bz_node *n = in_smp_bz.head; n != NULL; n = n->next) npolys += n->elt->count > 0;
  if (default_pp_ring.nvars == 0 || npolys == 0) {
    io_refuse("Singular script refused: the system has no %s",
              default_pp_ring.nvars == 0 ? "variable" : "polynomial");
    return true;
  }
  /* solve needs a zero-dimensional ideal, which takes as many equations as unknowns */
  if (npolys < default_pp_ring.nvars) {
    io_refuse("Singular script refused: the system has fewer polynomials than variables");
    return true;
  }
  for (list_smp_bz_node *n = in_smp_bz.head; n != NULL; n = n->next)
    if (n->elt->count == 1 && pp_isscalar(&n->elt->head->elt->deg)) {
      io_refuse("Singular script refused: the system has no solution (it holds a nonzero constant)");
      return true;
    }
  /* a basis tells by its leading monomials; a system is written unchecked */
  if (io_has_gb && !io_has_sys && !io_has_curve && !io_singular_zero_dim()) {
    io_refuse("Singular script refused: the basis is not zero-dimensional");
    return true;
  }
  for (u32 i = 0; i < default_pp_ring.nvars; i++) {
    const char *why = io_singular_clash(default_pp_ring.vars[i]);
    if (why != NULL) {
      io_refuse("Singular script refused: the variable %s %s", default_pp_ring.vars[i], why);
      return true;
    }
  }
  return false;
}

/* The script is made in a protected step, into a text of its own: a heap
 * that runs out ends in the error block, never in half a script. */
struct io_singular_job {
  FILE *text;
  u32 written;
};

static void io_singular_step(void *ctx) {
  io_singular_job *job = (io_singular_job *)ctx;
  FILE *o = job->text;
  list_smp_bz_init_c(&in_smp_bz, qk_get_default_grob());
  if (io_singular_refused()) return;
  char room[4][16];
  const char *r = io_singular_own("r", room[0], sizeof room[0]), *I = io_singular_own("I", room[1], sizeof room[1]);
  const char *t = io_singular_own("t", room[2], sizeof room[2]), *AC = io_singular_own("AC", room[3], sizeof room[3]);
  QK_OUTFILE(o, "LIB \"solve.lib\";\nring %s=0,(", r);
  for (u32 i = 0; i < default_pp_ring.nvars; i++) QK_OUTFILE(o, i == 0 ? "%s" : ",%s", default_pp_ring.vars[i]);
  QK_OUTFILE(o, "),dp;\nideal %s=\n", I);
  for (list_smp_bz_node *n = in_smp_bz.head; n != NULL; n = n->next) {
    sp_pp_bz_pretty_out(n->elt, o);
    if (n->next != NULL) QK_OUTFILE(o, ",\n");
  }
  QK_OUTFILE(o, ";\nint %s=timer;def %s=solve(%s,8,0,\"nodisplay\");\n%s=timer-%s;\n%s;\nsetring %s;\nsize(SOL);\nquit;",
             t, AC, I, t, t, t, AC);
  job->written = 1;
}

u32 io_singular_script(FILE *stream) {
  QK_OUTFILE(QK_STDERR, "\nGenerates Singular file");
  io_memory text;
  io_singular_job job = {io_memory_open(&text), 0};
  if (job.text == NULL) {
    qk_set_error_from_code(QK_FAIL_HEAP_BASE + QK_GC_PAGE_ALLOC);
    return 0;
  }
  qk_run_step("SINGULAR", io_singular_step, &job);
  int complete = !ferror(job.text);
  if (fclose(job.text) != 0) complete = 0;
  if (job.written && !complete) qk_set_error_from_code(QK_FAIL_HEAP_BASE + QK_GC_PAGE_ALLOC);
  u32 done = job.written && complete && strcmp(qk_get_error(), "OK") == 0;
  if (done) fwrite(text.text, 1, text.len, stream);
  io_memory_free(&text);
  return done;
}
