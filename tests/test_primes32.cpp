#include <gmp.h>
#include <gtest/gtest.h>

#include "domains/lzp.h"
#include "domains/primes32.h"

// The table must be exactly the run of primes below 2^31, none skipped:
// each entry is prime and the next prime after entry i+1 is entry i.
TEST(Primes32, IsTheRunOfLargestPrimesBelow2p31) {
  EXPECT_EQ(tab_primes32[0], 2147483647u);
  EXPECT_EQ(tab_primes32[1], 2147483629u);
  EXPECT_EQ(tab_primes32[QK_PRIMES32_NB - 1], 2147269079u);
  mpz_t p, q;
  mpz_init(p);
  mpz_init(q);
  mpz_set_ui(p, tab_primes32[0]);
  mpz_nextprime(q, p);
  EXPECT_GE(mpz_cmp_ui(q, 1ul << 31), 0) << "a prime lies between entry 0 and 2^31";
  for (int i = 0; i < QK_PRIMES32_NB; i++) {
    mpz_set_ui(p, tab_primes32[i]);
    ASSERT_GT(mpz_probab_prime_p(p, 30), 0) << "entry " << i;
    if (i + 1 < QK_PRIMES32_NB) {
      ASSERT_LT(tab_primes32[i + 1], tab_primes32[i]) << "entry " << i + 1;
      mpz_set_ui(p, tab_primes32[i + 1]);
      mpz_nextprime(q, p);
      ASSERT_EQ(mpz_get_ui(q), tab_primes32[i]) << "a prime skipped after entry " << i + 1;
    }
  }
  mpz_clear(p);
  mpz_clear(q);
}

TEST(Primes32, EndsWithSevenZeroWords) {
  for (int i = 0; i < QK_PRIMES32_PAD; i++) EXPECT_EQ(tab_primes32[QK_PRIMES32_NB + i], 0u);
}

TEST(Primes32, CurrentPrimeStartsAtEntryOne) { EXPECT_EQ(_lzp_prime, tab_primes32[1]); }
