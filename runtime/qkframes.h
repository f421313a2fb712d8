/* Walks up the calling thread's frames, for the holds' check
 * (qk_hold_left_by_jump), which runs at every door a hook calls.
 *
 * The full walk is the unwinder's: it interprets each frame's rules
 * anew, about a microsecond a frame. The quick walk reads each return
 * address's rule (where the frame's canonical address lies, where its
 * caller's return address and frame pointer were saved) from the unwind
 * tables once and keeps it; a walk then costs a few loads a frame. It
 * only ever says "found": a frame it cannot read simply (a signal frame,
 * a rule written as an expression, a frame off the thread's own stack, a
 * pc no table describes) ends it, and the caller walks the full way. */
#ifndef QKFRAMES_H
#define QKFRAMES_H

#include "qk_types.h"

QK_BEGIN_DECLS

/* The calling thread's stack, [lo, hi); 0 where it cannot be known. */
int qk_stack_bounds(uintptr_t *lo, uintptr_t *hi);
/* The full walk: 1 when, going up from the caller, it meets a frame of
 * the function that starts at fn whose canonical address is one of
 * frames[0..n); else 0, and *end is where it ended at the stack's
 * outermost frame (0: at a frame no unwind table describes). A signal's
 * frame leads on into the frames it interrupted. */
int qk_frames_walk(const uintptr_t *frames, u32 n, uintptr_t fn, uintptr_t *end);
/* The quick walk: 1 when it meets that frame; 0 when it does not know. */
int qk_frames_seek(const uintptr_t *frames, u32 n, uintptr_t fn);

QK_END_DECLS

#endif
