/* The file system's bad answers, on demand: a disk that is full, a read that
 * fails with EIO, a write cut short, an fsync that reports an error. It
 * stands in front of the C library's calls, either linked into a test
 * program (file_faults_set) or preloaded into the real game
 * (LD_PRELOAD=libfile_faults.so FILE_FAULTS="...").
 *
 * Rules, separated by ';': OP NAME RESULT [PASS [TIMES]]
 *   OP      open, create (an open that makes the file, mkstemp), read, write,
 *           fsync, ftruncate, close, rename (by the new name), lock (flock),
 *           access (faccessat)
 *   NAME    the file's last name, or a prefix of it ending in '*'
 *   RESULT  an errno name (EIO, ENOSPC, EDQUOT, EACCES, EROFS, EINTR), or a
 *           delay such as 300ms, after which the call is made as asked
 *   PASS    write: bytes that go through before the error (the call that
 *           crosses it is cut short there)
 *   TIMES   how many times the rule fails a call; 0 or none: every time
 * A close that fails still closes the file, as the kernel's does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum { MAX_RULES = 16, MAX_FDS = 4096, NAME_SIZE = 64 };
enum Op {
    OP_OPEN,
    OP_CREATE,
    OP_READ,
    OP_WRITE,
    OP_FSYNC,
    OP_FTRUNCATE,
    OP_CLOSE,
    OP_RENAME,
    OP_LOCK,
    OP_ACCESS
};

struct Rule {
    int op;
    char name[NAME_SIZE];
    int error;    /* 0: a delay only */
    long delay_ms;
    long pass;    /* bytes a write lets through */
    long times;   /* failures left; -1 for ever */
    long passed;
};

static struct Rule rules[MAX_RULES];
static int rule_count;
static char fd_names[MAX_FDS][NAME_SIZE];

static const struct {
    const char* name;
    int op;
} op_names[] = {{"open", OP_OPEN},   {"create", OP_CREATE}, {"read", OP_READ},
                {"write", OP_WRITE}, {"fsync", OP_FSYNC},   {"ftruncate", OP_FTRUNCATE},
                {"close", OP_CLOSE}, {"rename", OP_RENAME}, {"lock", OP_LOCK},
                {"access", OP_ACCESS}};

static const struct {
    const char* name;
    int error;
} error_names[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},
                   {"EACCES", EACCES}, {"EROFS", EROFS},   {"EPIPE", EPIPE},
                   {"EINTR", EINTR}};

static void parse_rule(char* text) {
    char op[16], name[NAME_SIZE], result[16];
    long pass = 0, times = 0;
    if (rule_count == MAX_RULES ||
        sscanf(text, "%15s %63s %15s %ld %ld", op, name, result, &pass, &times) < 3)
        return;
    struct Rule* r = &rules[rule_count];
    memset(r, 0, sizeof *r);
    r->op = -1;
    for (size_t i = 0; i < sizeof op_names / sizeof op_names[0]; ++i)
        if (strcmp(op, op_names[i].name) == 0) r->op = op_names[i].op;
    for (size_t i = 0; i < sizeof error_names / sizeof error_names[0]; ++i)
        if (strcmp(result, error_names[i].name) == 0) r->error = error_names[i].error;
    if (!r->error) r->delay_ms = atol(result);
    if (r->op < 0 || (!r->error && r->delay_ms <= 0)) {
        fprintf(stderr, "file_faults: cannot read the rule \"%s\"\n", text);
        return;
    }
    snprintf(r->name, sizeof r->name, "%s", name);
    r->pass = pass;
    r->times = times > 0 ? times : -1;
    ++rule_count;
}

/* Replaces every rule; NULL or "" clears them. */
void file_faults_set(const char* text) {
    rule_count = 0;
    if (!text) return;
    char copy[1024];
    snprintf(copy, sizeof copy, "%s", text);
    char* save = NULL;
    for (char* rule = strtok_r(copy, ";", &save); rule; rule = strtok_r(NULL, ";", &save))
        parse_rule(rule);
}

__attribute__((constructor)) static void from_environment(void) {
    file_faults_set(getenv("FILE_FAULTS"));
}

static const char* last_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static int name_matches(const char* pattern, const char* name) {
    const size_t n = strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*') return strncmp(pattern, name, n - 1) == 0;
    return strcmp(pattern, name) == 0;
}

static void sleep_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* The rule for this call, its delay already waited; NULL when the call is
 * to fail in no way. */
static struct Rule* rule_for(int op, const char* name) {
    if (!name || !*name) return NULL;
    for (int i = 0; i < rule_count; ++i) {
        struct Rule* r = &rules[i];
        if (r->op != op || r->times == 0 || !name_matches(r->name, name)) continue;
        if (!r->error) {
            if (r->times > 0) --r->times;
            sleep_ms(r->delay_ms);
            continue;
        }
        return r;
    }
    return NULL;
}

