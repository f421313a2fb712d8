/* "-writefile": the result reaches the file as fopen(path, "w") would
 * have written it (links, owner, group, mode and rights kept), whole or
 * not at all where the file can be replaced, and no temporary outlives
 * the run. Runs of the qk_ascii binary. */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "ascii_test_util.h"

namespace {

const char *kSqrt2 = "#vars [x]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x]";

/* A directory for one test, traversable by every user; removed with all
 * it holds. */
struct TempDir {
  std::string path;
  TempDir() {
    char d[] = "/tmp/qk_writefile_XXXXXX";
    path = mkdtemp(d) != nullptr ? d : "";
    if (!path.empty()) chmod(path.c_str(), 0755);
  }
  ~TempDir() {
    if (!path.empty()) (void)!system(("chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str());
  }
};

void put(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fputs(text.c_str(), f);
  fclose(f);
  chmod(path.c_str(), 0644);
}

std::set<std::string> entries(const std::string &dir) {
  std::set<std::string> s;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return s;
  while (dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) s.insert(e->d_name);
  closedir(d);
  return s;
}

/* One line per name: "name -> target" for a link; "name links owner mode
 * start" for a file, owner "me" when it is the test's user (else
 * "uid:gid"), mode in octal and start its first 11 bytes ('|' for a
 * newline); "name none"; then the directory's entries. */
std::string facts(const std::string &dir, const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) {
    const std::string path = dir + "/" + n;
    struct stat st;
    char text[256];
    if (lstat(path.c_str(), &st) != 0) {
      s += n + " none\n";
    } else if (S_ISLNK(st.st_mode)) {
      const ssize_t k = readlink(path.c_str(), text, sizeof text - 1);
      s += n + " -> " + std::string(text, k > 0 ? (size_t)k : 0) + "\n";
    } else {
      const std::string owner = st.st_uid == geteuid() && st.st_gid == getegid()
                                    ? "me"
                                    : std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
      std::string start = slurp(path).substr(0, 11);
      std::replace(start.begin(), start.end(), '\n', '|');
      snprintf(text, sizeof text, "%o", (unsigned)(st.st_mode & 07777));
      s += n + " " + std::to_string(st.st_nlink) + " " + owner + " " + text + " " + start + "\n";
    }
  }
  s += "files:";
  for (const std::string &e : entries(dir)) s += " " + e;
  return s + "\n";
}


/* The status of a run: its exit status, or 128 + the signal that ended it. */
int status_of(int rc) { return WIFEXITED(rc) ? WEXITSTATUS(rc) : WIFSIGNALED(rc) ? 128 + WTERMSIG(rc) : -1; }

/* A kind of target and what a run leaves of it. */
struct Row {
  const char *what;
  std::string setup;  /* shell commands in the row's directory, as the test's user */
  std::string target; /* the path given, from the row's directory */
  bool as_nobody;     /* run as uid and gid 65534 */
  std::string prefix, options;
  int status;
  std::string err;                /* in the error stream, "" for none */
  bool computed;                  /* the input was read */
  std::vector<std::string> names; /* what facts() shows */
  std::string after;              /* facts() after the run */
};

const std::string kBig = "-precisol 200000"; /* a result above the 1,024 bytes of "ulimit -f 2" */
const std::string kLimit = "trap '' XFSZ; ulimit -f 2; ";

/* Runs each row in a directory of its own under tmp. A row whose setup
 * wrote "ino" expects h2 to keep that inode. */
void run_rows(const TempDir &tmp, const std::vector<Row> &rows) {
  const std::string in = tmp.path + "/in.txt", curve = tmp.path + "/curve.txt";
  put(in, kSqrt2);
  put(curve, slurp(QK_SOURCE_DIR "/examples/curve.txt"));
  int i = 0;
  for (const Row &r : rows) {
    const std::string dir = tmp.path + "/" + std::to_string(i++);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(system(("cd '" + dir + "' && " + (r.setup.empty() ? ":" : r.setup)).c_str()), 0) << r.what;
    struct stat before;
    const bool ino = stat((dir + "/ino").c_str(), &before) == 0 && stat((dir + "/h2").c_str(), &before) == 0;
    const std::string err = dir + ".err";
    const bool test = r.options == "-test";
    const std::string cmd = "cd '" + dir + "' && umask 022 && " + r.prefix +
                            (r.as_nobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                            QK_ASCII_BIN + (test ? " " : " -isol ") + r.options + " -verbose 0 -readfile " +
                            (test ? curve : in) + " -writefile '" + r.target + "' >/dev/null 2>" + err;
    const int status = status_of(system(cmd.c_str()));
    const std::string said = slurp(err);
    EXPECT_EQ(status, r.status) << r.what << said;
    if (!r.err.empty()) {
      EXPECT_NE(said.find(r.err), std::string::npos) << r.what << said;
    }
    EXPECT_EQ(said.find("End of file") != std::string::npos, r.computed) << r.what << said;
    EXPECT_EQ(facts(dir, r.names), r.after) << r.what << said;
    struct stat after;
    if (ino) {
      EXPECT_TRUE(stat((dir + "/h2").c_str(), &after) == 0 && after.st_ino == before.st_ino) << r.what;
    }
  }
}

}  // namespace

/* Each kind of target, written by the test's user: the status, what the
 * file and its links look like after, what the error stream says (the
 * path and the step), and whether the computation ran: a file that
 * cannot be written is refused before it. */
TEST(Writefile, TargetsKeepWhatWritingIntoThemKept) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string longname(250, 'n');
  run_rows(tmp, {
      {"a new file", "", "f", false, "", "", 0, "", true, {"f"}, "f 1 me 644 #C ISOLATE_\nfiles: f\n"},
      {"a file of the user's keeps its mode", "echo old > f; chmod 640 f", "f", false, "", "", 0, "", true, {"f"},
       "f 1 me 640 #C ISOLATE_\nfiles: f\n"},
      {"a hard link: both names see the result, in the same inode", "echo old > h1; ln h1 h2; touch ino", "h2",
       false, "", "", 0, "", true, {"h1", "h2"},
       "h1 2 me 644 #C ISOLATE_\nh2 2 me 644 #C ISOLATE_\nfiles: h1 h2 ino\n"},
      {"a dangling link: its target is made", "ln -s made l", "l", false, "", "", 0, "", true, {"l", "made"},
       "l -> made\nmade 1 me 644 #C ISOLATE_\nfiles: l made\n"},
      {"a link to a file: the file gets the result", "echo old > t; chmod 600 t; ln -s t l", "l", false, "", "", 0,
       "", true, {"l", "t"}, "l -> t\nt 1 me 600 #C ISOLATE_\nfiles: l t\n"},
      {"a link to itself", "ln -s self self", "self", false, "", "", 1,
       "\n Can not open file (w) self : Too many levels of symbolic links \n", false, {"self"},
       "self -> self\nfiles: self\n"},
      {"a directory", "mkdir d", "d", false, "", "", 1, "\n Can not open file (w) d : Is a directory \n", false, {},
       "files: d\n"},
      {"a file in a directory that does not exist", "", "no/f", false, "", "", 1,
       "\n Can not open file (w) no/f : No such file or directory \n", false, {}, "files:\n"},
      {"a full device", "", "/dev/full", false, "", "", 1,
       "\n Unable to write the result: No space left on device (writing /dev/full)", true, {}, "files:\n"},
      {"a 250-character name under a size limit keeps its file", "echo old > " + longname, longname, false, kLimit,
       kBig, 1, "\n Unable to write the result: File too large (writing the temporary " + longname.substr(0, 248) + ".",
       true, {longname}, longname + " 1 me 644 old|\nfiles: " + longname + "\n"},
      {"a 250-character name", "echo old > " + longname, longname, false, "", "", 0, "", true, {longname},
       longname + " 1 me 644 #C ISOLATE_\nfiles: " + longname + "\n"},
      {"a hard link under a size limit: cut off in place, and said", "echo old > h1; ln h1 h2", "h2", false, kLimit,
       kBig, 1, "\n Unable to write the result: File too large (writing h2)", true, {"h1"},
       "h1 2 me 644 #C ISOLATE_\nfiles: h1 h2\n"},
      {"a size limit whose signal ends the run: the file kept, no temporary", "echo old > f", "f", false,
       "ulimit -c 0; ulimit -f 2; ", kBig, 128 + SIGXFSZ, "", true, {"f"}, "f 1 me 644 old|\nfiles: f\n"},
      {"-test writes no block: the file is left as it was", "echo old > f", "f", false, "", "-test", 0,
       "\n No result block: nothing written to f", true, {"f"}, "f 1 me 644 old|\nfiles: f\n"},
  });
}

/* A run that ends without its result puts its error block in the file,
 * as a result goes there, and the same block as on standard output: an
 * input not read (a list left open), an input not opened, an option
 * refused. F never keeps an earlier run's text. */
TEST(Writefile, RunsWithoutTheirResultPutTheirErrorBlockThere) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string F = tmp.path + "/F", in = tmp.path + "/in.txt", bad = tmp.path + "/bad.txt";
  put(in, kSqrt2);
  put(bad, "#vars [x]\n#properties [UP]\n#list\n[x^2-2\n[x]\n");
  const struct {
    const char *what;
    std::string options;
    const char *text; /* the error's start */
  } cases[] = {
      {"a reading that fails", "-isoleuni -readfile " + bad,
       "Failed reading initial data read: Reading stopped at line 5, column 1"},
      {"an input not opened", "-isoleuni -readfile " + tmp.path + "/none.txt", "Can not open file "},
      {"an input that is a directory", "-isoleuni -readfile " + tmp.path, "Can not open file "},
      {"an option refused", "-isoleuni -precisol abc -readfile " + in, "Wrong value for option -precisol"},
  };
  for (const auto &c : cases) {
    put(F, "an earlier result");
    const std::string run = std::string(QK_ASCII_BIN) + " -verbose 0 " + c.options;
    const int to_file = system((run + " -writefile " + F + " >/dev/null 2>&1").c_str());
    const std::string err = F + ".err", out = F + ".out";
    const int to_stdout = system((run + " >" + out + " 2>" + err).c_str());
    EXPECT_EQ(status_of(to_file), 1) << c.what;
    EXPECT_EQ(status_of(to_stdout), 1) << c.what;
    const std::string block = slurp(F);
    EXPECT_EQ(block.rfind(std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + c.text, 0), 0u)
        << c.what << ": " << block;
    EXPECT_EQ(block, slurp(out)) << c.what;
    EXPECT_NE(slurp(err).find("\nQKOK"), std::string::npos) << c.what;
    unlink(err.c_str());
    unlink(out.c_str());
  }
}

