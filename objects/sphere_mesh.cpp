#include "objects/sphere.h"

// Placeholder until the tessellation lands.
void SPHERE::BuildMesh() {}
