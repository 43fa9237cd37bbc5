// Giving the memory a finished recording or import freed back to the system.
//
// glibc keeps what a thread frees in that thread's malloc arena for later use, and the speech
// decoder, the audio decoders and the encoders of a session allocate on worker threads of their
// own: after each recording or import the process kept the freed pages of several arenas resident
// (100 MB and more a session, growing with every one), though nothing held them any more.
#pragma once

namespace murvane::FreedMemory {

// Keeps every thread on the one main malloc arena for the rest of the run (instead of up to eight
// arenas per processor), so that the pages freed on one worker thread serve the next session's
// threads instead of sitting in an arena nobody uses again. A MALLOC_ARENA_MAX the person set is kept.
// Call it first thing in main, before threads start.
void limitArenas();

// Returns the free pages of every arena to the system now (malloc_trim).
void releaseNow();

// The same, once, a moment after the last call: a session's last owners (its decoder on the
// transcription worker, its encoders on the capture queue) let go shortly after it ends. Only
// from the GUI thread.
void releaseSoon();

} // namespace murvane::FreedMemory
