#include "platform/own_segments.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__aarch64__)

namespace {

#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#else
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#endif
constexpr unsigned OTHERS_MAY = 077; // group and other permission bits

// The trapped call's arguments and its answer, in the registers the
// kernel's calling convention puts them.
#if defined(__x86_64__)
greg_t& argument(ucontext_t* c, int n) {
    static constexpr int REGS[] = {REG_RDI, REG_RSI, REG_RDX};
    return c->uc_mcontext.gregs[REGS[n]];
}
greg_t& answer(ucontext_t* c) { return c->uc_mcontext.gregs[REG_RAX]; }
#else
unsigned long long& argument(ucontext_t* c, int n) { return c->uc_mcontext.regs[n]; }
unsigned long long& answer(ucontext_t* c) { return c->uc_mcontext.regs[0]; }
#endif

// shmget trapped for its mode: made again with the owner's bits alone.
void on_trapped_call(int, siginfo_t* info, void* context) {
    if (info->si_code != 1 /* SYS_SECCOMP */ || info->si_syscall != __NR_shmget) return;
    auto* c = static_cast<ucontext_t*>(context);
    const int saved = errno;
    const long made = syscall(__NR_shmget, argument(c, 0), argument(c, 1),
                              argument(c, 2) & ~static_cast<unsigned long>(OTHERS_MAY));
    answer(c) = made < 0 ? -errno : made;
    errno = saved;
}

bool add_filter(unsigned when_open, unsigned otherwise) {
    sock_filter filter[] = {
        // Another processor's calls (a 32-bit program) pass untouched.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_shmget, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The flags' low word, where the mode bits lie.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, OTHERS_MAY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, when_open),
        BPF_STMT(BPF_RET | BPF_K, otherwise),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // What a filter of an unprivileged process needs; the game starts no
    // other program that could want new privileges.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

bool keep_segments_private() {
    struct sigaction action {};
    action.sa_sigaction = on_trapped_call;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) return false;
    return add_filter(SECCOMP_RET_TRAP, SECCOMP_RET_ALLOW);
}

bool refuse_segments() {
    constexpr unsigned REFUSE = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    return add_filter(REFUSE, REFUSE);
}

#else

bool keep_segments_private() { return false; }
bool refuse_segments() { return false; }

#endif
