// The start of every program of the suite: builds the terminal platform,
// runs the program on it and ends cleanly when the program returns.
#pragma once

#include "platform/platform.h"

namespace torv {

// Takes over the terminal (a message and status 1 when there is none), calls
// `run`, then ends with status 0. A failure that escapes `run` puts the
// terminal back before the message is printed (status 70).
int program_main(int argc, char** argv, void (*run)(Platform&));

}  // namespace torv
