/* The file of "-writefile". It is checked when the options are read, as
 * fopen(path, "w") would open it, and not touched until the result is
 * whole: the writer fills a memory stream, and io_write_finish delivers
 * the text. Where replacing the file keeps all that writing into it keeps
 * (a new file, or a regular file of the user's with one link and no
 * extended attributes), a temporary beside it takes the text, is synced
 * and renamed over it; elsewhere (a link count above one, another owner,
 * a device, a directory without room for the temporary) the file itself
 * is emptied and written, as fopen would have done, and only a failure
 * while copying can cut it short, which is reported. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "qk_ascii.h"

/* ------------------------------------------------- text in memory */

/* A write that cannot grow the text fails the stream (ferror), as a
 * full disk fails a file's: open_memstream drops such a failure. */
static ssize_t io_memory_write(void *cookie, const char *p, size_t n) {
  io_memory *m = (io_memory *)cookie;
  if (n > m->cap - m->len) {
    size_t cap = m->cap > 0 ? m->cap : 4096;
    while (cap - m->len < n) {
      if (cap > SIZE_MAX / 2) {
        errno = ENOMEM;
        return -1;
      }
      cap *= 2;
    }
    char *t = (char *)realloc(m->text, cap);
    if (t == NULL) {
      errno = ENOMEM;
      return -1;
    }
    m->text = t;
    m->cap = cap;
  }
  memcpy(m->text + m->len, p, n);
  m->len += n;
  return (ssize_t)n;
}

FILE *io_memory_open(io_memory *m) {
  m->text = NULL;
  m->len = m->cap = 0;
  cookie_io_functions_t io = {NULL, io_memory_write, NULL, NULL};
  return fopencookie(m, "w", io);
}

void io_memory_free(io_memory *m) {
  free(m->text);
  m->text = NULL;
  m->len = m->cap = 0;
}

/* ---------------------------------------------------- the target */

/* The path as given, the file opened at the check when it existed (-1
 * for a file still to be made), and the text of the result. */
static char *tw_path;
static int tw_fd = -1;
static FILE *tw_stream;
static io_memory tw_text;

/* Symbolic links are followed at most this many times, as open does. */
#define TW_MAX_LINKS 40

/* The path that links at the last component of path lead to: the file
 * itself, or the name where a new file would be made. 0 or an errno. */
static int tw_resolve(const char *path, std::string *final_path) {
  std::string cur = path;
  for (int i = 0; i <= TW_MAX_LINKS; i++) {
    struct stat st;
    if (lstat(cur.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      *final_path = cur;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      *final_path = cur;
      return 0;
    }
    std::string to((size_t)st.st_size + 1, '\0');
    ssize_t n = readlink(cur.c_str(), &to[0], to.size());
    if (n < 0) return errno;
    if ((size_t)n >= to.size()) return EAGAIN; /* the link changed meanwhile */
    to.resize((size_t)n);
    if (to[0] == '/') {
      cur = to;
    } else {
      const size_t slash = cur.rfind('/');
      cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + to;
    }
  }
  return ELOOP;
}

/* The directory and the last component of a path. */
static void tw_split(const std::string &path, std::string *dir, std::string *base) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
}

static long tw_name_max(const std::string &dir) {
  const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? max : NAME_MAX;
}

/* Whether a new file may be made at final_path: what creating it would
 * refuse, without making it. 0 or an errno. */
static int tw_may_create(const std::string &final_path) {
  if (final_path.empty()) return ENOENT;
  if (final_path.back() == '/') return EISDIR;
  std::string dir, base;
  tw_split(final_path, &dir, &base);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
  if ((long)base.size() > tw_name_max(dir)) return ENAMETOOLONG;
  return 0;
}

int io_target_open(const char *path) {
  io_target_close();
  struct stat st;
  if (stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    /* O_CREAT as fopen: the kernel's rules for files in shared sticky
     * directories apply to it */
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    tw_fd = fd;
  } else {
    if (errno != ENOENT) return errno;
    /* none yet, or a link to none */
    std::string final_path;
    int e = tw_resolve(path, &final_path);
    if (e == 0) e = tw_may_create(final_path);
    if (e != 0) return e;
  }
  FILE *text = io_memory_open(&tw_text);
  if (text == NULL) {
    const int e = errno;
    io_target_close();
    return e;
  }
  tw_stream = text;
  file_write = text;
  tw_path = strdup(path);
  if (tw_path == NULL) {
    io_target_close();
    return ENOMEM;
  }
  return 0;
}

const char *io_target_name(void) { return tw_path; }

int io_target_restart(FILE *o) {
  if (tw_stream == NULL || o != tw_stream) return 0;
  /* what stdio holds goes to the text, which then starts again */
  fflush(tw_stream);
  clearerr(tw_stream);
  tw_text.len = 0;
  return 1;
}

