// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard input in the suite's key notation, with planted keys, playback,
// recording, a one-shot time-out and the screen saver; the NUM LOCK and
// INSERT flags; timed waits. Every screen's key loop goes through KEY70.
#pragma once

#include "console/kit.h"

namespace torv {

// Waits for one key and returns it in key notation: a printable character as
// itself, a control character or an extended key as "^" + the character or
// the scan code, "^" + char 0 when the one-shot time-out expired. Pending
// keys are served first, then the playback file, then the keyboard; keys from
// the keyboard or playback go to the record file. Resets k.input_timeout.
Text KEY70(Kit& k);
bool KEY15(Kit& k);  // true when NUM LOCK is on
void KEY40(Kit& k);  // NUM LOCK on
void KEY35(Kit& k);  // NUM LOCK off
bool KEY65(Kit& k);  // true when INSERT is on
// Waits |n| seconds; a negative n stops early at a key (which is consumed).
// Returns at once while a playback file is set.
void VAR25(Kit& k, int seconds);

// Takes a key from the keyboard without waiting: true when it was Esc. Any
// other key typed meanwhile is dropped (output and waits that Esc stops).
bool esc_waiting(Kit& k);

// Reads the TORV_KEYS_IN (playback file path), TORV_KEYS_OUT (record file
// path, created or emptied) and TORV_SAVER (saver delay in seconds) settings
// into the kit; called by every program after SCR00.
void apply_keyboard_settings(Kit& k);
// Leaves the playback position and the record file for the program that is
// started next (called by the hand-over).
void keyboard_before_handover(Kit& k);
// Closes the playback and record files if open and switches both off.
void close_key_files(Kit& k);

}  // namespace torv
