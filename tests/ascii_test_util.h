/* Runs of the qk_ascii binary for the program's tests; QK_ASCII_BIN is
 * the binary's path. */
#ifndef QK_ASCII_TEST_UTIL_H
#define QK_ASCII_TEST_UTIL_H

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "qk_test_util.h"

struct AsciiRun {
  std::string out, err;
  int status;
};

inline std::string slurp(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::string temp_file(const std::string &text) {
  char path[] = "/tmp/qk_ascii_in_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  return path;
}

/* Runs the program on a data text with the given options, after the
 * shell commands of prefix (a limit, say). */
inline AsciiRun run_ascii(const std::string &options, const std::string &data, bool with_file = true,
                          const std::string &prefix = "") {
  std::string in = temp_file(data);
  std::string out = in + ".out", err = in + ".err";
  std::string cmd = prefix + std::string(QK_ASCII_BIN) + " " + options + (with_file ? " -readfile " + in : "") +
                    " >" + out + " 2>" + err;
  int rc = system(cmd.c_str());
  AsciiRun r{slurp(out), slurp(err), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

/* run_ascii in a child process of its own: *mb := the peak resident
 * megabytes of the program. */
inline AsciiRun run_ascii_peak(const std::string &options, const std::string &data, long *mb) {
  AsciiRun r{"", "", -1};
  *mb = -1;
  pid_t pid = -1;
  int fd = qk_fork_reporter(
      [&](int w) {
        AsciiRun c = run_ascii(options, data);
        struct rusage ru;
        getrusage(RUSAGE_CHILDREN, &ru);
        long head[3] = {c.status, ru.ru_maxrss / 1024, (long)c.out.size()};
        std::string all = c.out + c.err;
        return write(w, head, sizeof head) == (ssize_t)sizeof head &&
               write(w, all.data(), all.size()) == (ssize_t)all.size();
      },
      &pid);
  if (fd < 0) return r;
  long head[3] = {-1, -1, 0};
  if (read(fd, head, sizeof head) == (ssize_t)sizeof head) {
    r.status = (int)head[0];
    *mb = head[1];
    char chunk[4096];
    std::string all;
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, (size_t)n);
    r.out = all.substr(0, (size_t)head[2]);
    r.err = all.size() > (size_t)head[2] ? all.substr((size_t)head[2]) : "";
  }
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return r;
}

/* The run ended normally ("QKOK" last) with the given status. */
inline bool ends_qkok(const AsciiRun &r, int status) {
  return r.status == status && r.err.size() >= 5 && r.err.compare(r.err.size() - 5, 5, "\nQKOK") == 0;
}

/* An answer: status 0. */
inline bool ends_ok(const AsciiRun &r) { return ends_qkok(r, 0); }

/* The result is the error block: status 1. */
inline bool ends_in_error(const AsciiRun &r) {
  return ends_qkok(r, 1) && r.out.find("#properties [ERROR]\n") != std::string::npos;
}

/* The bracketed list after "#list\n". */
inline std::string list_part(const std::string &block) {
  size_t p = block.find("#list\n");
  return p == std::string::npos ? "" : block.substr(p + 6);
}

#endif
