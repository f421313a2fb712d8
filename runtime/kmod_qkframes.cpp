/* Walks up the frames (qkframes.h): the unwinder's, and the quick one
 * on x86-64, which reads the unwind tables' call frame information. */
#include "qkframes.h"

#include <pthread.h>
#include <unwind.h>

/* The walk runs at every door a hook calls: a fuzzing build's coverage
 * callbacks at each of its comparisons would cost more than the walk. */
#if defined(__clang__)
#define QK_FRAMES_PLAIN __attribute__((no_sanitize("coverage", "address")))
#elif defined(__GNUC__) && __GNUC__ >= 12
#define QK_FRAMES_PLAIN __attribute__((no_sanitize_coverage, no_sanitize("address")))
#else
#define QK_FRAMES_PLAIN __attribute__((no_sanitize("address")))
#endif

QK_FRAMES_PLAIN int qk_stack_bounds(uintptr_t *lo, uintptr_t *hi) {
  /* found once; hi 1: not found */
  static thread_local uintptr_t l = 0, h = 0;
  if (h == 0) {
    pthread_attr_t a;
    void *addr = NULL;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &a) == 0) {
      if (pthread_attr_getstack(&a, &addr, &size) == 0) {
        l = (uintptr_t)addr;
        h = l + size;
      }
      pthread_attr_destroy(&a);
    }
    if (h == 0) h = 1;
  }
  *lo = l;
  *hi = h;
  return h > 1;
}

namespace {
/* The unwinder's walk, to a frame sought or to the end of the stack. */
struct frame_search {
  const uintptr_t *frames;
  u32 n;
  uintptr_t fn;
  int after_fn; /* the frame before was one of fn */
  int found;
  uintptr_t end; /* where the walk ended at an outermost frame; 0: it
                  * stopped at a frame no unwind table describes */
};

_Unwind_Reason_Code frame_step(struct _Unwind_Context *c, void *p) {
  frame_search *s = static_cast<frame_search *>(p);
  /* the frame's stack pointer at its call, which is where the frame it
   * called begins: the canonical address of the frame before */
  const uintptr_t below = _Unwind_GetCFA(c);
  if (s->after_fn)
    for (u32 k = s->n; k-- > 0;)
      if (s->frames[k] == below) {
        s->found = 1;
        return _URC_END_OF_STACK;
      }
  s->after_fn = s->n > 0 && _Unwind_GetRegionStart(c) == s->fn;
  /* after the outermost frame, whose caller the unwind tables mark as
   * none, the walk meets a frame without a return address; a frame no
   * table describes stops it with one */
  if (_Unwind_GetIP(c) == 0) s->end = below;
  return _URC_NO_REASON;
}
}  // namespace

int qk_frames_walk(const uintptr_t *frames, u32 n, uintptr_t fn, uintptr_t *end) {
  frame_search s = {frames, n, fn, 0, 0, 0};
  _Unwind_Backtrace(frame_step, &s);
  *end = s.end;
  return s.found;
}

#if defined(__x86_64__) && defined(__linux__)

#include <link.h>
#include <string.h>

/* libgcc's (and LLVM libunwind's) lookup of a pc's frame description. */
struct dwarf_eh_bases {
  void *tbase;
  void *dbase;
  void *func;
};
extern "C" const void *_Unwind_Find_FDE(void *pc, struct dwarf_eh_bases *bases);