/* The same for files of other users, and for a user who is not root. */
TEST(Writefile, TargetsOfOtherUsersKeepTheirOwnersAndRights) {
  if (geteuid() != 0 || !qk_have("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  run_rows(tmp, {
      {"a file of another owner keeps its owner", "echo old > f; chown 65534:65534 f", "f", false, "", "", 0, "",
       true, {"f"}, "f 1 65534:65534 644 #C ISOLATE_\nfiles: f\n"},
      {"a file of another group keeps its group", "echo old > f; chgrp 65534 f; chmod 2664 f", "f", false, "", "",
       0, "", true, {"f"}, "f 1 0:65534 2664 #C ISOLATE_\nfiles: f\n"},
      {"the user's read-only file is refused", "echo old > f; chmod 444 f; chown -R 65534:65534 .", "f", true, "",
       "", 1, "\n Can not open file (w) f : Permission denied \n", false, {"f"},
       "f 1 65534:65534 444 old|\nfiles: f\n"},
      {"a file the user may not write, in the user's directory, is refused", "echo old > f; chown 65534:65534 .",
       "f", true, "", "", 1, "\n Can not open file (w) f : Permission denied \n", false, {"f"},
       "f 1 me 644 old|\nfiles: f\n"},
      {"a shared sticky directory: another's file the user may write", "chmod 1777 .; echo old > f; chmod 666 f",
       "f", true, "", "", 0, "", true, {"f"}, "f 1 me 666 #C ISOLATE_\nfiles: f\n"},
      {"a directory the user may not write: the file written in place",
       "echo old > f; chown 65534:65534 f; chmod 555 .", "f", true, "", "", 0, "", true, {"f"},
       "f 1 65534:65534 644 #C ISOLATE_\nfiles: f\n"},
      {"a new file in a directory the user may not write is refused", "", "f", true, "", "", 1,
       "\n Can not open file (w) f : Permission denied \n", false, {}, "files:\n"},
  });
}