void io_target_close(void) {
  if (tw_stream != NULL && file_write == tw_stream) {
    fclose(tw_stream);
    file_write = NULL;
  }
  tw_stream = NULL;
  if (tw_fd >= 0) close(tw_fd);
  tw_fd = -1;
  io_memory_free(&tw_text);
  free(tw_path);
  tw_path = NULL;
}

/* ------------------------------------------------ the temporary's life */

/* The signals that end the program unless caught: while a temporary
 * exists they remove it first. */
static const int tw_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                 SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#define TW_NSIGNALS (sizeof tw_signals / sizeof tw_signals[0])
static struct sigaction tw_saved[TW_NSIGNALS];
static int tw_caught[TW_NSIGNALS];
static char *volatile tw_temp;
static volatile sig_atomic_t tw_temp_live;

static void tw_on_signal(int sig) {
  const int saved = errno;
  if (tw_temp_live) unlink(tw_temp);
  tw_temp_live = 0;
  errno = saved;
  /* SA_RESETHAND gave the signal back its default, SA_NODEFER lets it in */
  raise(sig);
}

/* Signals are held while the temporary is made, renamed or removed and
 * tw_temp_live set, so that the handler sees the two agree. */
static void tw_hold(sigset_t *old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : tw_signals) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, old);
}

static void tw_release(const sigset_t *old) { sigprocmask(SIG_SETMASK, old, NULL); }

/* Installs the handler where a signal would end the program; one that is
 * ignored or handled stays so. */
static void tw_catch_signals(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = tw_on_signal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < TW_NSIGNALS; i++) {
    tw_caught[i] = 0;
    if (sigaction(tw_signals[i], NULL, &tw_saved[i]) != 0) continue;
    if (!(tw_saved[i].sa_flags & SA_SIGINFO) && tw_saved[i].sa_handler == SIG_DFL)
      tw_caught[i] = sigaction(tw_signals[i], &sa, NULL) == 0;
  }
}

static void tw_restore_signals(void) {
  for (size_t i = 0; i < TW_NSIGNALS; i++)
    if (tw_caught[i]) sigaction(tw_signals[i], &tw_saved[i], NULL);
}

static void tw_drop_temp(void) {
  sigset_t old;
  tw_hold(&old);
  if (tw_temp_live) unlink(tw_temp);
  tw_temp_live = 0;
  tw_release(&old);
}

/* -------------------------------------------------------------- copies */

/* Says that the result did not reach the file: why, and at which step. */
static void tw_failed(int e, const std::string &step) {
  fprintf(stderr, "\n Unable to write the result: %s (%s)", strerror(e), step.c_str());
}

static int tw_write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += k;
    n -= (size_t)k;
  }
  return 0;
}

/* Six characters of a name no other run picks at the same time. */
static void tw_suffix(char *s) {
  static u64 state;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  state += (u64)t.tv_nsec ^ ((u64)t.tv_sec << 20) ^ ((u64)getpid() << 40) ^ 0x9e3779b97f4a7c15ull;
  u64 z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 6; i++, z /= 62) s[i] = chars[z % 62];
  s[6] = '\0';
}

enum { TW_DONE, TW_FAILED, TW_IN_PLACE };

/* The temporary fd takes the old file's group and mode (a new file keeps
 * what its creation gave it), then the text, synced; it is closed.
 * TW_IN_PLACE when it cannot look as the old file did. */
static int tw_fill(int fd, const struct stat *old, const std::string &temp, const std::string &final_path) {
  struct stat now;
  if (old != NULL) {
    /* the group first: a change of group may clear the set-id bits */
    if (fstat(fd, &now) == 0 && now.st_gid != old->st_gid) (void)fchown(fd, (uid_t)-1, old->st_gid);
    (void)fchmod(fd, old->st_mode & 07777);
    if (fstat(fd, &now) != 0 || now.st_gid != old->st_gid || (now.st_mode & 07777) != (old->st_mode & 07777)) {
      close(fd);
      return TW_IN_PLACE;
    }
  }
  const char *step = "writing";
  int e = tw_write_all(fd, tw_text.text, tw_text.len);
  if (e == 0 && fsync(fd) != 0) {
    e = errno;
    step = "syncing";
  }
  if (close(fd) != 0 && e == 0) {
    e = errno;
    step = "closing";
  }
  if (e == 0) return TW_DONE;
  tw_failed(e, std::string(step) + " the temporary " + temp + " for " + final_path);
  return TW_FAILED;
}

/* Writes the text beside final_path and renames it over final_path. old:
 * the file replaced, whose mode and group the new one takes, or NULL for
 * a new file (then made as fopen makes one). TW_IN_PLACE when old cannot
 * be replaced so: nothing was touched. */
