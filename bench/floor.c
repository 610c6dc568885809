/* The floors the programs are timed against, and the bench's helpers, in one
 * small static program. A floor makes only the system calls its program
 * cannot do without: it reads the terminal's terminfo entry as the programs
 * do, reads the clock (with the local time zone), writes
 * as many terminal bytes in as many writes as the program does, and makes
 * the program's file writes and fsyncs.
 *
 *   floor start N1 N2
 *       tmstart's work: N1 bytes to the terminal, TMSTRT.DTA deleted and
 *       created, one block written, the file and the directory synced,
 *       N2 bytes to the terminal.
 *   floor log N1 N2 N3 N4 OP...
 *       a tmlog session with its keys on standard input: N1 bytes, the
 *       start record read, N2 bytes, the keys read, N3 bytes, PRGTIM.DTA
 *       opened (created when missing), locked and its last block read, the
 *       OPs, N4 bytes. An OP is wOFFSET+COUNT (a write), s (an fsync of
 *       the log) or d (an fsync of the directory).
 *   floor restore FILE SAVED LENGTH
 *       puts a log back as it was: cut to LENGTH, the bytes of SAVED
 *       written back at its end, synced; LENGTH 0 removes it.
 *   floor with-keys DIR KEYS PROGRAM ARG...
 *       runs PROGRAM in DIR with KEYS as its standard input.
 *   floor nothing
 *       ends at once (the cost of starting a static program).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

static char screen[65536];
static unsigned char block[4096];

static void fail(const char *what) {
  (void)!write(2, what, strlen(what));
  (void)!write(2, "\n", 1);
  _exit(2);
}

static void terminalBytes(const char *count) {
  size_t n = strtoul(count, NULL, 10);
  if (n > sizeof screen) fail("floor: too many terminal bytes");
  memset(screen, ' ', n);
  if (n > 0 && write(1, screen, n) != (ssize_t)n) fail("floor: terminal write");
}

static void readClock(void) {
  struct timespec now;
  struct tm local;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
}

/* The entry for TERM and the capabilities the programs take from it. */
static void readTerminfo(void) {
  static const char *const names[] = {
      "kbs",   "kdch1", "kich1", "khome", "kend",  "kcub1", "kcuf1", "kcuu1", "kcud1", "kpp",  "knp",
      "kent",  "kLFT5", "kRIT5", "kUP5",  "kDN5",  "kHOM5", "kEND5", "kPRV5", "kNXT5", "kf1",  "kf2",
      "kf3",   "kf4",   "kf5",   "kf6",   "kf7",   "kf8",   "kf9",   "kf10",  "kf11",  "kf12", "smkx",
      "rmkx",  "Cs",    "Cr"};
  int error = 0;
  if (setupterm(NULL, 1, &error) != 0 || error != 1) return;
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) (void)tigetstr(names[i]);
  (void)tigetflag("bce");
  del_curterm(cur_term);
}

static void syncDirectory(void) {
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0 || close(directory) != 0) fail("floor: directory sync");
}

static int floorStart(int argc, char **argv) {
  if (argc != 4) fail("usage: floor start N1 N2");
  readTerminfo();
  readClock();
  terminalBytes(argv[2]);
  if (unlink("TMSTRT.DTA") != 0 && errno != ENOENT) fail("floor: unlink");
  int file = open("TMSTRT.DTA", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file < 0) fail("floor: create");
  memset(block, 0, 128);
  if (pwrite(file, block, 128, 0) != 128 || fsync(file) != 0) fail("floor: write");
  syncDirectory();
  if (close(file) != 0) fail("floor: close");
  terminalBytes(argv[3]);
  return 0;
}

static int floorLog(int argc, char **argv) {
  if (argc < 6) fail("usage: floor log N1 N2 N3 N4 OP...");
  readTerminfo();
  readClock();
  terminalBytes(argv[2]);
  int start = open("TMSTRT.DTA", O_RDONLY | O_CLOEXEC);
  if (start < 0 || pread(start, block, 128, 0) != 128) fail("floor: start record");
  terminalBytes(argv[3]);
  char keys[4096];
  if (read(0, keys, sizeof keys) <= 0) fail("floor: no keys");
  terminalBytes(argv[4]);
  int log = open("PRGTIM.DTA", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (log < 0 || flock(log, LOCK_EX) != 0) fail("floor: open log");
  struct stat info;
  if (fstat(log, &info) != 0) fail("floor: fstat");
  if (info.st_size > 0 && pread(log, block, 128, (info.st_size - 1) / 128 * 128) <= 0) fail("floor: last block");
  for (int i = 6; i < argc; ++i) {
    const char *op = argv[i];
    if (op[0] == 'w') {
      char *end = NULL;
      off_t offset = strtoll(op + 1, &end, 10);
      size_t count = end && *end == '+' ? strtoul(end + 1, NULL, 10) : 128;
      if (count > sizeof block || pwrite(log, block, count, offset) != (ssize_t)count) fail("floor: log write");
    } else if (op[0] == 's') {
      if (fsync(log) != 0) fail("floor: log fsync");
    } else if (op[0] == 'd') {
      syncDirectory();
    } else {
      fail("floor: unknown operation");
    }
  }
  if (close(log) != 0 || close(start) != 0) fail("floor: close");
  terminalBytes(argv[5]);
  return 0;
}

static int restore(int argc, char **argv) {
  if (argc != 5) fail("usage: floor restore FILE SAVED LENGTH");
  off_t length = strtoll(argv[4], NULL, 10);
  if (length == 0) {
    unlink(argv[2]);
    syncDirectory();
    return 0;
  }
  int saved = open(argv[3], O_RDONLY | O_CLOEXEC);
  ssize_t count = saved < 0 ? -1 : read(saved, block, sizeof block);
  if (count <= 0 || count > length) fail("floor: saved blocks");
  close(saved);
  int file = open(argv[2], O_RDWR | O_CLOEXEC);
  if (file < 0 || ftruncate(file, length) != 0 || pwrite(file, block, (size_t)count, length - count) != count ||
      fsync(file) != 0 || close(file) != 0) {
    fail("floor: restore");
  }
  return 0;
}

static int withKeys(int argc, char **argv) {
  if (argc < 5) fail("usage: floor with-keys DIR KEYS PROGRAM ARG...");
  if (chdir(argv[2]) != 0) fail("floor: chdir");
  int keys = open(argv[3], O_RDONLY);
  if (keys < 0 || dup2(keys, 0) != 0) fail("floor: keys");
  close(keys);
  execv(argv[4], argv + 4);
  fail("floor: exec");
  return 2;
}

int main(int argc, char **argv) {
  if (argc < 2) fail("usage: floor start|log|restore|with-keys|nothing ...");
  if (strcmp(argv[1], "start") == 0) return floorStart(argc, argv);
  if (strcmp(argv[1], "log") == 0) return floorLog(argc, argv);
  if (strcmp(argv[1], "restore") == 0) return restore(argc, argv);
  if (strcmp(argv[1], "with-keys") == 0) return withKeys(argc, argv);
  if (strcmp(argv[1], "nothing") == 0) return 0;
  fail("floor: unknown command");
  return 2;
}
