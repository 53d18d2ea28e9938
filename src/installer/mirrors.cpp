// Mirror rates, rests after failures, and the choice of a mirror for a stream.
#include "installer/mirrors.h"

#include <cmath>

#include "installer/main.h"

mirror_stats mirrors[10];
int mirror_pinned = -1;

// Seconds over which the rates forget.
static const double kMemorySeconds = 10;
// Stream-seconds of evidence before a rate counts.
static const double kEvidenceSeconds = 1;

static int servers() { return stg.num_servers > 10 ? 10 : (stg.num_servers < 0 ? 0 : stg.num_servers); }

static std::string kb_text(double bytes_per_second) {
  return std::to_string((long long)(bytes_per_second / 1000 + 0.5)) + " kB/s";
}

void mirrors_reset() {
  for (mirror_stats& m : mirrors) m = mirror_stats();
  mirror_pinned = -1;
}

void mirror_account(int m, double bytes, double stream_seconds, double now) {
  if (m < 0 || m >= 10) return;
  mirror_stats& s = mirrors[m];
  if (s.decayed_at >= 0 && now > s.decayed_at) {
    const double keep = std::exp(-(now - s.decayed_at) / kMemorySeconds);
    s.bytes *= keep;
    s.busy *= keep;
  }
  s.decayed_at = now;
  s.bytes += bytes;
  s.busy += stream_seconds;
}

// The rate from at least `evidence` stream-seconds; -1 with less.
static double rate_with(int m, double evidence) {
  if (m < 0 || m >= 10 || mirrors[m].busy < evidence || mirrors[m].busy <= 0) return -1;
  return mirrors[m].bytes / mirrors[m].busy;
}

double mirror_rate(int m) { return rate_with(m, kEvidenceSeconds); }

void mirror_failed(int m, double now) {
  if (m < 0 || m >= 10) return;
  mirror_stats& s = mirrors[m];
  s.failures++;
  // One broken connection is the network's business; more in a row, the
  // mirror's: it rests, longer each time.
  if (s.failures < 2) return;
  const double rest = s.failures > 6 ? 30 : (double)(1 << (s.failures - 2));
  s.rest_until = now + (rest > 30 ? 30 : rest);
}

void mirror_delivered(int m) {
  if (m < 0 || m >= 10) return;
  mirrors[m].failures = 0;
  mirrors[m].rest_until = 0;
}

static bool usable(int m, const int* allowed, double now) { return allowed[m] && mirrors[m].rest_until <= now; }

int mirror_choose(const int* allowed, int preferred, int explore, double now) {
  const int n = servers();
  if (mirror_pinned >= 0 && mirror_pinned < n && usable(mirror_pinned, allowed, now)) return mirror_pinned;
  if (explore) {
    for (int m = 0; m < n; m++)
      if (usable(m, allowed, now) && !mirrors[m].tried) return m;
  }
  // Where to start needs less evidence than leaving does: a fifth of a
  // stream-second already tells a trickle from a flood.
  int best = -1;
  double best_rate = -1;
  for (int m = 0; m < n; m++) {
    const double r = rate_with(m, kEvidenceSeconds / 5);
    if (usable(m, allowed, now) && r > best_rate) {
      best = m;
      best_rate = r;
    }
  }
  if (best >= 0 && best_rate > 0) return best;
  if (preferred >= 0 && preferred < n && usable(preferred, allowed, now)) return preferred;
  for (int m = 0; m < n; m++)
    if (usable(m, allowed, now)) return m;
  return -1;
}

int mirror_better(int m, const int* allowed, double floor, double now, std::string* why) {
  const int n = servers();
  if (mirror_pinned >= 0) return -1;  // the user's choice stands
  const double mine = mirror_rate(m);
  if (mine < 0) return -1;
  int best = -1;
  double best_rate = -1;
  for (int k = 0; k < n; k++) {
    const double r = mirror_rate(k);
    if (k != m && usable(k, allowed, now) && r > best_rate) {
      best = k;
      best_rate = r;
    }
  }
  if (best >= 0 && mine < 0.8 * best_rate) {
    *why = server_name[m] + " delivers " + kb_text(mine) + " per stream, " + server_name[best] + " " +
           kb_text(best_rate);
    return best;
  }
  if (mine < floor) {
    for (int k = 0; k < n; k++) {
      if (k != m && usable(k, allowed, now) && !mirrors[k].tried) {
        *why = server_name[m] + " delivers only " + kb_text(mine) + " per stream; trying " + server_name[k];
        return k;
      }
    }
  }
  return -1;
}
