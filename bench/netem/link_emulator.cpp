// vantrel-link: a network link emulator in user space for the network benchmark
// (bench/netem/run.sh) on kernels without the netem qdisc: it forwards IP packets
// between TUN devices in two network namespaces with a rate, a queue, a delay and loss.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

static int64_t now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

[[noreturn]] static void die(const std::string& what) {
  fprintf(stderr, "vantrel-link: %s%s%s\n", what.c_str(), errno ? ": " : "", errno ? strerror(errno) : "");
  exit(1);
}

// One packet on its way: it reaches the far device at `due`.
struct Packet {
  int64_t due;
  std::string bytes;
};
// One packet's place in the queue: its size and when it has left the line.
struct Queued {
  int64_t sent;
  long bytes;
};

// One direction of a link: reads `from`, writes `to`, as a router with a slow
// outgoing line would:
//   - loss: each packet that arrives is dropped with the given probability
//     (a seeded generator per direction, so a run can be repeated);
//   - a bounded queue in front of the line: a packet that does not fit (queued
//     bytes, counting the one on the line, plus its own size over the limit) is
//     dropped (tail drop). The default limit is one bandwidth-delay product of
//     the round trip (rate x 2 x delay), at least 32 packets of 1500 bytes;
//   - the line: a packet leaves the queue after its serialisation time at the
//     rate (IP bytes x 8 / bit rate, one packet after the other);
//   - the delay: it reaches the other device the fixed one-way delay later.
// A packet's times are all known when it arrives, so the loop wakes only to
// deliver packets; the queue's occupancy is brought up to date when the next
// packet arrives.
struct Direction {
  std::string name;
  int from = -1, to = -1;
  double ns_per_byte = 0;  // serialisation time
  int64_t delay_ns = 0;
  double loss = 0;
  long queue_limit = 0;
  uint64_t rng = 0;

  std::deque<Queued> queue;  // waiting for or on the line
  long backlog = 0;          // bytes in `queue`
  int64_t line_free = 0;     // when the line finishes its last packet
  std::deque<Packet> held;   // every packet not yet delivered, in order of `due`

  // Counts for the report.
  long long packets_in = 0, bytes_in = 0, lost = 0, tail_dropped = 0, delivered = 0, bytes_out = 0, write_errors = 0;
  long peak_backlog = 0;

  double uniform() {  // xorshift64*, in [0, 1)
    rng ^= rng >> 12;
    rng ^= rng << 25;
    rng ^= rng >> 27;
    return (double)((rng * 2685821657736338717ULL) >> 11) / 9007199254740992.0;
  }

  // Writes out the packets whose time has come.
  void deliver(int64_t now) {
    while (!held.empty() && held.front().due <= now) {
      const std::string& b = held.front().bytes;
      if (write(to, b.data(), b.size()) == (ssize_t)b.size()) {
        delivered++;
        bytes_out += (long long)b.size();
      } else {
        write_errors++;
      }
      held.pop_front();
    }
  }

  // A packet read from `from` at `now`.
  void arrive(const char* data, size_t len, int64_t now) {
    packets_in++;
    bytes_in += (long long)len;
    if (loss > 0 && uniform() < loss) {
      lost++;
      return;
    }
    while (!queue.empty() && queue.front().sent <= now) {
      backlog -= queue.front().bytes;
      queue.pop_front();
    }
    if (backlog + (long)len > queue_limit) {
      tail_dropped++;
      return;
    }
    line_free = std::max(line_free, now) + (int64_t)(len * ns_per_byte);
    queue.push_back(Queued{line_free, (long)len});
    backlog += (long)len;
    peak_backlog = std::max(peak_backlog, backlog);
    held.push_back(Packet{line_free + delay_ns, std::string(data, len)});
  }

  int64_t next_due() const { return held.empty() ? INT64_MAX : held.front().due; }
};

// "100mbit", "1600kbit", "200kB" -> bits per second.
static double parse_rate(const std::string& s) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  const std::string unit = end;
  const struct {
    const char* name;
    double bits;
  } units[] = {{"bit", 1}, {"kbit", 1e3}, {"mbit", 1e6}, {"gbit", 1e9}, {"B", 8}, {"kB", 8e3}, {"MB", 8e6}};
  for (const auto& u : units)
    if (unit == u.name && v > 0) return v * u.bits;
  errno = 0;
  die("bad rate \"" + s + "\" (e.g. 100mbit, 1600kbit, 200kB)");
}

