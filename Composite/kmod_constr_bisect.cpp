/* Separating a root of P from a root of a constraint's polynomial Sd
 * inside P's root interval: J clipped to I, then I shrunk at J's ends and
 * bisected until the two roots lie apart. */
#include "constr_bisect.h"

#include "../runtime/qkscope.h"
#include "signs.h"

extern "C" {

i32 iso_cut(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  (void)Pd;
  if (I->side != J->side) return 0;
  if (binrat_cmp(&J->left, &I->right) >= 0 || binrat_cmp(&J->right, &I->left) <= 0) return 0;
  // J reaches left of I: Sd's sign at I.left shows which side of that end its root is on. A sign
  // unlike J's left sign puts the root in [J.left, I.left].
  if (binrat_cmp(&J->left, &I->left) < 0) {
    i32 a = sign_eval_horner_binrat_bz(Sd, &I->left, (i32)I->side);
    if (a != J->sign_left) {
      /* the root of Sd lies left of I */
      binrat_set_c(&J->right, &I->left);
      J->sign_right = a;
      rn_bz_normalize(J);
      return 0;
    }
    binrat_set_c(&J->left, &I->left);
    rn_bz_normalize(J);
  }
  // The right end is treated the same way; J's left end already lies within I.
  if (binrat_cmp(&J->right, &I->right) <= 0) return 1;
  i32 a = sign_eval_horner_binrat_bz(Sd, &I->right, (i32)I->side);
  if (a != J->sign_right) {
    /* the root lies right of I */
    binrat_set_c(&J->left, &I->right);
    J->sign_left = a;
    rn_bz_normalize(J);
    return 0;
  }
  binrat_set_c(&J->right, &I->right);
  rn_bz_normalize(J);
  return 1;
}

void iso_dscriminate(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  // Views the dense Pd as a qk_root_pol, so P's signs go through qk_root_pol_sign.
  const qk_root_pol V = qk_root_pol_of_dense(Pd);
  iso_dscriminate_by(&V, I, Sd, J);
}

void iso_bi_rafine(rn_bz *I, const dup_bz *Pd, const dup_bz *Sd, i32 sl, i32 sr) {
  const qk_root_pol V = qk_root_pol_of_dense(Pd);
  iso_bi_rafine_by(I, &V, Sd, sl, sr);
}
}

void iso_dscriminate_by(const qk_root_pol *V, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  QK_TRACE(0, "x");
  qk_scope_open();
  i32 a = qk_root_pol_sign(V, &J->right, (i32)J->side);
  if (a == 0) {
    binrat_set_c(&I->left, &J->right);
    binrat_set_c(&I->right, &J->right);
    I->sign_left = I->sign_right = 0;
  } else if (a != I->sign_right) {
    /* the root of P lies right of J */
    binrat_set_c(&I->left, &J->right);
    I->sign_left = a;
  } else {
    binrat_set_c(&I->right, &J->right);
    // P's root now lies in [I.left, J.right]. P's sign at J.left decides between [I.left, J.left],
    // which is apart from J, and J itself, where only bisection can part the two roots. A zero b
    // keeps I's left end and bisects [I.left, J.right].
    i32 b = qk_root_pol_sign(V, &J->left, (i32)J->side);
    bool separated = false;
    if (b != 0 && b == I->sign_right) {
      /* the root of P lies left of J */
      binrat_set_c(&I->right, &J->left);
      separated = true;
    } else if (b != 0) {
      /* both roots in J */
      binrat_set_c(&I->left, &J->left);
      I->sign_left = b;
    }
    if (!separated) {
      rn_bz_normalize(I);
      iso_bi_rafine_by(I, V, Sd, J->sign_left, J->sign_right);
    }
  }
  rn_bz_normalize(I);
  rn_bz_set_root(I);
  qk_scope_close();
}

void iso_bi_rafine_by(rn_bz *I, const qk_root_pol *V, const dup_bz *Sd, i32 sl, i32 sr) {
  QK_TRACE(0, "/");
  qk_scope_open();
  for (bool again = true; again;) {
    binrat_t m;
    binrat_midle(&m, &I->left, &I->right);
    i32 e = qk_root_pol_sign(V, &m, (i32)I->side);
    if (e == 0) {
      binrat_set_c(&I->left, &m);
      binrat_set_c(&I->right, &m);
      I->sign_left = I->sign_right = 0;
      again = false;
    } else {
      i32 f = sign_eval_horner_binrat_bz(Sd, &m, (i32)I->side);
      // A sign unlike I's right sign keeps P's root in the right half. Sd's root shares that half
      // only if Sd still has its left sign sl at m.
      if (e != I->sign_right) {
        binrat_set_c(&I->left, &m);
        I->sign_left = e;
        again = f == sl && f != 0;
      } else {
        // I's right sign needs no update, since it equals e.
        binrat_set_c(&I->right, &m);
        again = f == sr && f != 0;
      }
      rn_bz_normalize(I);
    }
    rn_bz_set_root(I);
    qk_scope_collect();
  }
  rn_bz_set_root(I);
  qk_scope_close();
}

extern "C" {

i32 iso_cut_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  (void)Pd;
  if (I->side != J->side) return 0;
  if (binrat_cmp(&J->left, &I->right) >= 0 || binrat_cmp(&J->right, &I->left) <= 0) return 0;
  if (binrat_cmp(&J->left, &I->left) < 0) {
    if (sign_eval_horner_binrat_bz(Sd, &I->left, (i32)I->side) != J->sign_left) return 0;
    binrat_set_c(&J->left, &I->left);
    rn_bz_normalize(J);
  }
  if (binrat_cmp(&J->right, &I->right) <= 0) return 1;
  if (sign_eval_horner_binrat_bz(Sd, &I->right, (i32)I->side) != J->sign_right) return 0;
  binrat_set_c(&J->right, &I->right);
  rn_bz_normalize(J);
  return 1;
}

void iso_dscriminate_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  qk_scope_open();
  bool separated = false;
  // P's signs at J's ends, left end first, are compared with I's end signs to shrink I. The
  // bisection with J's signs runs only when neither end separated the roots.
  i32 a = sign_eval_horner_binrat_bz(Pd, &J->left, (i32)J->side);
  if (a == 0) {
    binrat_set_c(&I->left, &J->left);
    binrat_set_c(&I->right, &J->left);
    separated = true;
  } else if (a == I->sign_left) {
    binrat_set_c(&I->left, &J->left);
  } else if (a == I->sign_right) {
    binrat_set_c(&I->right, &J->left);
    separated = true;
  }
  if (!separated) {
    i32 b = sign_eval_horner_binrat_bz(Pd, &J->right, (i32)J->side);
    if (b == 0) {
      binrat_set_c(&I->left, &J->right);
      binrat_set_c(&I->right, &J->right);
      separated = true;
    } else if (b == I->sign_left) {
      binrat_set_c(&I->left, &J->right);
      separated = true;
    } else if (b == I->sign_right) {
      binrat_set_c(&I->right, &J->right);
    }
  }
  rn_bz_normalize(I);
  if (!separated) iso_bi_rafine(I, Pd, Sd, J->sign_left, J->sign_right);
  rn_bz_set_root(I);
  qk_scope_close();
}
}
