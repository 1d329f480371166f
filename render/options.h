#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/image_writers.h"
#include "tracer/pass/render_pass.h"

constexpr char kProgramName[] = "raytracing-render";
constexpr int32_t kDefaultWidth = kPictureWidth;
constexpr int32_t kDefaultHeight = kPictureHeight;
constexpr int32_t kMaxSide = 16384;
constexpr int32_t kMaxThreads = 1024;

// One headless run as the command line asks for it.
struct RenderOptions {
    std::string ObjectFile = kObjectFileName;
    std::string LightFile = kLightFileName;
    int32_t SpecularExponent = kDefaultExponent;
    int32_t Width = kDefaultWidth;
    int32_t Height = kDefaultHeight;
    int32_t Threads = 1;
    bool Strict = false;  // any problem in the scene files fails the run
    std::string Output;
    ImageFormat Format = ImageFormat::Png;  // --format, else by OUTPUT's ending
};

struct CommandLine {
    RenderOptions Options;
    bool HelpWanted = false;
    bool VersionWanted = false;
    std::string Error;  // the first thing wrong; empty when the command line is good
};

// One per core the machine reports, at least 1.
int32_t DefaultThreadCount();

// The arguments after the program name, read as getopt_long reads them:
// "--name value" or "--name=value", unambiguous abbreviations, "--" before
// operands that start with "-". Help, then version, win over any error.
// Not reentrant: getopt keeps its state in globals.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();
// The second line of every usage error.
std::string HelpHint();