// "20ms", "20" -> nanoseconds; "1%", "1" -> 0.01.
static int64_t parse_delay(const std::string& s) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (v < 0 || (*end && strcmp(end, "ms") != 0)) {
    errno = 0;
    die("bad delay \"" + s + "\" (milliseconds, e.g. 20ms)");
  }
  return (int64_t)(v * 1e6);
}
static double parse_loss(const std::string& s) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (v < 0 || v > 100 || (*end && strcmp(end, "%") != 0)) {
    errno = 0;
    die("bad loss \"" + s + "\" (percent, e.g. 1%)");
  }
  return v / 100;
}

// Opens a TUN device named `dev` in the network namespace `ns` (a name under
// /var/run/netns, as `ip netns add` makes it) and returns its non-blocking fd.
static int open_tun(const std::string& dev, const std::string& ns, int home_ns) {
  const std::string ns_path = "/var/run/netns/" + ns;
  int ns_fd = open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (ns_fd < 0) die("cannot open " + ns_path);
  if (setns(ns_fd, CLONE_NEWNET) != 0) die("cannot enter the namespace " + ns);
  close(ns_fd);
  int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) die("cannot open /dev/net/tun");
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  if (dev.size() >= IFNAMSIZ) {
    errno = 0;
    die("device name too long: " + dev);
  }
  strncpy(ifr.ifr_name, dev.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) die("cannot make the TUN device " + dev + " in " + ns);
  if (setns(home_ns, CLONE_NEWNET) != 0) die("cannot return to the first namespace");
  return fd;
}

static std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "DEV@NS,DEV@NS,rate=..,delay=..[,loss=..][,queue=..]" -> its two directions.
static void add_link(const std::string& spec, unsigned long long seed, int home_ns, std::vector<Direction>& dirs) {
  std::vector<std::string> parts = split(spec, ',');
  if (parts.size() < 4) {
    errno = 0;
    die("a link is DEV@NS,DEV@NS,rate=..,delay=..[,loss=..][,queue=..]: " + spec);
  }
  double rate = 0, loss = 0;
  int64_t delay = -1;
  long queue = 0;
  for (size_t i = 2; i < parts.size(); i++) {
    size_t eq = parts[i].find('=');
    const std::string key = parts[i].substr(0, eq), value = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
    if (key == "rate") rate = parse_rate(value);
    else if (key == "delay") delay = parse_delay(value);
    else if (key == "loss") loss = parse_loss(value);
    else if (key == "queue") queue = atol(value.c_str());
    else {
      errno = 0;
      die("unknown link setting \"" + parts[i] + "\"");
    }
  }
  if (rate <= 0 || delay < 0) {
    errno = 0;
    die("a link needs rate= and delay=: " + spec);
  }
  if (queue <= 0) queue = std::max((long)(rate / 8 * 2 * (double)delay / 1e9), 32L * 1500);
  int fds[2];
  std::string names[2];
  for (int e = 0; e < 2; e++) {
    std::vector<std::string> dev_ns = split(parts[e], '@');
    if (dev_ns.size() != 2) {
      errno = 0;
      die("an end is DEV@NAMESPACE: " + parts[e]);
    }
    fds[e] = open_tun(dev_ns[0], dev_ns[1], home_ns);
    names[e] = dev_ns[0];
  }
  for (int e = 0; e < 2; e++) {
    Direction d;
    d.name = names[e] + " -> " + names[1 - e];
    d.from = fds[e];
    d.to = fds[1 - e];
    d.ns_per_byte = 8e9 / rate;
    d.delay_ns = delay;
    d.loss = loss;
    d.queue_limit = queue;
    d.rng = (seed + 1) * 0x9E3779B97F4A7C15ULL + dirs.size() * 0xBF58476D1CE4E5B9ULL + 1;
    fprintf(stderr, "vantrel-link: %s: %.0f kbit/s, %.1f ms, loss %.2f %%, queue %ld bytes\n", d.name.c_str(),
            rate / 1e3, delay / 1e6, loss * 100, queue);
    dirs.push_back(std::move(d));
  }
}

