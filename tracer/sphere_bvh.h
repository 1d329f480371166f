#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "objects/sphere.h"
#include "tracer/culling_bounds.h"
#include "tracer/nearest_hit.h"

// A sphere that the hierarchy may cull, with its place in the object table.
struct CulledSphere {
    int32_t Index;
    SPHERE* Sphere;
};

// A bounding volume hierarchy over sphere boxes, one sphere per leaf. It only
// ever skips a sphere whose test cannot report a hit that the search would take.
class SphereBvh {
public:
    explicit SphereBvh(const std::vector<CulledSphere>& spheres);

    // Tests every sphere whose box the ray meets and that could still beat the
    // best hit so far, nearest subtrees first, and offers each hit.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    std::size_t MemoryBytes() const { return Nodes.capacity() * sizeof(Node); }

private:
    struct Node {
        double Low[3];   // the box, static margins included
        double High[3];
        SPHERE* Sphere;  // the leaf's sphere; null for an inner node
        int32_t Index;   // leaf: table index of the sphere; inner: first of two children
    };
    struct Item {
        CulledSphere Entry;
        double Low[3];
        double High[3];
    };

    int32_t Build(std::vector<Item>& items, std::size_t begin, std::size_t end, int level);
    bool Reaches(const Node& node, const CullingRay& ray, double& tEnter) const;
    static double LeastTruncatedDistance(double tEnter, const CullingRay& ray);

    std::vector<Node> Nodes;
};
