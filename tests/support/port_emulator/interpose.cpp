// The emulated port, preloaded into the program (LD_PRELOAD): the C
// library calls through which the program reaches a serial device and the
// time, answered here where they concern the emulated adapter and passed on
// otherwise. The program's own code runs unchanged: it opens a terminal
// device, configures it through libserialport and drives its modem lines
// with ioctls, on its real clock.
//
// What is answered here:
// - the device node: stat, lstat and open fail (ENOENT) while the adapter
//   is pulled out; its /sys/class/tty entry, which libserialport reads to
//   accept a port, exists (a pseudo-terminal has none);
// - the handles: the modem-line ioctls (TIOCMGET, TIOCMSET, TIOCMBIS,
//   TIOCMBIC, TIOCSBRK, TIOCCBRK, TIOCGICOUNT) go to the adapter; every call
//   on a handle of a pulled-out adapter fails (EIO or ENODEV); closing the
//   last handle with HUPCL set drops DTR and RTS;
// - on the virtual clock: clock_gettime, gettimeofday and time read the
//   virtual time line, and poll, ppoll, nanosleep and clock_nanosleep jump
//   along it instead of waiting (a poll whose descriptors are ready returns
//   at once, and one without a time limit waits for real).
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "emulated_adapter.h"
#include "emulator_config.h"
#include "time_line.h"

namespace {

using zel::emu::EmulatedAdapter;
using zel::emu::EmulatorConfig;
using zel::emu::time_line;

template <class F>
F next_function(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
#define NEXT(name) (*[] { static auto f = next_function<decltype(&::name)>(#name); return f; }())

EmulatorConfig* config = nullptr;
EmulatedAdapter* adapter_ptr = nullptr;
bool making = false;

// Made on first use, once the library's own objects are all built.
EmulatedAdapter* adapter() {
  if (!adapter_ptr && config && !making) {
    making = true;
    adapter_ptr = new EmulatedAdapter(*config);
    making = false;
  }
  return adapter_ptr;
}

bool is_device(const char* path) { return config && path && config->device == path; }

// "/dev/pts/3" is "/sys/class/tty/pts/3" to a serial library.
bool is_sysfs_entry(const char* path) {
  if (!config || !path || config->device.rfind("/dev/", 0) != 0) return false;
  return std::strcmp(path, ("/sys/class/tty/" + config->device.substr(5)).c_str()) == 0 && adapter();
}

EmulatedAdapter* owner(int fd) {
  return adapter_ptr && adapter_ptr->owns(fd) ? adapter_ptr : nullptr;
}

bool virtual_time() { return config && time_line().is_virtual(); }

__attribute__((constructor(101))) void start_emulator() {
  const char* text = std::getenv("ZEL_PORT_EMULATOR");
  if (!text) return;
  std::string error;
  auto c = zel::emu::parse_emulator_config(text, &error);
  if (!c) {
    std::fprintf(stderr, "port emulator: ZEL_PORT_EMULATOR: %s\n", error.c_str());
    std::exit(90);
  }
  config = new EmulatorConfig(*c);
  time_line().start(config->virtual_clock);
}

__attribute__((destructor)) void end_emulator() {
  if (adapter_ptr && !config->report.empty()) adapter_ptr->write_report(config->report);
}

// The node is gone while the adapter is pulled out.
bool node_gone(const char* path) {
  if (!is_device(path) || !adapter()) return false;
  return !adapter()->node_present();
}

void fill_sysfs_stat(struct stat* st, bool link) {
  std::memset(st, 0, sizeof *st);
  st->st_mode = link ? (S_IFLNK | 0777) : (S_IFDIR | 0755);
  st->st_nlink = 1;
}

int opened(const char* path, int fd) {
  if (fd >= 0 && is_device(path) && adapter() && adapter()->opened(fd)) {
    // A new terminal hangs up on its last close, as serial ports start.
    termios t{};
    if (NEXT(tcgetattr)(fd, &t) == 0) {
      t.c_cflag |= HUPCL;
      NEXT(tcsetattr)(fd, TCSANOW, &t);
    }
  }
  return fd;
}


std::int64_t ms_to_ns(int ms) { return static_cast<std::int64_t>(ms) * 1'000'000; }

std::int64_t ts_to_ns(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

// --- the device node ---------------------------------------------------------

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(open)(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(open64)(path, flags, mode));
}

int __open_2(const char* path, int flags) {
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(open)(path, flags));
}

int __open64_2(const char* path, int flags) {
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(open64)(path, flags));
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(openat)(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (node_gone(path)) return errno = ENOENT, -1;
  return opened(path, NEXT(openat64)(dir, path, flags, mode));
}

int close(int fd) {
  if (EmulatedAdapter* a = owner(fd)) {
    termios t{};
    const bool hang_up = NEXT(tcgetattr)(fd, &t) == 0 && (t.c_cflag & HUPCL);
    a->closing(fd, hang_up);
  }
  return NEXT(close)(fd);
}

int stat(const char* path, struct stat* st) noexcept {
  if (node_gone(path)) return errno = ENOENT, -1;
  if (is_sysfs_entry(path)) return fill_sysfs_stat(st, false), 0;
  return NEXT(stat)(path, st);
}

int lstat(const char* path, struct stat* st) noexcept {
  if (node_gone(path)) return errno = ENOENT, -1;
  if (is_sysfs_entry(path)) return fill_sysfs_stat(st, true), 0;
  return NEXT(lstat)(path, st);
}

// The entry points of libraries built against an older C library.
int __xstat(int ver, const char* path, struct stat* st) {
  if (node_gone(path)) return errno = ENOENT, -1;
  if (is_sysfs_entry(path)) return fill_sysfs_stat(st, false), 0;
  using F = int (*)(int, const char*, struct stat*);
  static F f = next_function<F>("__xstat");
  return f(ver, path, st);
}

int __lxstat(int ver, const char* path, struct stat* st) {
  if (node_gone(path)) return errno = ENOENT, -1;
  if (is_sysfs_entry(path)) return fill_sysfs_stat(st, true), 0;
  using F = int (*)(int, const char*, struct stat*);
  static F f = next_function<F>("__lxstat");
  return f(ver, path, st);
}

ssize_t readlink(const char* path, char* buf, size_t size) noexcept {
  if (is_sysfs_entry(path)) {
    const std::string link = adapter()->sysfs_link();
    const size_t n = link.size() < size ? link.size() : size;
    std::memcpy(buf, link.data(), n);
    return static_cast<ssize_t>(n);
  }
  return NEXT(readlink)(path, buf, size);
}

// --- the handles ---------------------------------------------------------------

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (EmulatedAdapter* a = owner(fd)) {
    int result = 0;
    if (a->ioctl(fd, request, arg, &result)) return result;
  }
  return NEXT(ioctl)(fd, request, arg);
}

