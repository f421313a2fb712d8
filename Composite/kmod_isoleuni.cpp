/* Hybrid interval/exact isolation on ]0,1] and its record conversions. */
#include "isoleuni.h"

u32 qk_usp_max_prec = 8096;
genericDescartes_01_fn genericDescartes_01 = genericDescartes_01_mpfr;

u32 qk_usp_hybrid_limit(void) { return qk_usp_max_prec; }
void genericDescartes_01_mpfr(rn_bz *root, list_rn_bz *results, i32 maxroots) {}
void genericDescartes_01_exact(rn_bz *root, list_rn_bz *results, i32 maxroots) {}
void getCurrentRel_ibfr(rn_bz *current, const rn_bz *target) {}
void dup_bz_to_dup_ibfr(dup_ibfr *D, const dup_bz *P) {}
void rn_bz_2_rn_ibfr(rn_ibfr *R, const rn_bz *r) {}
void rn_ibfr_2_rn_bz(rn_bz *r, const rn_ibfr *R) {}
void list_rn_bz_2_list_rn_ibfr(list_rn_ibfr *L2, list_rn_bz *L) {}
void list_rn_ibfr_2_list_rn_bz(list_rn_bz *L, list_rn_ibfr *L2) {}
void rectifie_interval(rn_bz *r, u32 e, const bz_t *c, u32 k) {}
void rectifie_intervals(list_rn_bz *L, u32 e, const bz_t *c, u32 k) {}
u32 calcul_comden(const rn_bz *r) { return 0; }
void change_signe_interval(rn_bz *r) {}
void change_signe_intervals(list_rn_bz *L) {}
void dappend_list_rn_bz(list_rn_bz *L1, list_rn_bz *L2) {}
i32 intersecte_rn_bz(rn_bz *res, const rn_bz *a, const rn_bz *b) { return 0; }
void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D) {}
void horner_1(ibfr_t *v, const ibfr_t *X, const dup_ibfr *D) {}
i32 horner_2(const ibfr_t *X, const dup_ibfr *D) { return 0; }
void ibfr_renorm(const ibfr_t *I) {}
