// The transfer's state beyond the stream record: pausing, the notes the screens
// show when a mirror is left, the message of a download that failed everywhere,
// and what a waiting loop needs to know to sleep rather than spin.
#pragma once
#include <cstdint>
#include <string>

extern int transfer_paused;            // 1 while the user has paused the install (transfer_pause)
extern std::string transfer_failure;   // why the install stopped when a file could not be had; "" otherwise
extern uint64_t transfer_activity;     // grows whenever a step of the transfer changed something
extern int transfer_max_tries;         // rounds over every mirror a file may fail (engine_apply_limits)

// Pauses (1) or resumes (0) the install. Pausing abandons the transfers in flight
// and writes down what each partial archive holds, so that nothing downloaded is
// lost; resuming goes on from those bytes. Archives being unpacked finish (their
// results are taken while paused); complete ones that wait for a worker wait
// until the install goes on. Time spent paused does not count in the install's
// rate.
void transfer_pause(int on);
// Forgets the files in progress, the streams' work and what was learnt of the
// mirrors. The transfers in flight are abandoned and their partial archives kept
// with their state, for a later install to go on from. Archives being unpacked
// are stopped within a moment (the target as it was, the archive kept whole) and
// waited for; a file whose unpacking had ended counts as installed. Kept
// connections stay.
void transfer_reset();
// The latest note about the mirrors (which one was left, and why) while it is
// recent; "" otherwise.
std::string transfer_note();
// Seconds until a file that waits for its next try, or a resting mirror, may be
// used again; -1 when nothing waits.
double transfer_next_event();
// The longest a waiting loop may sleep before a step has work no socket announces:
// a millisecond while archives are being unpacked (a worker's end wakes nothing),
// else transfer_next_event().
double transfer_wake_within();
// 1 when a step would do work that needs no network (a free stream with a file
// to take, delete or pass over).
int transfer_ready_work();
// Seconds the install has been paused so far, while it is; 0 otherwise.
double transfer_paused_for();