int tcgetattr(int fd, struct termios* t) noexcept {
  if (EmulatedAdapter* a = owner(fd); a && a->dead(fd)) return errno = a->pull_errno(), -1;
  return NEXT(tcgetattr)(fd, t);
}

int tcsetattr(int fd, int when, const struct termios* t) noexcept {
  if (EmulatedAdapter* a = owner(fd); a && a->dead(fd)) return errno = a->pull_errno(), -1;
  return NEXT(tcsetattr)(fd, when, t);
}

// --- the time --------------------------------------------------------------------

int clock_gettime(clockid_t id, struct timespec* ts) noexcept {
  if (virtual_time()) {
    switch (id) {
      case CLOCK_MONOTONIC:
      case CLOCK_MONOTONIC_RAW:
      case CLOCK_MONOTONIC_COARSE:
      case CLOCK_BOOTTIME:
        *ts = time_line().monotonic(time_line().read_ns());
        return 0;
      case CLOCK_REALTIME:
      case CLOCK_REALTIME_COARSE:
        *ts = time_line().realtime(time_line().read_ns());
        return 0;
      default:
        break;
    }
  }
  return NEXT(clock_gettime)(id, ts);
}

int gettimeofday(struct timeval* tv, void* tz) noexcept {
  if (virtual_time()) {
    const timespec ts = time_line().realtime(time_line().read_ns());
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
  }
  using F = int (*)(struct timeval*, void*);
  static F f = next_function<F>("gettimeofday");
  return f(tv, tz);
}

time_t time(time_t* out) noexcept {
  if (virtual_time()) {
    const time_t t = time_line().realtime(time_line().read_ns()).tv_sec;
    if (out) *out = t;
    return t;
  }
  return NEXT(time)(out);
}

int poll(struct pollfd* fds, nfds_t n, int timeout) {
  if (!virtual_time() || timeout == 0) return NEXT(poll)(fds, n, timeout);
  // What is ready ends the wait at once; a wait without an end is real.
  const int ready = NEXT(poll)(fds, n, 0);
  if (ready != 0 || timeout < 0) return ready != 0 ? ready : NEXT(poll)(fds, n, timeout);
  time_line().advance(ms_to_ns(timeout));
  return 0;
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
  if (!virtual_time() || !timeout || ts_to_ns(*timeout) == 0) return NEXT(ppoll)(fds, n, timeout, mask);
  const timespec zero{};
  const int ready = NEXT(ppoll)(fds, n, &zero, mask);
  if (ready != 0) return ready;
  time_line().advance(ts_to_ns(*timeout));
  return 0;
}

int nanosleep(const struct timespec* length, struct timespec* rest) {
  if (!virtual_time()) return NEXT(nanosleep)(length, rest);
  time_line().advance(ts_to_ns(*length));
  if (rest) *rest = timespec{};
  return 0;
}

int clock_nanosleep(clockid_t id, int flags, const struct timespec* t, struct timespec* rest) {
  if (!virtual_time()) return NEXT(clock_nanosleep)(id, flags, t, rest);
  std::int64_t length = ts_to_ns(*t);
  if (flags & TIMER_ABSTIME) {
    const timespec now = id == CLOCK_REALTIME ? time_line().realtime(time_line().now_ns())
                                              : time_line().monotonic(time_line().now_ns());
    length -= ts_to_ns(now);
  }
  time_line().advance(length);
  if (rest) *rest = timespec{};
  return 0;
}

}  // extern "C"
#pragma GCC visibility pop
