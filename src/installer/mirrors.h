// What an install learns about its mirrors while it runs: how fast each delivers
// to one stream, which fail to connect (and so rest for a while), and which mirror
// a stream should use. The transfer asks here; the choice never blocks and never
// touches the network.
//
// Rates are per stream (bytes a mirror delivered over the seconds streams spent on
// it, connection set-up and waiting included) and forget the past with a time
// constant of ten seconds, so that a mirror that slows down is seen to.
#pragma once
#include <string>

struct mirror_stats {
  double bytes = 0;           // bytes received from it, decayed
  double busy = 0;            // stream-seconds spent on it, decayed
  double decayed_at = -1;     // when the decay was last applied (xtim_seconds)
  int tried = 0;              // a stream has been sent to it
  int failures = 0;           // connection failures in a row (refused, lost, silent, unknown name)
  double rest_until = 0;      // not used before this time (after connection failures)
  double delivered_at = -1;   // when it last delivered bytes; -1 never
};

extern mirror_stats mirrors[10];  // one per server of the list (transfer)
extern int mirror_pinned;         // the server the user chose during the install; -1 none (transfer)

// Forgets everything learned (a new install starts).
void mirrors_reset();
// Adds `bytes` received and `stream_seconds` spent on mirror m up to time `now`.
void mirror_account(int m, double bytes, double stream_seconds, double now);
// Bytes per second one stream gets from mirror m; -1 while less than one
// stream-second of evidence is in.
double mirror_rate(int m);
// A connection to mirror m failed. From the second failure in a row it rests 1,
// 2, 4 ... up to 30 seconds. A delivery ends the rest.
void mirror_failed(int m, double now);
void mirror_delivered(int m);

// The mirror a stream should use among those `allowed` (allowed[m] 1) and not
// resting at `now`: the pinned one when allowed; with `explore`, the first allowed
// mirror no stream has tried yet; otherwise the one with the best known rate, and
// when no rate is known `preferred` (the list's weighted choice) if allowed, else
// the first allowed. -1 when every allowed mirror rests.
int mirror_choose(const int* allowed, int preferred, int explore, double now);
// Whether a stream that has spent enough time on mirror m should leave it, and
// for which: a mirror whose rate is below 0.8 of the best other allowed mirror's
// moves to that one; one below `floor` bytes per second moves to a mirror nobody
// tried yet. Returns the mirror to move to (and the reason in *why), or -1 to stay.
int mirror_better(int m, const int* allowed, double floor, double now, std::string* why);
