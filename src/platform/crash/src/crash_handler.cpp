// Fatal-signal handling: catches the crash on an alternate stack, reports it through the
// installed callback, then hands the signal back to whatever handled it before.
#include "platform-crash/crash_handler.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform_crash {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

std::atomic<CrashCallback> g_callback{nullptr};
struct sigaction g_previous[NSIG];
alignas(16) char g_alt_stack[kAltStackSize];

uintptr_t instruction_address(const siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  return reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
}

// A fault raised by the hardware comes back when the handler returns and the instruction runs
// again; a signal sent by kill, raise or abort does not and has to be sent again.
bool is_hardware_fault(int sig, const siginfo_t* info) {
  return info && info->si_code > 0 && sig != SIGABRT;
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  CrashCallback callback = g_callback.load(std::memory_order_acquire);
  if (callback) {
    char path[1024];
    CrashInfo crash;
    crash.code = static_cast<uint32_t>(sig);
    crash.address = instruction_address(info, context);
    uintptr_t base = 0;
    if (find_module(crash.address, path, sizeof path, &base)) {
      crash.module_path = path;
      crash.module_base = base;
    }
    callback(crash);
  }
  // Whatever handled the signal before (the default action, a sanitizer) now handles it.
  sigaction(sig, &g_previous[sig], nullptr);
  if (!is_hardware_fault(sig, info)) raise(sig);  // delivered once this handler returns
  errno = saved_errno;
}

void install_alternate_stack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = g_alt_stack;
  ours.ss_size = sizeof g_alt_stack;
  ours.ss_flags = 0;
  sigaltstack(&ours, nullptr);
}

}  // namespace

void install_crash_handler(CrashCallback callback) {
  g_callback.store(callback, std::memory_order_release);
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  install_alternate_stack();
  for (int sig : kSignals) {
    struct sigaction action{};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, &g_previous[sig]);
  }
}

}  // namespace platform_crash
