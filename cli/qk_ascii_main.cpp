/*
 * Program entry: hands argc and argv to qk_ascii_main and returns its exit status unchanged.
 */
#include "qk_ascii.h"

int main(int argc, char **argv) { return qk_ascii_main(argc, argv); }