namespace {

/* DWARF's numbers of the registers the walk follows */
enum : u32 { REG_BP = 6, REG_SP = 7, REG_RA = 16 };

/* A return address's rule. A frame's canonical address (its CFA) is
 * the stack pointer or the frame pointer of the frame plus cfa_off; the
 * caller's return address lies at CFA + ra_off, its frame pointer at
 * CFA + bp_off where bp_saved (else the frame left it as it was). */
struct frame_rule {
  uintptr_t pc; /* the address it describes, plus one; 0: empty */
  uintptr_t fn; /* the function's start */
  int64_t cfa_off;
  int64_t ra_off;
  int64_t bp_off;
  u32 cfa_reg; /* REG_SP or REG_BP; 0: no simple rule here */
  u32 bp_saved;
};

/* Each thread's rules (only the kernel's thread ever walks), and the
 * loaded objects' count they were read under: an object unloaded takes
 * its tables with it. */
#define RULE_CACHE 512
thread_local frame_rule rules[RULE_CACHE];
thread_local unsigned long long rules_adds = 0, rules_subs = 0;

QK_FRAMES_PLAIN int loaded_counts(struct dl_phdr_info *info, size_t size, void *data) {
  unsigned long long *c = static_cast<unsigned long long *>(data);
  if (size < offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return 1;
  c[0] = info->dlpi_adds;
  c[1] = info->dlpi_subs;
  c[2] = 1;
  return 1;
}

/* ------------------------------------------------ reading the tables */

struct reader {
  const uint8_t *p, *end;
  bool bad = false;
  uint8_t u8() {
    if (p >= end) return bad = true, 0;
    return *p++;
  }
  uint64_t uleb() {
    uint64_t v = 0;
    for (u32 shift = 0;; shift += 7) {
      const uint8_t b = u8();
      if (bad || shift > 63) return bad = true, 0;
      v |= (uint64_t)(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
  }
  int64_t sleb() {
    uint64_t v = 0;
    u32 shift = 0;
    uint8_t b;
    do {
      b = u8();
      if (bad || shift > 63) return bad = true, 0;
      v |= (uint64_t)(b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    /* the sign bit of the last byte spreads over the bits above */
    if (shift < 64 && (b & 0x40)) v |= ~(((uint64_t)1 << shift) - 1);
    return (int64_t)v;
  }
  uint64_t fixed(u32 n) {
    if ((size_t)(end - p) < n) return bad = true, 0;
    uint64_t v = 0;
    memcpy(&v, p, n);
    p += n;
    return v;
  }
  void skip(uint64_t n) {
    if ((uint64_t)(end - p) < n)
      bad = true;
    else
      p += n;
  }
  /* a pointer of the encoding enc, skipped */
  void skip_encoded(uint8_t enc) {
    if (enc == 0xff) return;
    switch (enc & 0x0f) {
      case 0x00: /* absolute */
      case 0x04:
      case 0x0c:
        skip(8);
        return;
      case 0x01:
        uleb();
        return;
      case 0x09:
        sleb();
        return;
      case 0x02:
      case 0x0a:
        skip(2);
        return;
      case 0x03:
      case 0x0b:
        skip(4);
        return;
    }
    bad = true;
  }
};

/* One row of the rules: what the walk needs of it, the CFA's rule and
 * those of the frame pointer and the return address. */
struct row {
  u32 cfa_reg;
  int64_t cfa_off;
  bool cfa_simple;
  /* 0 as it was, 1 saved at CFA + off, 2 anything else */
  u32 bp_how, ra_how;
  int64_t bp_off, ra_off;
};

/* A register's rule set by an instruction: only the frame pointer's and
 * the return address's are kept. */
void set_reg(row &r, uint64_t reg, u32 how, int64_t off) {
  if (reg == REG_BP) {
    r.bp_how = how;
    r.bp_off = off;
  } else if (reg == REG_RA) {
    r.ra_how = how;
    r.ra_off = off;
  }
}

/* Runs a CFA program on r up to the address before target (the rows
 * of addresses below target); false where it holds what the walk does
 * not follow. */
bool run_program(reader in, row &r, const row *initial, uintptr_t loc, uintptr_t target, uint64_t code_align,
                 int64_t data_align) {
  row saved[8];
  u32 depth = 0;
  while (in.p < in.end && loc < target) {
    const uint8_t op = in.u8();
    const uint8_t low = op & 0x3f;
    switch (op & 0xc0) {
      case 0x40:
        loc += low * code_align;
        continue;
      case 0x80:
        set_reg(r, low, 1, (int64_t)in.uleb() * data_align);
        continue;
      case 0xc0:
        if (initial == NULL) return false;
        if (low == REG_BP) r.bp_how = initial->bp_how, r.bp_off = initial->bp_off;
        if (low == REG_RA) r.ra_how = initial->ra_how, r.ra_off = initial->ra_off;
        continue;
    }
    switch (op) {
      case 0x00: /* nop */
        break;
      case 0x02:
        loc += in.fixed(1) * code_align;
        break;
      case 0x03:
        loc += in.fixed(2) * code_align;
        break;
      case 0x04:
        loc += in.fixed(4) * code_align;
        break;
      case 0x05: { /* offset_extended */
        const uint64_t reg = in.uleb();
        set_reg(r, reg, 1, (int64_t)in.uleb() * data_align);
        break;
      }
      case 0x06: { /* restore_extended */
        const uint64_t reg = in.uleb();
        if (initial == NULL) return false;
        if (reg == REG_BP) r.bp_how = initial->bp_how, r.bp_off = initial->bp_off;
        if (reg == REG_RA) r.ra_how = initial->ra_how, r.ra_off = initial->ra_off;
        break;
      }
      case 0x07: /* undefined */
        set_reg(r, in.uleb(), 2, 0);
        break;
      case 0x08: /* same_value */
        set_reg(r, in.uleb(), 0, 0);
        break;
      case 0x09: { /* register: kept in another register */
        const uint64_t reg = in.uleb();
        in.uleb();
        set_reg(r, reg, 2, 0);
        break;
      }
      case 0x0a:
        if (depth == 8) return false;
        saved[depth++] = r;
        break;
      case 0x0b: {
        /* the CFA's rule with the others: compilers write an epilogue's
         * rows between the two */
        if (depth == 0) return false;
        r = saved[--depth];
        break;
      }
      case 0x0c: /* def_cfa */
        r.cfa_reg = (u32)in.uleb();
        r.cfa_off = (int64_t)in.uleb();
        r.cfa_simple = true;
        break;
      case 0x0d: /* def_cfa_register */
        r.cfa_reg = (u32)in.uleb();
        break;
      case 0x0e: /* def_cfa_offset */
        r.cfa_off = (int64_t)in.uleb();
        break;
      case 0x0f: /* def_cfa_expression */
        in.skip(in.uleb());
        r.cfa_simple = false;
        break;
      case 0x10: { /* expression */
        const uint64_t reg = in.uleb();
        in.skip(in.uleb());
        set_reg(r, reg, 2, 0);
        break;
      }
      case 0x11: { /* offset_extended_sf */
        const uint64_t reg = in.uleb();
        set_reg(r, reg, 1, in.sleb() * data_align);
        break;
      }
      case 0x12: /* def_cfa_sf */
        r.cfa_reg = (u32)in.uleb();
        r.cfa_off = in.sleb() * data_align;
        r.cfa_simple = true;
        break;
      case 0x13: /* def_cfa_offset_sf */
        r.cfa_off = in.sleb() * data_align;
        break;
      case 0x14: /* val_offset */
      case 0x15: { /* val_offset_sf */
        const uint64_t reg = in.uleb();
        if (op == 0x14)
          in.uleb();
        else
          in.sleb();
        set_reg(r, reg, 2, 0);
        break;
      }
      case 0x16: { /* val_expression */
        const uint64_t reg = in.uleb();
        in.skip(in.uleb());
        set_reg(r, reg, 2, 0);
        break;
      }
      case 0x2e: /* GNU_args_size */
        in.uleb();
        break;
      case 0x2f: { /* GNU_negative_offset_extended */
        const uint64_t reg = in.uleb();
        set_reg(r, reg, 1, -(int64_t)in.uleb() * data_align);
        break;
      }
      default: /* set_loc and anything else */
        return false;
    }
    if (in.bad) return false;
  }
  return !in.bad;
}

/* The rule at the address before pc (the return address pc, or one past
 * the instruction a walk starts at). */
frame_rule read_rule(uintptr_t pc) {
  frame_rule out = {pc, 0, 0, 0, 0, 0, 0};
  dwarf_eh_bases bases;
  const uint8_t *fde = static_cast<const uint8_t *>(_Unwind_Find_FDE(reinterpret_cast<void *>(pc - 1), &bases));
  if (fde == NULL) return out;
  out.fn = reinterpret_cast<uintptr_t>(bases.func);
  uint32_t len;
  memcpy(&len, fde, 4);
  if (len == 0 || len == 0xffffffffu) return out;
  reader f = {fde + 4, fde + 4 + len};
  const uint8_t *at = f.p;
  const int32_t delta = (int32_t)f.fixed(4);
  const uint8_t *cie = at - delta;
  memcpy(&len, cie, 4);
  if (len == 0 || len == 0xffffffffu) return out;
  reader c = {cie + 4, cie + 4 + len};
  if (c.fixed(4) != 0) return out;
  const uint8_t version = c.u8();
  if (version != 1 && version != 3) return out;
  const char *aug = reinterpret_cast<const char *>(c.p);
  const size_t aug_len = strnlen(aug, (size_t)(c.end - c.p));
  c.skip(aug_len + 1);
  if (aug[0] != '\0' && aug[0] != 'z') return out;
  const uint64_t code_align = c.uleb();
  const int64_t data_align = c.sleb();
  const uint64_t ra_reg = version == 1 ? c.u8() : c.uleb();
  if (c.bad || ra_reg != REG_RA) return out;
  uint8_t fde_enc = 0;
  bool z = aug[0] == 'z';
  if (z) {
    const uint64_t n = c.uleb();
    reader a = {c.p, c.p + n};
    c.skip(n);
    for (const char *k = aug + 1; *k != '\0'; k++) {
      if (*k == 'R')
        fde_enc = a.u8();
      else if (*k == 'L')
        a.u8();
      else if (*k == 'P')
        a.skip_encoded(a.u8());
      else /* 'S', a signal frame, and what is not known */
        return out;
    }
    if (a.bad) return out;
  }
  if (c.bad) return out;
  /* the CIE's initial instructions, then the FDE's */
  row r = {REG_SP, 8, true, 0, 1, 0, -8};
  if (!run_program(c, r, NULL, 0, UINTPTR_MAX, code_align, data_align)) return out;
  const row initial = r;
  f.skip_encoded(fde_enc);
  f.skip_encoded(fde_enc & 0x0f);
  if (z) f.skip(f.uleb());
  if (f.bad) return out;
  if (!run_program(f, r, &initial, out.fn, pc, code_align, data_align)) return out;
  if (!r.cfa_simple || (r.cfa_reg != REG_SP && r.cfa_reg != REG_BP) || r.ra_how != 1 || r.bp_how == 2) return out;
  out.cfa_reg = r.cfa_reg;
  out.cfa_off = r.cfa_off;
  out.ra_off = r.ra_off;
  out.bp_saved = r.bp_how == 1;
  out.bp_off = r.bp_off;
  return out;
}

/* Two ways a set: a walk's dozen addresses never push each other out. */
QK_FRAMES_PLAIN const frame_rule &rule_at(uintptr_t pc) {
  const u32 set = (u32)((pc * 0x9E3779B97F4A7C15ull) >> 56) % (RULE_CACHE / 2);
  frame_rule *way = &rules[2 * set];
  if (way[0].pc == pc) return way[0];
  if (way[1].pc != pc) {
    way[1] = way[0];
    way[0] = read_rule(pc);
    return way[0];
  }
  return way[1];
}

/* The thread's stack, noted at the walk's start. */
thread_local uintptr_t stack_lo = 0, stack_hi = 0;

QK_FRAMES_PLAIN bool on_stack(uintptr_t a) { return a >= stack_lo && a + 8 <= stack_hi && (a & 7) == 0; }

QK_FRAMES_PLAIN uintptr_t load(uintptr_t a) { return *reinterpret_cast<uintptr_t *>(a); }

}  // namespace

__attribute__((noinline)) QK_FRAMES_PLAIN int qk_frames_seek(const uintptr_t *frames, u32 n, uintptr_t fn) {
  if (n == 0) return 0;
  if (!qk_stack_bounds(&stack_lo, &stack_hi)) return 0;
  unsigned long long counts[3] = {0, 0, 0};
  dl_iterate_phdr(loaded_counts, counts);
  if (counts[2] == 0) return 0;
  if (counts[0] != rules_adds || counts[1] != rules_subs) {
    memset(rules, 0, sizeof rules);
    rules_adds = counts[0];
    rules_subs = counts[1];
  }
  uintptr_t pc, sp, bp;
  __asm__ volatile(
      "leaq 0(%%rip), %0\n\t"
      "movq %%rsp, %1\n\t"
      "movq %%rbp, %2"
      : "=&r"(pc), "=&r"(sp), "=&r"(bp));
  /* the rows of the instruction after the lea: one past it */
  pc += 1;
  if (!on_stack(sp)) return 0;
  for (int level = 0; level < 256; level++) {
    const frame_rule &r = rule_at(pc);
    if (r.cfa_reg == 0) return 0;
    const uintptr_t cfa = (r.cfa_reg == REG_SP ? sp : bp) + (uintptr_t)r.cfa_off;
    if (cfa <= sp || !on_stack(cfa - 8)) return 0;
    if (r.fn == fn)
      for (u32 k = 0; k < n; k++)
        if (frames[k] == cfa) return 1;
    const uintptr_t ra_at = cfa + (uintptr_t)r.ra_off;
    if (!on_stack(ra_at)) return 0;
    if (r.bp_saved) {
      const uintptr_t bp_at = cfa + (uintptr_t)r.bp_off;
      if (!on_stack(bp_at)) return 0;
      bp = load(bp_at);
    }
    pc = load(ra_at);
    sp = cfa;
    if (pc == 0) return 0;
  }
  return 0;
}

#else

int qk_frames_seek(const uintptr_t *frames, u32 n, uintptr_t fn) {
  (void)frames, (void)n, (void)fn;
  return 0;
}

#endif