static void report(const std::vector<Direction>& dirs, double wall) {
  for (const Direction& d : dirs)
    fprintf(stderr,
            "vantrel-link: %s: %lld packets (%.1f MB) in, %lld lost, %lld dropped at a full queue, %lld out (%.1f MB), "
            "queue peak %ld bytes%s\n",
            d.name.c_str(), d.packets_in, d.bytes_in / 1e6, d.lost, d.tail_dropped, d.delivered, d.bytes_out / 1e6,
            d.peak_backlog, d.write_errors ? (", " + std::to_string(d.write_errors) + " write errors").c_str() : "");
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  const double user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6, sys = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  fprintf(stderr, "vantrel-link: cpu %.2f s (user %.2f, system %.2f) over %.1f s (%.1f %% of one core)\n", user + sys,
          user, sys, wall, wall > 0 ? 100 * (user + sys) / wall : 0.0);
}

// vantrel-link [--seed N] --link DEV@NS,DEV@NS,rate=100mbit,delay=20ms[,loss=1%][,queue=BYTES] ...
//
// Rates: NUMBER with bit, kbit, mbit, gbit (bits per second) or B, kB, MB (bytes
// per second; 1 kB = 1000 bytes). The devices exist only while the program runs
// (they are not persistent); the caller gives them addresses and brings them up
// after the program printed "ready". SIGINT or SIGTERM ends it; it then prints
// each direction's counts and its own CPU time on standard error.
// One process serves every link in one ppoll loop: the devices are non-blocking,
// the next due time (a packet reaching the far end) is the poll timeout with
// nanosecond resolution, and the timer slack is 1 us. Its system time includes
// the receiving namespace's TCP/IP work for the packets it writes (a write to a
// TUN device runs the stack's receive path in the writer), which a network
// card's interrupt would carry otherwise.
int main(int argc, char** argv) {
  unsigned long long seed = 1;
  std::vector<std::string> specs;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) seed = strtoull(argv[++i], nullptr, 10);
    else if (a == "--link" && i + 1 < argc) specs.push_back(argv[++i]);
    else {
      fprintf(stderr,
              "usage: vantrel-link [--seed N] --link DEV@NS,DEV@NS,rate=100mbit,delay=20ms[,loss=1%%][,queue=BYTES] "
              "...\n");
      return 2;
    }
  }
  if (specs.empty()) {
    fprintf(stderr, "vantrel-link: no --link given\n");
    return 2;
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // the devices go when the driver goes
  prctl(PR_SET_TIMERSLACK, 1000UL);

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  int sig_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (sig_fd < 0) die("signalfd");

  int home_ns = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home_ns < 0) die("cannot open /proc/self/ns/net");
  std::vector<Direction> dirs;
  for (const std::string& s : specs) add_link(s, seed, home_ns, dirs);
  printf("ready\n");
  fflush(stdout);

  const int64_t start = now_ns();
  std::vector<struct pollfd> pfds(dirs.size() + 1);
  for (size_t i = 0; i < dirs.size(); i++) pfds[i] = {dirs[i].from, POLLIN, 0};
  pfds[dirs.size()] = {sig_fd, POLLIN, 0};
  std::vector<char> buf(65536);
  for (;;) {
    int64_t now = now_ns(), due = INT64_MAX;
    for (Direction& d : dirs) {
      d.deliver(now);
      due = std::min(due, d.next_due());
    }
    struct timespec timeout, *tp = nullptr;
    if (due != INT64_MAX) {
      int64_t wait = std::max<int64_t>(0, due - now);
      timeout.tv_sec = wait / 1000000000LL;
      timeout.tv_nsec = wait % 1000000000LL;
      tp = &timeout;
    }
    if (ppoll(pfds.data(), pfds.size(), tp, nullptr) < 0 && errno != EINTR) die("ppoll");
    if (pfds[dirs.size()].revents) break;
    for (size_t i = 0; i < dirs.size(); i++) {
      if (!(pfds[i].revents & POLLIN)) continue;
      for (int n = 0; n < 256; n++) {  // drain the device, within bounds
        ssize_t got = read(dirs[i].from, buf.data(), buf.size());
        if (got <= 0) break;
        dirs[i].arrive(buf.data(), (size_t)got, now_ns());
      }
    }
  }
  report(dirs, (now_ns() - start) / 1e9);
  return 0;
}
