#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objects/object_3d.h"
#include "scene/light.h"

using ObjectTable = std::vector<std::unique_ptr<OBJECT_3D>>;
using LightTable = std::vector<LIGHT>;

// The scene of one render pass: the objects and lights in file order. The
// tables own everything in them, so releasing the scene is leaving its scope.
struct SceneTables {
    ObjectTable Objects;
    LightTable Lights;

    int32_t ObjectCount() const { return int32_t(Objects.size()); }
    int32_t LightCount() const { return int32_t(Lights.size()); }
};