static int fails(struct Rule* r) {
    if (r->times > 0) --r->times;
    errno = r->error;
    return -1;
}

static const char* fd_name(int fd) { return fd >= 0 && fd < MAX_FDS ? fd_names[fd] : NULL; }

static int opened(int fd, const char* path) {
    if (fd >= 0 && fd < MAX_FDS) snprintf(fd_names[fd], NAME_SIZE, "%s", last_name(path));
    return fd;
}

/* The C library's own call of that name, found once. */
#define REAL(name)                                                                                 \
    static __typeof__(&name) real_##name;                                                          \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static int faulty_open(const char* path, int flags) {
    struct Rule* r = rule_for(OP_OPEN, last_name(path));
    if (!r && (flags & O_CREAT)) r = rule_for(OP_CREATE, last_name(path));
    return r ? fails(r) : 0;
}

int open(const char* path, int flags, ...) {
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (faulty_open(path, flags)) return -1;
    return opened(real_open(path, flags, mode), path);
}

int open64(const char* path, int flags, ...) {
    REAL(open64);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (faulty_open(path, flags)) return -1;
    return opened(real_open64(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...) {
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (faulty_open(path, flags)) return -1;
    return opened(real_openat(dir, path, flags, mode), path);
}

int mkostemp(char* template_name, int flags) {
    REAL(mkostemp);
    struct Rule* r = rule_for(OP_CREATE, last_name(template_name));
    if (r) return fails(r);
    return opened(real_mkostemp(template_name, flags), template_name);
}

int mkstemp(char* template_name) { return mkostemp(template_name, 0); }

ssize_t read(int fd, void* to, size_t size) {
    REAL(read);
    struct Rule* r = rule_for(OP_READ, fd_name(fd));
    return r ? fails(r) : real_read(fd, to, size);
}

ssize_t pread(int fd, void* to, size_t size, off_t at) {
    REAL(pread);
    struct Rule* r = rule_for(OP_READ, fd_name(fd));
    return r ? fails(r) : real_pread(fd, to, size, at);
}

/* Lets through what the rule's PASS still allows: a call that crosses it is
 * cut short there, and the next one fails. */
static size_t write_allowance(struct Rule* r, size_t size) {
    if (!r) return size;
    const long left = r->pass - r->passed;
    if (left <= 0) return 0;
    return (size_t)left < size ? (size_t)left : size;
}

ssize_t write(int fd, const void* from, size_t size) {
    REAL(write);
    struct Rule* r = rule_for(OP_WRITE, fd_name(fd));
    const size_t allowed = write_allowance(r, size);
    if (r && allowed == 0) return fails(r);
    const ssize_t n = real_write(fd, from, allowed);
    if (r && n > 0) r->passed += n;
    return n;
}

ssize_t pwrite(int fd, const void* from, size_t size, off_t at) {
    REAL(pwrite);
    struct Rule* r = rule_for(OP_WRITE, fd_name(fd));
    const size_t allowed = write_allowance(r, size);
    if (r && allowed == 0) return fails(r);
    const ssize_t n = real_pwrite(fd, from, allowed, at);
    if (r && n > 0) r->passed += n;
    return n;
}

int fsync(int fd) {
    REAL(fsync);
    struct Rule* r = rule_for(OP_FSYNC, fd_name(fd));
    if (r) {
        real_fsync(fd);
        return fails(r);
    }
    return real_fsync(fd);
}

int ftruncate(int fd, off_t size) {
    REAL(ftruncate);
    struct Rule* r = rule_for(OP_FTRUNCATE, fd_name(fd));
    return r ? fails(r) : real_ftruncate(fd, size);
}

int close(int fd) {
    REAL(close);
    struct Rule* r = rule_for(OP_CLOSE, fd_name(fd));
    if (fd >= 0 && fd < MAX_FDS) fd_names[fd][0] = '\0';
    const int result = real_close(fd);
    return r ? fails(r) : result;
}

int rename(const char* from, const char* to) {
    REAL(rename);
    struct Rule* r = rule_for(OP_RENAME, last_name(to));
    return r ? fails(r) : real_rename(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    REAL(renameat);
    struct Rule* r = rule_for(OP_RENAME, last_name(to));
    return r ? fails(r) : real_renameat(from_dir, from, to_dir, to);
}

int flock(int fd, int how) {
    REAL(flock);
    struct Rule* r = rule_for(OP_LOCK, fd_name(fd));
    return r ? fails(r) : real_flock(fd, how);
}

int faccessat(int dir, const char* path, int how, int flags) {
    REAL(faccessat);
    struct Rule* r = rule_for(OP_ACCESS, last_name(path));
    return r ? fails(r) : real_faccessat(dir, path, how, flags);
}
