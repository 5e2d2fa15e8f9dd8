// The words of zav-seed's command line, as the narrow file calls take them.
#pragma once

#include <string>
#include <vector>

struct Arguments {
  std::vector<std::string> words;  // after the program's name
  // Why a word cannot be used, ready for the message; empty when all can.
  std::string refusal;
};

Arguments command_arguments(int argc, char** argv);
