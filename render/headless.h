#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "render/options.h"

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // a fault, a scene problem under --strict, an unwritable file
constexpr int kExitUsage = 2;

// One headless render: reads the scene, reports its problems, renders and
// writes the picture, all messages to err. Returns the exit status.
int RunHeadless(const RenderOptions& options, std::ostream& err, bool showProgress);

// The whole program: parses the arguments (without the program name) and runs.
int RunHeadlessCommand(const std::vector<std::string>& arguments, std::ostream& out,
                       std::ostream& err, bool showProgress);
