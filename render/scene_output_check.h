#pragma once

#include <string>

#include "render/options.h"

// Why OUTPUT would overwrite a scene file: it is one, or a link or another
// name for one (the same device and inode). Empty when it is safe.
std::string SceneFileAsOutput(const RenderOptions& options);
