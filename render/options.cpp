#include "render/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <thread>

namespace {

// Only a whole decimal number in range: no sign of "+", no blanks, no
// trailing characters, nothing that overflows.
bool ParseInteger(const std::string& text, int32_t min, int32_t max, int32_t& value) {
    int32_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

std::string RangeText(int32_t min, int32_t max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

bool ParseSize(const std::string& text, RenderOptions& options) {
    const size_t separator = text.find('x');
    if (separator == std::string::npos) return false;
    return ParseInteger(text.substr(0, separator), 1, kMaxSide, options.Width) &&
           ParseInteger(text.substr(separator + 1), 1, kMaxSide, options.Height);
}

constexpr std::array<std::string_view, 5> kValueOptions = {"--objects", "--lights", "--exponent",
                                                           "--size", "--threads"};

bool TakesValue(const std::string& name) {
    return std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end();
}

// Applies one option that takes a value; the error is empty when it fits.
std::string ApplyOption(const std::string& name, const std::string& value,
                        RenderOptions& options) {
    if (name == "--objects") {
        options.ObjectFile = value;
    } else if (name == "--lights") {
        options.LightFile = value;
    } else if (name == "--exponent") {
        if (!ParseInteger(value, kMinExponent, kMaxExponent, options.SpecularExponent)) {
            return "--exponent needs " + RangeText(kMinExponent, kMaxExponent) + ", not '" +
                   value + "'";
        }
    } else if (name == "--size") {
        if (!ParseSize(value, options)) {
            return "--size needs WxH, each " + RangeText(1, kMaxSide) + ", not '" + value + "'";
        }
    } else if (!ParseInteger(value, 1, kMaxThreads, options.Threads)) {  // --threads
        return "--threads needs " + RangeText(1, kMaxThreads) + ", not '" + value + "'";
    }
    return "";
}

std::string CheckOutput(RenderOptions& options) {
    if (options.Output.empty()) return "no OUTPUT file given";
    const auto format = ImageFormatOf(options.Output);
    if (!format) return "OUTPUT '" + options.Output + "' must end in .png or .ppm";
    options.Format = *format;
    return "";
}

}  // namespace

int32_t DefaultThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(int32_t(std::min(cores, unsigned(kMaxThreads))), 1, kMaxThreads);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.Options.Threads = DefaultThreadCount();
    // Whoever asks for help gets it, whatever else the line holds.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") line.HelpWanted = true;
    }
    if (line.HelpWanted) return line;
    for (size_t i = 0; i < arguments.size() && line.Error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--strict") {
            line.Options.Strict = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            if (!TakesValue(argument)) {
                line.Error = "unknown option '" + argument + "'";
            } else if (i + 1 == arguments.size()) {
                line.Error = argument + " needs a value";
            } else {
                line.Error = ApplyOption(argument, arguments[++i], line.Options);
            }
        } else if (line.Options.Output.empty()) {
            line.Options.Output = argument;
        } else {
            line.Error = "more than one OUTPUT: '" + line.Options.Output + "' and '" + argument +
                         "'";
        }
    }
    if (line.Error.empty()) line.Error = CheckOutput(line.Options);
    return line;
}

std::string UsageText() {
    return "usage: raytracing-render [--objects FILE] [--lights FILE] [--exponent N]\n"
           "                         [--size WxH] [--threads N] [--strict] OUTPUT\n"
           "\n"
           "Renders the scene the window would show after one Render and writes it\n"
           "to OUTPUT, a .png or a binary .ppm file.\n"
           "\n"
           "  --objects FILE  the object file (default objekt.gra)\n"
           "  --lights FILE   the light file (default svetlo.sve)\n"
           "  --exponent N    the specular exponent, 5 to 100 (default 50)\n"
           "  --size WxH      the picture size, 1x1 to 16384x16384 (default 665x561)\n"
           "  --threads N     threads that trace rows (default: one per core)\n"
           "  --strict        fail, writing nothing, if a scene file has a problem\n"
           "  --help          show this text\n";
}
