#include "platform/posix/program_main.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/posix/posix_platform.h"

namespace torv {

int program_main(int argc, char** argv, void (*run)(Platform&)) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "torvalen";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  PosixPlatform platform;
  Status st = platform.start();
  if (!st.ok()) {
    std::fprintf(stderr, "%s: needs a terminal (%s)\n", name, std::strerror(st.error));
    return 1;
  }
  try {
    run(platform);
  } catch (const std::exception& e) {
    platform.restore_terminal();
    std::fprintf(stderr, "%s: stopped: %s\n", name, e.what());
    return 70;
  }
  platform.end_program(0);
}

}  // namespace torv
