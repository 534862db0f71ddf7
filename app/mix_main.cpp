/*
 * Prepares the picture layer and the signal handling, the latter before the command starts threads
 * of its own, then runs the command on the process's streams and terminal.
 */
#include "app/mix_interrupt.h"
#include "app/mix_tool.h"
#include "app/safe_write.h"
#include "pictures/picture_layer.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
  InstallPictureLayer();
  IgnoreFileSizeSignal();
  RemoveTemporariesOnInterrupt();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunMixTool(arguments, {std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
                                AvailableCores()});
}
