/* The list family, instantiated over a small test element that owns one
 * heap block, so that registration is exercised too. */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "polynomials/qk_list_impl.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

namespace {

// Each element owns one 8-byte heap block holding its value, so lists of tval put blocks that need
// registration behind every node.
struct tval {
  i64 *v;
};

void tval_init(tval *t) {
  // The block comes from the default heap and is zeroed, so every element built through tval_init
  // has a block of its own.
  t->v = (i64 *)qk_alloc(8, qk_default_heap);
  *t->v = 0;
}
void tval_out(tval *t, FILE *s) { QK_OUTFILE(s, "%ld", (long)*t->v); }
// Gives -1, 0 or 1 without subtracting, so extreme values cannot overflow: comparing 3 with 5
// gives 0 - 1 = -1.
i16 tval_cmp(tval *a, tval *b) { return (i16)((*a->v > *b->v) - (*a->v < *b->v)); }
// Both the struct and its value block are new, so writing through the copy leaves the source
// alone; CopiesShareNothing relies on this.
tval *tval_copy_rep(tval *t) {
  tval *c = (tval *)qk_alloc(sizeof(tval), qk_default_heap);
  tval_init(c);
  *c->v = *t->v;
  return c;
}
// Passes the address of the field that points to the block, not the block itself.
void tval_set_root(tval *t) { set_object(qk_default_heap, &t->v, 8, 0); }
int tval_read_buff(qk_buff_in *b, tval *t) {
  // A lone "-" passes the signed-integer read but is rejected here, so it returns 0 and leaves the
  // value unchanged.
  if (!read_signedbi_in_buff(b) || (b->length == 1 && b->text[0] == '-')) return 0;
  *t->v = atol(b->text);
  return 1;
}

// These three macros instantiate list_tval, its node type and the list functions over tval.
QK_LIST_REGULAR_ELT(tval)
QK_LIST_DECLARE(tval, tval)
QK_LIST_DEFINE(tval, tval)

tval *mk(i64 v) {
  tval *t = (tval *)qk_alloc(sizeof(tval), qk_default_heap);
  tval_init(t);
  *t->v = v;
  return t;
}

std::string text(list_tval *l) {
  return written_by([&](FILE *f) { list_tval_out(l, f); });
}

// Appends in the order given, so of({1, 2}) prints [1,2], and of({}) gives an empty initialized
// list.
list_tval of(std::vector<i64> vs) {
  list_tval l;
  list_tval_init(&l);
  for (i64 v : vs) list_tval_append(&l, mk(v));
  return l;
}

// The walked length must equal count and the last node must be tail; an empty list passes with 0
// and nullptr.
void expect_consistent(const list_tval &l) {
  u64 n = 0;
  list_tval_node *last = nullptr;
  for (list_tval_node *p = l.head; p; p = p->next) {
    n++;
    last = p;
  }
  EXPECT_EQ(n, l.count);
  EXPECT_EQ(last, l.tail);
}

TEST(List, InsertionAndPop) {
  list_tval l;
  list_tval_init(&l);
  EXPECT_EQ(text(&l), "[]");
  tval d = {nullptr};
  // Popping an empty list leaves d untouched, so its null pointer survives.
  list_tval_pop(&d, &l);
  EXPECT_EQ(d.v, nullptr);
  // push puts each new element at the front, so pushing 1 then 2 prints [2,1].
  list_tval_push(&l, mk(1));
  list_tval_push(&l, mk(2));
  EXPECT_EQ(text(&l), "[2,1]");
  expect_consistent(l);
  list_tval m = of({1, 2});
  EXPECT_EQ(text(&m), "[1,2]");
  expect_consistent(m);
  list_tval one = of({5});
  list_tval_pop(&d, &one);
  EXPECT_EQ(*d.v, 5);
  EXPECT_EQ(one.count, 0u);
  EXPECT_EQ(one.head, nullptr);
  EXPECT_EQ(one.tail, nullptr);
  list_tval three = of({1, 2, 3});
  // init_tval turns a non-empty list into a one-element list.
  list_tval_init_tval(&three, mk(9));
  EXPECT_EQ(text(&three), "[9]");
  EXPECT_EQ(three.count, 1u);
}

TEST(List, AppendListSharesNodes) {
  list_tval l = of({1}), m = of({2, 3}), e = of({});
  // Appending an empty list changes nothing.
  list_tval_dappend_list(&l, &e);
  EXPECT_EQ(text(&l), "[1]");
  // Appending onto an empty list makes e point at m's own nodes and take m's count.
  list_tval_dappend_list(&e, &m);
  EXPECT_EQ(e.head, m.head);
  EXPECT_EQ(e.count, 2u);
  list_tval_dappend_list(&l, &m);
  EXPECT_EQ(text(&l), "[1,2,3]");
  expect_consistent(l);
  list_tval_append(&l, mk(4)); /* m's walk runs on into l's new node */
  EXPECT_EQ(text(&m), "[2,3,4]");
  // m's count stays at 2 while its printout, which follows the nodes, shows three elements.
  EXPECT_EQ(m.count, 2u);
}

TEST(List, CompareByFirstElements) {
  list_tval e1 = of({}), e2 = of({}), a = of({3, 0}), b = of({5});
  // Two empty lists compare as 1; an empty list against a non-empty one compares as 0 either way;
  // otherwise the first elements decide, here 3 against 5.
  EXPECT_EQ(list_tval_cmp(&e1, &e2), 1);
  EXPECT_EQ(list_tval_cmp(&e1, &a), 0);
  EXPECT_EQ(list_tval_cmp(&a, &e1), 0);
  EXPECT_LT(list_tval_cmp(&a, &b), 0);
  EXPECT_GT(list_tval_cmp(&b, &a), 0);
}

TEST(List, ExchangeSortsMoveElementsNotNodes) {
  /* a1, a2 equal and smaller than b: dsort gives b, a2, a1. */
  list_tval l = of({1, 1, 7});
  tval *a1 = l.head->elt, *a2 = l.head->next->elt;
  list_tval_node *n0 = l.head;
  list_tval_dsort(&l);
  EXPECT_EQ(text(&l), "[7,1,1]");
  // The sort exchanges elements between nodes, so the head node stays first.
  EXPECT_EQ(l.head, n0);
  EXPECT_EQ(l.head->next->elt, a2);
  EXPECT_EQ(l.tail->elt, a1);
  list_tval m = of({4, 4, -2});
  tval *c1 = m.head->elt, *c2 = m.head->next->elt;
  list_tval_dinvsort(&m);
  EXPECT_EQ(text(&m), "[-2,4,4]");
  EXPECT_EQ(m.head->next->elt, c2);
  EXPECT_EQ(m.tail->elt, c1);
  list_tval r = of({5, -3, 8, 0, 8, 2});
  list_tval_dsort(&r);
  EXPECT_EQ(text(&r), "[8,8,5,2,0,-3]");
  list_tval_dinvsort(&r);
  EXPECT_EQ(text(&r), "[-3,0,2,5,8,8]");
}

/* The list sort's exchange steps, on a vector of element pointers: p takes
 * every later element that compares greater (dsort) or smaller (dinvsort). */
std::vector<tval *> exchange_sorted(std::vector<tval *> v, int sign) {
  // Equal keys never swap, because a swap needs a strictly positive comparison. Trace for {a1=1,
  // a2=1, b=7} with sign 1: p=0 swaps with b, giving b, a2, a1; p=1 finds a1 equal to a2, so that
  // order stays.
  for (size_t p = 0; p < v.size(); p++)
    for (size_t q = p + 1; q < v.size(); q++)
      if (sign * tval_cmp(v[q], v[p]) > 0) std::swap(v[p], v[q]);
  return v;
}

std::vector<tval *> elts(const list_tval &l) {
  std::vector<tval *> v;
  for (list_tval_node *p = l.head; p; p = p->next) v.push_back(p->elt);
  return v;
}

TEST(List, LongSortsLeaveTheExchangeSortsOrder) {
  /* Lengths on both sides of the short-list cut, keys from a narrow range
   * (many equal keys: the order of the exchange steps) and a wide one. */
  srand(7);
  for (int sign : {1, -1})
    for (size_t n : {2, 15, 16, 17, 40, 257})
      for (i64 range : {3, 1000000}) {
        std::vector<i64> keys;
        // With range 3 the keys are -1, 0 or 1, which gives many ties.
        for (size_t i = 0; i < n; i++) keys.push_back(rand() % range - range / 2);
        list_tval l = of(keys);
        std::vector<tval *> want = exchange_sorted(elts(l), sign);
        std::vector<list_tval_node *> before;
        // The node addresses are recorded before sorting so the test can check afterwards that the
        // sort moved no node.
        for (list_tval_node *p = l.head; p; p = p->next) before.push_back(p);
        if (sign > 0)
          list_tval_dsort(&l);
        else
          list_tval_dinvsort(&l);
        EXPECT_EQ(elts(l), want) << "n " << n << " range " << range << " sign " << sign;
        std::vector<list_tval_node *> after;
        for (list_tval_node *p = l.head; p; p = p->next) after.push_back(p);
        EXPECT_EQ(after, before);
        expect_consistent(l);
      }
}

TEST(List, SortsAMillionElements) {
  const i64 n = 1000000;
  std::vector<i64> keys(n);
  for (i64 i = 0; i < n; i++) keys[i] = (i * 7919) % n; /* a permutation: 7919 is prime to n */
  list_tval l = of(keys);
  list_tval_dsort(&l);
  i64 want = n - 1, bad = 0;
  // Mismatches are counted, so a single EXPECT covers all million elements.
  for (list_tval_node *p = l.head; p; p = p->next) bad += *p->elt->v != want--;
  EXPECT_EQ(bad, 0);
  list_tval_dinvsort(&l);
  want = 0;
  for (list_tval_node *p = l.head; p; p = p->next) bad += *p->elt->v != want++;
  EXPECT_EQ(bad, 0);
  expect_consistent(l);
}

TEST(List, CopiesShareNothing) {
  list_tval l = of({1, 2, 3});
  list_tval *c = list_tval_copy(&l);
  *c->head->elt->v = 100;
  EXPECT_EQ(text(&l), "[1,2,3]");
  EXPECT_EQ(text(c), "[100,2,3]");
  // Initializing a list from itself keeps its three elements and its count.
  list_tval_init_c(&l, &l);
  EXPECT_EQ(text(&l), "[1,2,3]");
  EXPECT_EQ(l.count, 3u);
}

// ok is the return value the reader should give, list the printed result, and messages how many
// parse-error lines the output should hold.
struct ReadCase {
  const char *input;
  int ok;
  const char *list;
  int messages;
};

TEST(List, ReadingTable) {
  const ReadCase cases[] = {
      {"[]", 1, "[]", 0},
      {"[ ( 1 , -2 ) ]", 1, "[1,-2]", 0},
      {"[1-2]", 1, "[1,-2]", 0}, /* blanks do not separate: "1 2" is 12 */
      {"[1,2,]", 1, "[1,2]", 1},
      {"[1,,2]", 1, "[1,2]", 1},
      {"[,1]", 0, "[]", 0},
      {"[1,2", 0, "[1,2]", 0},
      {"1,2]", 0, "[]", 0},
      {"[1 x]", 0, "[1]", 0},
  };
  for (const ReadCase &c : cases) {
    QkTextIn in(c.input);
    list_tval l;
    std::string messages;
    {
      // The output is captured only while the reader runs, so the parse errors can be counted.
      OutputCapture out;
      EXPECT_EQ(list_tval_read_buff(&in.buf, &l), c.ok) << c.input;
      messages = out.text;
    }
    EXPECT_EQ(text(&l), c.list) << c.input;
    size_t n = 0;
    // After each match p advances by one, so every occurrence is counted once.
    for (size_t p = 0; (p = messages.find("\n parse error while reading a list_tval \n", p)) != std::string::npos; p++) n++;
    EXPECT_EQ((int)n, c.messages) << c.input;
    expect_consistent(l);
  }
}

TEST(List, SurvivesCollection) {
  for (int len : {0, 1, 2, 50000}) {
    list_tval l;
    mark_heap(qk_default_heap);
    list_tval_init(&l);
    for (int i = 0; i < len; i++) {
      // Blocks left unreferenced between the nodes leave garbage for the collection to reclaim.
      qk_alloc(24, qk_default_heap); /* garbage between the nodes */
      list_tval_append(&l, mk(i * 3 - 7));
    }
    list_tval_set_root(&l);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    // Fresh blocks filled with 0x5A would overwrite any reclaimed memory the list still pointed
    // into, which would show up as wrong values below.
    for (int i = 0; i < 1000; i++) memset(qk_alloc(64, qk_default_heap), 0x5A, 64);
    int i = 0;
    for (list_tval_node *p = l.head; p; p = p->next, i++) ASSERT_EQ(*p->elt->v, i * 3 - 7);
    EXPECT_EQ(i, len);
    expect_consistent(l);
    if (len) list_tval_append(&l, mk(1)); /* the tail was rewritten with the node */
    expect_consistent(l);
  }
}

TEST(List, EmptyListRegistrationClearsTheEnds) {
  list_tval l = of({1});
  // With count forced to 0, set_root is expected to clear head and tail even though a node is
  // still linked.
  l.count = 0;
  list_tval_set_root(&l);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
}

}  // namespace
