// Keyboard input in the suite's key notation, with planted keys, playback,
// recording, a one-shot time-out and the screen saver; the NUM LOCK and
// INSERT flags; timed waits.
#pragma once

#include "console/kit.h"

namespace torv {

// Waits for one key and returns it in key notation ("^" + char 0 on time-out).
Text KEY70(Kit& k);
bool KEY15(Kit& k);  // NUM LOCK on
void KEY40(Kit& k);  // NUM LOCK on
void KEY35(Kit& k);  // NUM LOCK off
bool KEY65(Kit& k);  // INSERT on
// Waits |n| seconds; a negative n stops early at a key (which is consumed).
void VAR25(Kit& k, int seconds);

// Reads the TORV_KEYS_IN, TORV_KEYS_OUT and TORV_SAVER settings into the kit
// (called by every program after SCR00).
void apply_keyboard_settings(Kit& k);

}  // namespace torv