namespace {

/* The program writing a large result into dir/f, its error stream on a
 * pipe; fd := the pipe. */
pid_t start_writing(const std::string &dir, const std::string &in, const char *precisol, int *fd) {
  int p[2];
  if (pipe(p) != 0) return -1;
  const std::string out = dir + "/f";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execl(QK_ASCII_BIN, QK_ASCII_BIN, "-isol", "-precisol", precisol, "-verbose", "1", "-readfile", in.c_str(),
          "-writefile", out.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(p[1]);
  *fd = p[0];
  return pid;
}

/* Reads fd until text has come, or the stream ends. */
bool wait_for(int fd, const std::string &text) {
  std::string seen;
  char c[512];
  ssize_t n;
  while ((n = read(fd, c, sizeof c)) > 0) {
    seen.append(c, (size_t)n);
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

/* Reads fd to its end (the program never meets a closed error stream),
 * then the status of the run. */
int finish(pid_t pid, int fd) {
  char c[512];
  while (read(fd, c, sizeof c) > 0) {
  }
  close(fd);
  int rc = 0;
  waitpid(pid, &rc, 0);
  return status_of(rc);
}

}  // namespace

/* While the result is computed and formatted no temporary exists: a
 * signal then leaves the file as it was, and nothing beside it. */
TEST(Writefile, NoTemporaryWhileTheResultIsComputed) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string in = tmp.path + "/in.txt", dir = tmp.path + "/d";
  put(in, kSqrt2);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (int sig : {SIGTERM, SIGHUP}) {
    put(dir + "/f", "old\n");
    int fd = -1;
    const pid_t pid = start_writing(dir, in, "2000000", &fd);
    ASSERT_GT(pid, 0);
    const bool started = wait_for(fd, "#C QK computation starts");
    EXPECT_TRUE(started);
    EXPECT_EQ(entries(dir), std::set<std::string>{"f"}) << "during the computation";
    kill(pid, sig);
    const int status = finish(pid, fd);
    EXPECT_EQ(entries(dir), std::set<std::string>{"f"});
    /* the signal lands in the computation or the formatting, which take
     * seconds */
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(slurp(dir + "/f"), "old\n");
  }
}

/* A signal while the temporary exists removes it: the file then holds
 * the old text or the whole result, nothing else is left in the
 * directory. The temporary is seen made through inotify and the signal
 * sent at once; a run that ended first has delivered its result. */
TEST(Writefile, SignalWhileWritingLeavesNoTemporary) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string in = tmp.path + "/in.txt", dir = tmp.path + "/d";
  put(in, kSqrt2);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string whole;
  {
    put(dir + "/f", "old\n");
    int fd = -1;
    const pid_t pid = start_writing(dir, in, "600000", &fd);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(finish(pid, fd), 0);
    whole = slurp(dir + "/f");
    ASSERT_GT(whole.size(), 1000000u) << "a result of megabytes";
  }
  int caught = 0;
  for (int round = 0; round < 2; round++)
    for (int sig : {SIGINT, SIGTERM}) {
      put(dir + "/f", "old\n");
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
      int fd = -1;
      const pid_t pid = start_writing(dir, in, "600000", &fd);
      ASSERT_GT(pid, 0);
      /* the first name made in the directory is the temporary */
      alignas(struct inotify_event) char ev[4096];
      struct pollfd pw = {watch, POLLIN, 0};
      const bool made = poll(&pw, 1, 60000) == 1 && read(watch, ev, sizeof ev) > 0;
      kill(pid, sig);
      EXPECT_TRUE(made) << "no temporary was made";
      close(watch);
      const int status = finish(pid, fd);
      EXPECT_EQ(entries(dir), std::set<std::string>{"f"}) << "signal " << sig;
      const std::string now = slurp(dir + "/f");
      if (status == 128 + sig) {
        caught++;
        EXPECT_TRUE(now == "old\n" || now == whole) << "signal " << sig << ": " << now.size() << " bytes";
      } else {
        EXPECT_EQ(status, 0) << "signal " << sig;
        EXPECT_TRUE(now == whole) << "signal " << sig << ": " << now.size() << " bytes";
      }
    }
  /* the signal reaches at least one run before it ends */
  EXPECT_GT(caught, 0);
}
