/*
 * Turns the argument words into a CommandLine: options with their values, the output name, and at
 * most one error. ParseCommandLine lets getopt_long split the words, and passes values to
 * ApplyOption, operands to TakeOperand and rejected words to DescribeBadOption. CheckOutput comes
 * last, because the format may depend on the output name and on a --format given anywhere on the
 * line. Nothing here prints or exits; the caller acts on the result.
 */
#include "render/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <thread>

namespace {

// Values getopt_long returns; above any character, so no short option clashes.
enum OptionCode : int {
    kOperand = 1,  // in-order mode hands operands over as this code
    // Shared by -h and --help, so both reach the same branch.
    kHelp = 'h',
    // Codes from here on belong to long options only. DescribeBadOption relies on that by testing
    // for kObjects or above, so a new long option goes after this one.
    kObjects = 256,
    kLights,
    kExponent,
    kSize,
    kThreads,
    kStrict,
    kFormat,
    kVersion,
};

// With a null flag pointer, getopt_long returns the last field of the matching entry. The closing
// entry of nulls ends the table, and the loops in this file skip it by its null name.
constexpr option kLongOptions[] = {
    {"objects", required_argument, nullptr, kObjects},
    {"lights", required_argument, nullptr, kLights},
    {"exponent", required_argument, nullptr, kExponent},
    {"size", required_argument, nullptr, kSize},
    {"threads", required_argument, nullptr, kThreads},
    {"strict", no_argument, nullptr, kStrict},
    {"format", required_argument, nullptr, kFormat},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// "-": operands come back in place, whatever POSIXLY_CORRECT says; ":": the
// errors are ours to word, and a missing value is told from an unknown option.
constexpr char kShortOptions[] = "-:h";

// A code without a table entry is taken for the character of a short option.
std::string LongName(int code) {
    for (const option& known : kLongOptions) {
        if (known.name && known.val == code) return std::string("--") + known.name;
    }
    return "-" + std::string(1, char(code));
}

// Only a whole decimal number in range: no sign of "+", no blanks, no
// trailing characters, nothing that overflows.
bool ParseInteger(std::string_view text, int32_t min, int32_t max, int32_t& value) {
    // Parsed into a local, so value keeps its old content when the text is refused.
    int32_t parsed = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use: for "12x" stop is short of the end,
    // and empty text gives an error. "-5" does parse, and is left to the range test.
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end || parsed < min || parsed > max) return false;
    value = parsed;
    return true;
}

std::string RangeText(int32_t min, int32_t max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

bool ParseSize(std::string_view text, RenderOptions& options) {
    // Splits at the first "x", lower case only: "640x480" gives 640 and 480, while "640x480x2"
    // leaves "480x2" for the height, which ParseInteger refuses.
    const size_t separator = text.find('x');
    if (separator == std::string::npos) return false;
    return ParseInteger(text.substr(0, separator), 1, kMaxSide, options.Width) &&
           ParseInteger(text.substr(separator + 1), 1, kMaxSide, options.Height);
}

// For instance "--exponent needs a whole number from 5 to 100, not '3'".
std::string Refusal(int code, const std::string& needs, const std::string& value) {
    return LongName(code) + " needs " + needs + ", not '" + value + "'";
}

// Applies one option that takes a value; the error is empty when it fits.
std::string ApplyOption(int code, const std::string& value, RenderOptions& options,
                        bool& formatGiven) {
    // "--objects=" arrives as an empty string, not as a missing value. The other options need no
    // such test, since their own checks refuse empty text.
    if ((code == kObjects || code == kLights) && value.empty()) {
        return LongName(code) + " needs a value";
    }
    if (code == kObjects) {
        options.ObjectFile = value;
    } else if (code == kLights) {
        options.LightFile = value;
    } else if (code == kExponent) {
        if (!ParseInteger(value, kMinExponent, kMaxExponent, options.SpecularExponent)) {
            return Refusal(code, RangeText(kMinExponent, kMaxExponent), value);
        }
    } else if (code == kSize) {
        if (!ParseSize(value, options)) {
            return Refusal(code, "WxH, each " + RangeText(1, kMaxSide), value);
        }
    } else if (code == kThreads) {
        if (!ParseInteger(value, 1, kMaxThreads, options.Threads)) {
            return Refusal(code, RangeText(1, kMaxThreads), value);
        }
    } else if (value == "png" || value == "ppm") {  // --format
        options.Format = value == "png" ? ImageFormat::Png : ImageFormat::Ppm;
        // Tells CheckOutput to keep this format whatever the output name ends in.
        formatGiven = true;
    } else {
        return Refusal(code, "png or ppm", value);
    }
    return "";
}

// An option getopt_long could not take. Only a long option's fault leaves
// optopt 0, and then argument is the word it was given as.
std::string DescribeBadOption(int result, const std::string& argument) {
    // getopt_long returns ":" for a missing value and leaves the option's code in optopt.
    if (result == ':') return LongName(optopt) + " needs a value";
    if (optopt == kHelp || optopt >= kObjects) {  // "--strict=yes": no short form has a value
        return "option '" + LongName(optopt) + "' takes no value";
    }
    if (optopt != 0) return "unknown option '-" + std::string(1, char(optopt)) + "'";
    // Compared without its value, as a prefix: "--s=1" becomes "--s", which fits --size and
    // --strict and so is ambiguous. A prefix that fits one option only is accepted by getopt_long
    // itself.
    const std::string name = argument.substr(0, argument.find('='));
    const auto matches =
        std::count_if(std::begin(kLongOptions), std::end(kLongOptions), [&](const option& known) {
            return known.name && std::string("--").append(known.name).starts_with(name);
        });
    if (matches > 1) return "option '" + name + "' is ambiguous";
    return "unknown option '" + name + "'";
}

void TakeOperand(const std::string& operand, CommandLine& line) {
    // The first operand becomes the output; a further one is an error, unless an earlier error is
    // already kept.
    if (line.Options.Output.empty()) {
        line.Options.Output = operand;
    } else if (line.Error.empty()) {
        line.Error = "more than one OUTPUT: '" + line.Options.Output + "' and '" + operand + "'";
    }
}

std::string CheckOutput(RenderOptions& options, bool formatGiven) {
    if (options.Output.empty()) return "no OUTPUT file given";
    // Standard output has no ending to judge by, so without --format the default format stays.
    if (formatGiven || options.Output == kStandardOutputName) return "";
    const auto format = ImageFormatOf(options.Output);
    if (!format) {
        return "OUTPUT '" + options.Output + "' must end in .png or .ppm (or give --format)";
    }
    options.Format = *format;
    return "";
}

}  // namespace

int32_t DefaultThreadCount() {
    // May be 0 when the number is unknown, which the clamp turns into 1. Taking the minimum while
    // still unsigned keeps the conversion to int32_t in range.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(int32_t(std::min(cores, unsigned(kMaxThreads))), 1, kMaxThreads);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    line.Options.Threads = DefaultThreadCount();
    // getopt_long takes pointers to mutable characters, so argv points into these copies. words
    // must not change once the pointers are taken.
    std::vector<std::string> words = arguments;
    // getopt_long skips the first word as the program's name, and the arguments come without one.
    words.insert(words.begin(), kProgramName);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // Ends the array as main's argv ends; argc does not count it.
    argv.push_back(nullptr);
    const int argc = int(words.size());
    bool formatGiven = false;
    // The parser's position lives in global variables, so two threads must not parse at the same
    // time.
    optind = 0;  // glibc: start afresh, as for a new program
    opterr = 0;
    for (int result;
         (result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        std::string error;
        if (result == kOperand) {
            TakeOperand(optarg, line);
        } else if (result == kHelp) {
            line.HelpWanted = true;
        } else if (result == kVersion) {
            line.VersionWanted = true;
        } else if (result == kStrict) {
            line.Options.Strict = true;
        } else if (result == '?' || result == ':') {
            // optind has moved past a faulty long option, so the word before it is the one to
            // quote. For a short option it may not have, but then optopt is set and the word goes
            // unused.
            error = DescribeBadOption(result, words[size_t(optind - 1)]);
        } else {
            error = ApplyOption(result, optarg, line.Options, formatGiven);
        }
        // The first error is kept, and the loop goes on so that a later --help or --version still
        // counts.
        if (line.Error.empty()) line.Error = error;
    }
    for (int i = optind; i < argc; ++i) TakeOperand(words[size_t(i)], line);  // after "--"
    if (line.Error.empty()) line.Error = CheckOutput(line.Options, formatGiven);
    return line;
}

std::string UsageText() {
    // Limits and defaults are written out as plain text, so a change to constants such as kMaxSide
    // or kMinExponent has to be repeated here.
    return "usage: raytracing-render [--objects FILE] [--lights FILE] [--exponent N]\n"
           "                         [--size WxH] [--threads N] [--strict]\n"
           "                         [--format png|ppm] OUTPUT\n"
           "\n"
           "Renders the scene the window would show after one Render and writes it\n"
           "to OUTPUT, a .png or a binary .ppm file, or to standard output for '-'.\n"
           "\n"
           "  --objects FILE  the object file (default objekt.gra)\n"
           "  --lights FILE   the light file (default svetlo.sve)\n"
           "  --exponent N    the specular exponent, 5 to 100 (default 50)\n"
           "  --size WxH      the canvas, 1x1 to 16384x16384 (default 665x561),\n"
           "                  one scene unit per pixel: a bigger size shows more\n"
           "                  of the scene, not more detail\n"
           "  --threads N     threads that trace rows (default: one per core)\n"
           "  --strict        fail, writing nothing, if a scene file has a problem\n"
           "  --format F      png or ppm, whatever OUTPUT's name (default: by its\n"
           "                  ending; png for '-')\n"
           "  -h, --help      show this text\n"
           "  --version       show the program's version\n"
           "\n"
           "An option's value may follow as the next word or after '='; '--' ends\n"
           "the options. Exit status: 0 written, 1 failed, 2 bad command line.\n";
}

std::string VersionText() {
    // RAYTRACING_VERSION must be a string literal, as it is joined to its neighbours at compile
    // time.
    return std::string(kProgramName) + " " RAYTRACING_VERSION "\n";
}

std::string HelpHint() {
    return "Try '" + std::string(kProgramName) + " --help' for more information.";
}
