// POSIX hands over the bytes the user gave: they are the names.
#include "cli/arguments.h"

Arguments command_arguments(int argc, char** argv) {
  return {std::vector<std::string>(argv + 1, argv + argc), {}};
}
