/*
 * Runs the command on the arguments after the program name, with progress only if standard error
 * is a terminal; an escaping standard exception becomes exit status 1.
 */
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "render/headless.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return RunHeadlessCommand(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    } catch (const std::exception& error) {  // such as no memory for a huge picture
        std::cerr << kProgramName << ": " << error.what() << "\n";
        return kExitFailure;
    }
}