static int tw_replace(const std::string &final_path, const struct stat *old) {
  std::string dir, base;
  tw_split(final_path, &dir, &base);
  /* "name.XXXXXX", the name cut where it would pass the name limit */
  const size_t keep = (size_t)std::max(1L, tw_name_max(dir) - 7);
  const size_t slash = final_path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1)) +
                     base.substr(0, std::min(base.size(), keep)) + ".XXXXXX";
  char *name = strdup(temp.c_str());
  if (name == NULL) {
    tw_failed(ENOMEM, "making a temporary beside " + final_path);
    return TW_FAILED;
  }
  tw_temp = name;
  int fd = -1, e = EEXIST;
  for (int tries = 0; fd < 0 && e == EEXIST && tries < 100; tries++) {
    tw_suffix(name + strlen(name) - 6);
    sigset_t held;
    tw_hold(&held);
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, old != NULL ? 0600 : 0666);
    e = errno;
    if (fd >= 0) tw_temp_live = 1;
    tw_release(&held);
  }
  temp = name;
  int result = TW_IN_PLACE;
  if (fd < 0) {
    if (old == NULL) {
      tw_failed(e, "making a temporary beside " + final_path);
      result = TW_FAILED;
    }
  } else if ((result = tw_fill(fd, old, temp, final_path)) == TW_DONE) {
    sigset_t held;
    tw_hold(&held);
    const int r = rename(name, final_path.c_str());
    e = errno;
    if (r == 0) tw_temp_live = 0;
    tw_release(&held);
    if (r == 0) {
      /* the new name on the disk too; a directory that cannot be synced
       * leaves it to the system */
      const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d >= 0) {
        (void)fsync(d);
        close(d);
      }
    } else if (old != NULL) {
      result = TW_IN_PLACE;
    } else {
      tw_failed(e, "renaming " + temp + " over " + final_path);
      result = TW_FAILED;
    }
  }
  tw_drop_temp();
  tw_temp = NULL;
  free(name);
  return result;
}

/* The text written into the file opened at the check, emptied first, as
 * fopen(path, "w") writes. */
static int tw_in_place(int fd, const char *path) {
  struct stat st;
  const int regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const char *step = "emptying";
  int e = 0;
  if (regular && (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)) e = errno;
  if (e == 0) {
    step = "writing";
    e = tw_write_all(fd, tw_text.text, tw_text.len);
  }
  if (e == 0 && regular && fsync(fd) != 0) {
    e = errno;
    step = "syncing";
  }
  if (e == 0) return 1;
  tw_failed(e, std::string(step) + " " + path);
  return 0;
}

/* Whether the text may replace the file open as fd: a regular file of
 * the user's with one link and no extended attributes (an access list, a
 * label), still at final_path. */
static int tw_replaceable(int fd, const struct stat *st, const std::string &final_path) {
  struct stat at;
  if (!S_ISREG(st->st_mode) || st->st_nlink != 1 || st->st_uid != geteuid()) return 0;
  if (flistxattr(fd, NULL, 0) > 0) return 0;
  return lstat(final_path.c_str(), &at) == 0 && at.st_dev == st->st_dev && at.st_ino == st->st_ino;
}

static int tw_deliver(void) {
  std::string final_path;
  const int e = tw_resolve(tw_path, &final_path);
  struct stat st;
  if (tw_fd < 0) {
    if (e == 0 && lstat(final_path.c_str(), &st) != 0) return tw_replace(final_path, NULL) == TW_DONE;
    /* made meanwhile: written as the file it now is */
    tw_fd = e == 0 ? open(tw_path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666) : -1;
    if (tw_fd < 0) {
      tw_failed(e != 0 ? e : errno, std::string("opening ") + tw_path);
      return 0;
    }
  }
  if (fstat(tw_fd, &st) != 0) {
    tw_failed(errno, std::string("opening ") + tw_path);
    return 0;
  }
  if (e == 0 && tw_replaceable(tw_fd, &st, final_path)) {
    const int r = tw_replace(final_path, &st);
    if (r != TW_IN_PLACE) return r == TW_DONE;
  }
  const int ok = tw_in_place(tw_fd, tw_path);
  const int c = close(tw_fd);
  tw_fd = -1;
  if (ok && c != 0) {
    tw_failed(errno, std::string("closing ") + tw_path);
    return 0;
  }
  return ok;
}

int io_write_finish(int delivered) {
  if (tw_path == NULL) return 1;
  if (file_write != NULL && file_write != stdout) {
    /* a run that wrote no block (parsing stopped) */
    if (fclose(file_write) != 0) delivered = 0;
    file_write = NULL;
  }
  int done = 1;
  if (delivered && tw_text.len == 0) {
    fprintf(stderr, "\n No result block: nothing written to %s", tw_path);
  } else if (delivered) {
    tw_catch_signals();
    done = tw_deliver();
    tw_restore_signals();
  }
  io_target_close();
  return done;
}
