/*
 * Runs the scene readers on text or files and gathers into one Reading the table returned, the
 * count set and the problems reported. ReadWith makes the Reading and passes its count and
 * listener to a lambda that wraps one reader call. The count starts stale, so a reader that leaves
 * it alone fails the size check there.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "objects/sphere.h"
#include "scene/readers.h"
#include "vector_expectations.h"

// Reads scene text or files for tests, keeping every problem reported on the way.

inline const std::string kFixtures = RAYTRACING_SOURCE_DIR "/tests/fixtures/scene/";
inline const std::string kExamples = RAYTRACING_SOURCE_DIR "/examples/";
inline constexpr int32_t kStaleCount = 99;  // what a previous pass left in the count

template <typename Table>
struct Reading {
    Table Entries;
    int32_t Count = kStaleCount;
    std::vector<SceneFileProblem> Problems;

    // The listener keeps a pointer to this Reading, so it may be called only while the Reading
    // stays alive and in place.
    ProblemListener Listener() {
        return [this](const SceneFileProblem& p) { Problems.push_back(p); };
    }
    // The line must be equal, but the message need only contain part; an empty part accepts any
    // message on that line.
    bool Reported(int32_t line, const std::string& part) const {
        for (const SceneFileProblem& p : Problems) {
            if (p.Line == line && p.Message.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::string AllProblems() const {
        std::string all;
        for (const SceneFileProblem& p : Problems) {
            all += p.FileName + ":" + std::to_string(p.Line) + ": " + p.Message + "\n";
        }
        return all;
    }
};

using ObjectReading = Reading<ObjectTable>;
using LightReading = Reading<LightTable>;

// Runs one read, collecting its problems; read takes the count and the listener.
template <typename Table, typename Read>
Reading<Table> ReadWith(Read read) {
    Reading<Table> r;
    r.Entries = read(r.Count, r.Listener());
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(r.Count, int32_t(r.Entries.size()));
    return r;
}

inline ObjectReading ReadObjectText(const std::string& text) {
    return ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& listener) {
        std::istringstream in(text);
        return ReadObjects(in, "objekt.gra", count, listener);
    });
}

inline LightReading ReadLightText(const std::string& text) {
    return ReadWith<LightTable>([&](int32_t& count, const ProblemListener& listener) {
        std::istringstream in(text);
        return ReadLights(in, "svetlo.sve", count, listener);
    });
}

inline ObjectReading ReadObjectFile(const std::string& path) {
    return ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& listener) {
        return ReadObjects(path, count, listener);
    });
}

inline LightReading ReadLightFile(const std::string& path) {
    return ReadWith<LightTable>([&](int32_t& count, const ProblemListener& listener) {
        return ReadLights(path, count, listener);
    });
}

// A bad index throws from at(). An entry of another type fails the expectation and yields a
// default sphere, so the caller has no null to dereference. Otherwise the reference points into r,
// which must outlive it.
inline const SPHERE& SphereAt(const ObjectReading& r, size_t index) {
    const auto* sphere = dynamic_cast<const SPHERE*>(r.Entries.at(index).get());
    EXPECT_NE(sphere, nullptr) << "entry " << index << " is not a sphere";
    static const SPHERE kNone;
    return sphere != nullptr ? *sphere : kNone;
}
