// Parses velmora-ocr's command line: a command, then options and files in any order.
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "verdict.h"

namespace velmora::cli {
namespace {

// Turns the command line into an Options value, or throws UsageError at the first thing it cannot
// accept. parse_options first looks for help and version, takes the command from the first
// argument, then rewrites every spelling of an option to its long name and a value. The name
// predicates decide whether the option is known, fits the command and needs a value; the parse
// helpers then convert the text. Detector settings are converted to numbers in the loop but judged
// by the library after it, so the text they came from is kept for the message. Checks that involve
// several options or the file count also wait until the loop is done.
std::int32_t parse_int(const std::string& option, const std::string& text, bool allow_negative) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll itself skips leading spaces and accepts a plus sign; testing the first character
    // refuses " 5" and "+5". A lone "-" fails on its length, and "-x" fails below because nothing
    // is converted and end stays on the "-".
    const bool digits = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) ||
                                          (allow_negative && text[0] == '-' && text.size() > 1));
    // The whole text must be consumed, so "12x" is refused. The value is compared as long long
    // before it is narrowed, so 3000000000 is an error and does not wrap to a negative number.
    if (!digits || *end != '\0' || errno == ERANGE ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw UsageError("invalid value '" + text + "' for " + option +
                         (allow_negative ? " (a whole number)" : " (a whole number, 0 or more)"));
    }
    return static_cast<std::int32_t>(value);
}

// A whole number for a setting; the library judges its range afterwards (see refuse_settings).
std::int32_t parse_setting(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Looser than parse_int: a sign is let through, so "-5" reaches the library and is refused
    // there with the accepted range. Text without digits is still caught here, because end then
    // stays on its first character; empty text needs its own test, since there *end is already the
    // terminator.
    const bool number = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
    if (!number || *end != '\0' || errno == ERANGE ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw UsageError("invalid value '" + text + "' for " + option + " (a whole number)");
    }
    return static_cast<std::int32_t>(value);
}

// The option and the text each setting came from, by the library's field numbers.
struct SettingSource {
    std::string option;
    std::string text;
};

// throws: UsageError naming the option of the first field the library refuses, with the
//   values the library takes (velmora_check_settings, so that the tool and the library never
//   disagree on a range).
void refuse_settings(const VelmoraSettings& settings, const SettingSource (&sources)[9]) {
    const char* accepted = nullptr;
    const std::int32_t field = velmora_check_settings(&settings, nullptr, &accepted);
    if (field == VELMORA_SETTING_NONE) return;
    // The library's field number is the index into sources, which is why parse_options stores each
    // source under its VELMORA_SETTING_ constant. A number outside 0 to 8 falls back to entry 0,
    // so the array is not overrun.
    const SettingSource& source = sources[field >= 0 && field < 9 ? field : 0];
    throw UsageError("invalid value '" + source.text + "' for " + source.option +
                         " (a whole number, " + accepted + ")",
                     "the defaults and ranges: velmora-ocr check --help, man velmora-ocr, "
                     "docs/cli.md");
}

float parse_threshold(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    const bool number = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
    // ERANGE counts only with a nonzero result: "1e50" overflows a float and is refused, while a
    // number so small that it becomes 0 is taken as 0. A written "inf" sets no ERANGE and passes.
    // NaN is refused explicitly because strtof accepts the word "nan".
    if (!number || *end != '\0' || std::isnan(value) || (errno == ERANGE && value != 0)) {
        throw UsageError("invalid value '" + text + "' for " + option +
                         " (a number; inf and -inf are allowed)");
    }
    return value;
}

// Names map to the library's mode codes; other text must be a whole number, negative ones
// included, and is not checked against the known codes here. So "7" passes as a single mode, but
// parse_mode refuses it inside a list.
std::int32_t parse_one_mode(const std::string& text) {
    if (text == "all") return 101;
    if (text == "noise") return 1;
    if (text == "dark") return 2;
    if (text == "blur") return 3;
    if (text == "bright") return 4;
    try {
        return parse_int("--mode", text, true);
    } catch (const UsageError&) {
        // Replaces parse_int's message, which speaks only of a whole number, with one that also
        // lists the names.
        throw UsageError("invalid value '" + text +
                         "' for --mode (all, noise, dark, blur, bright, a comma list of them, "
                         "or a number)");
    }
}

// One detector, several in a comma list (each run once, in code order; all four are one pass of
// mode 101), or a number passed to the library as it is.
std::vector<std::int32_t> parse_mode(const std::string& text) {
    // A single value skips the 1 to 4 check below, which is how "all" and other numbers get
    // through.
    if (text.find(',') == std::string::npos) return {parse_one_mode(text)};
    std::vector<std::int32_t> modes;
    std::size_t start = 0;
    // The bound is <= so that a trailing comma gives one last empty name, which parse_one_mode
    // refuses. In "noise," the comma is at 5, start becomes 6, equal to the size, and the name is
    // "". Without a trailing comma, start ends one past the size and the loop stops.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = text.substr(start, comma - start);
        const std::int32_t mode = parse_one_mode(name);
        // "all" is 101 and so is refused in a list, while the numbers 1 to 4 work like the names.
        if (mode < 1 || mode > 4) {
            throw UsageError("invalid value '" + text +
                             "' for --mode (a comma list names detectors: noise, dark, blur, "
                             "bright)");
        }
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
        start = comma + 1;
    }
    // "blur,noise,blur" collects 3 and 1, drops the repeat and is sorted to {1, 3}. As repeats are
    // already gone, a size of 4 means all four detectors.
    std::sort(modes.begin(), modes.end());
    if (modes.size() == 4) return {101};
    return modes;
}

// SIZE: bytes, or a number with K, M, G or T (powers of 1024), e.g. 512M or 8G.
std::int64_t parse_size(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    // Read as a double, so fractions work: "1.5G" is 1.5 * 1073741824 = 1610612736 bytes. What
    // follows the number is taken as the unit.
    const double value = std::strtod(text.c_str(), &end);
    double scale = 1;
    const std::string unit = end ? std::string(end) : std::string();
    if (unit == "K" || unit == "k") scale = 1024.0;
    if (unit == "M" || unit == "m") scale = 1024.0 * 1024;
    if (unit == "G" || unit == "g") scale = 1024.0 * 1024 * 1024;
    if (unit == "T" || unit == "t") scale = 1024.0 * 1024 * 1024 * 1024;
    // An unknown unit leaves scale at 1, and so does no unit at all; only the second is accepted.
    // "5MB" is therefore refused.
    const bool known = unit.empty() || scale != 1;
    const bool number = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) != 0);
    // The product must be at least 1048576, so a bare "512" is refused. The upper limit of 9e18
    // lies below the largest 64-bit value, about 9.22e18, which keeps the cast defined.
    if (!number || !known || errno == ERANGE || !(value * scale >= 1 << 20) ||
        value * scale > 9e18) {
        throw UsageError("invalid value '" + text + "' for " + option +
                         " (a size of 1M or more: bytes, or a number with K, M, G or T)");
    }
    return static_cast<std::int64_t>(value * scale);
}

bool is_setting_option(const std::string& name) {
    return name == "--blur-threshold" || name == "--impulse-range" || name == "--dark-threshold" ||
           name == "--dark-block" || name == "--bright-threshold" || name == "--bright-block";
}

// Together with is_extend_option this decides which names exist. A new option needs an entry in
// one of the two, one in takes_value if it has a value, and a branch in parse_options; that chain
// has no final else, so a name without a branch would be accepted and ignored.
bool is_check_option(const std::string& name) {
    return name == "--mode" || name == "--json" || name == "--jsonl" || name == "--annotate" ||
           name == "--report" || name == "--fail-on-defect" || name == "--jobs" ||
           name == "--files-from" || name == "--dpi" || name == "--output" || name == "--quiet" ||
           name == "--summary" || name == "--fail-on-retake" || name == "--max-pixels" ||
           name == "--max-memory" || name == "--timeout" || is_setting_option(name) ||
           is_assess_option(name);
}

bool is_extend_option(const std::string& name) {
    return name == "--cols" || name == "--rows" || name == "--white";
}

// Names missing here are plain flags: parse_options refuses "--json=1", and never takes the
// argument after a flag as its value.
bool takes_value(const std::string& name) {
    return name == "--mode" || name == "--annotate" || name == "--report" || name == "--jobs" ||
           name == "--files-from" || name == "--dpi" || name == "--cols" || name == "--rows" ||
           name == "--output" || name == "--max-pixels" || name == "--max-memory" ||
           name == "--timeout" || is_setting_option(name) || is_assess_option(name);
}

}  // namespace

// Repeated options do not add up: the later --mode or --output replaces the earlier one, while
// files accumulate in order. argc must be at least 1, since the arguments are copied from argv +
// 1.
Options parse_options(int argc, const char* const* argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    velmora_default_settings(&options.settings);
    velmora_default_assess_settings(&options.assess);
    for (const std::string& arg : args) {
        // This scan runs before any check, so help or version is answered even on an otherwise
        // wrong line; whichever comes first wins. It looks at every argument before "--", even one
        // meant as a value, so "check --output --help" shows help.
        if (arg == "--") break;
        // command is left at its default, Command::help; only help_of is narrowed.
        if (arg == "--help" || arg == "-h") {
            // "check --help" asks for the check's part of the manual.
            if (args[0] == "check") options.help_of = Command::check;
            if (args[0] == "extend") options.help_of = Command::extend;
            return options;
        }
        if (arg == "--version") {
            options.command = Command::version;
            return options;
        }
    }
    if (args.empty()) throw UsageError("no command given (check or extend)");
    if (args[0] == "check") {
        options.command = Command::check;
    } else if (args[0] == "extend") {
        options.command = Command::extend;
    } else if (!args[0].empty() && args[0][0] == '-') {
        throw UsageError("unknown option '" + args[0] +
                         "' (a command, check or extend, comes first)");
    } else {
        throw UsageError("unknown command '" + args[0] + "' (check or extend)");
    }
    const bool check = options.command == Command::check;
    SettingSource sources[9];
    // The assess options apply over the preset's defaults whatever their order on the line.
    std::int32_t engine = VELMORA_ENGINE_TESSERACT;
    std::vector<std::pair<std::string, std::string>> assess_options;
    bool cols_seen = false;
    bool rows_seen = false;
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than 2 characters and so counts as a file, which the checks below
        // treat as standard input. After "--", names that begin with a dash are files too.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // --name=value is the same as --name value.
        std::string name = arg;
        std::string value;
        bool has_value = false;
        if (arg == "-q") {
            name = "--quiet";
        } else if (arg.rfind("-o", 0) == 0 && arg.rfind("--", 0) != 0) {
            // -o FILE and -oFILE are --output FILE.
            name = "--output";
            if (arg.size() > 2) {
                value = arg.substr(2);
                has_value = true;
            }
        } else if (arg.rfind("-j", 0) == 0) {
            // -j N and -jN are --jobs N.
            name = "--jobs";
            if (arg.size() > 2) {
                value = arg.substr(2);
                has_value = true;
            }
        } else if (const auto eq = arg.find('=');
                   eq != std::string::npos && arg.rfind("--", 0) == 0) {
            // The split is at the first "=", so "--output=a=b" gives the file "a=b".
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // Two checks, so that an option of the other command is reported as not applying instead
        // of as unknown.
        if (!is_check_option(name) && !is_extend_option(name)) {
            throw UsageError("unknown option '" + name + "'");
        }
        if (check ? !is_check_option(name) : !is_extend_option(name)) {
            throw UsageError("option '" + name + "' does not apply to '" + args[0] + "'");
        }
        if (takes_value(name) && !has_value) {
            if (i + 1 >= args.size()) throw UsageError("option '" + name + "' needs a value");
            // The next argument is taken whatever it looks like, which lets "--blur-threshold -1"
            // and "--files-from -" work. Advancing i keeps it from being read again as a file or
            // option.
            value = args[++i];
        } else if (!takes_value(name) && has_value) {
            throw UsageError("option '" + name + "' takes no value");
        }
        if (name == "--mode") {
            options.modes = parse_mode(value);
        } else if (name == "--output") {
            // An empty value can arrive as "--output=" or as an empty argument. It must be
            // refused, because an empty string in Options means the option was not given.
            if (value.empty()) throw UsageError("option '--output' needs a file");
            options.output = value;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--summary") {
            options.summary_only = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--blur-threshold") {
            options.settings.blur_threshold = parse_threshold(name, value);
            sources[VELMORA_SETTING_BLUR_THRESHOLD] = {name, value};
        } else if (name == "--impulse-range") {
            // "30:225" gives low 30 and high 225. With a second colon, as in "1:2:3", the high
            // part is "2:3" and parse_setting refuses it. Both halves get their own source, so the
            // message can name LO or HI.
            const auto colon = value.find(':');
            if (colon == std::string::npos) {
                throw UsageError("invalid value '" + value +
                                 "' for --impulse-range (LO:HI, e.g. 30:225)");
            }
            options.settings.impulse_low = parse_setting(name + " LO", value.substr(0, colon));
            options.settings.impulse_high = parse_setting(name + " HI", value.substr(colon + 1));
            sources[VELMORA_SETTING_IMPULSE_LOW] = {name + " LO", value.substr(0, colon)};
            sources[VELMORA_SETTING_IMPULSE_HIGH] = {name + " HI", value.substr(colon + 1)};
        } else if (name == "--dark-threshold") {
            options.settings.dark_threshold = parse_setting(name, value);
            sources[VELMORA_SETTING_DARK_THRESHOLD] = {name, value};
        } else if (name == "--bright-threshold") {
            options.settings.bright_threshold = parse_setting(name, value);
            sources[VELMORA_SETTING_BRIGHT_THRESHOLD] = {name, value};
        } else if (name == "--dark-block") {
            options.settings.dark_block = parse_setting(name, value);
            sources[VELMORA_SETTING_DARK_BLOCK] = {name, value};
        } else if (name == "--bright-block") {
            options.settings.bright_block = parse_setting(name, value);
            sources[VELMORA_SETTING_BRIGHT_BLOCK] = {name, value};
        } else if (name == "--jsonl") {
            options.jsonl = true;
        } else if (name == "--jobs") {
            options.jobs = parse_int(name, value, false);
            // 0 is the stored default for one job per processor, so it can be had only by leaving
            // the option out.
            if (options.jobs < 1)
                throw UsageError("invalid value '" + value + "' for --jobs (1 or more)");
        } else if (name == "--dpi") {
            options.dpi = parse_int(name, value, false);
            // As with --jobs, the default 0 (the page's own resolution) cannot be typed.
            if (options.dpi < 1 || options.dpi > 2400) {
                throw UsageError("invalid value '" + value + "' for --dpi (1 to 2400)");
            }
        } else if (name == "--max-pixels") {
            char* end = nullptr;
            errno = 0;
            // Parsed as 64 bits here, as parse_int would refuse limits above 2147483647.
            const long long pixels = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) ||
                *end != '\0' || errno == ERANGE || pixels < 1) {
                throw UsageError("invalid value '" + value + "' for --max-pixels (1 or more)");
            }
            options.max_pixels = pixels;
        } else if (name == "--max-memory") {
            options.max_memory = parse_size(name, value);
        } else if (name == "--timeout") {
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // The leading digit shuts out signs, "inf" and "nan", while fractions such as "0.5"
            // pass. No errno test is needed: overflow gives a huge value above 1e6, and underflow
            // to 0 fails the test for more than 0.
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) ||
                *end != '\0' || !(seconds > 0) || seconds > 1e6) {
                throw UsageError("invalid value '" + value +
                                 "' for --timeout (seconds, more than 0)");
            }
            options.timeout = seconds;
        } else if (name == "--files-from") {
            if (value.empty()) throw UsageError("option '--files-from' needs a file (or -)");
            options.files_from = value;
        } else if (name == "--report") {
            if (value.empty()) throw UsageError("option '--report' needs a folder");
            options.report_dir = value;
        } else if (name == "--fail-on-defect") {
            options.fail_on_defect = true;
        } else if (name == "--fail-on-retake") {
            options.fail_on_retake = true;
        } else if (name == "--engine") {
            // Must come before the is_assess_option branch: --engine gets past the name checks
            // only through that predicate, so the general branch would otherwise take it.
            engine = parse_engine(value);
        } else if (is_assess_option(name)) {
            set_assess_option(name, value, options.assess);  // a bad number is refused here
            // The text is kept in command-line order to be applied again once the engine is known.
            assess_options.emplace_back(name, value);
        } else if (name == "--annotate") {
            if (value.empty()) throw UsageError("option '--annotate' needs a folder");
            options.annotate_dir = value;
        } else if (name == "--cols") {
            options.new_cols = parse_int(name, value, false);
            cols_seen = true;
        } else if (name == "--rows") {
            options.new_rows = parse_int(name, value, false);
            rows_seen = true;
        } else if (name == "--white") {
            options.white = true;
        }
    }
    refuse_settings(options.settings, sources);
    // The engine may be named after the options that adjust its defaults, so the defaults are
    // loaded here, and the stored options are set again on top. Swapping these two steps would
    // lose what the user typed.
    velmora_default_assess_settings_for(engine, &options.assess);
    for (const auto& [name, value] : assess_options) set_assess_option(name, value, options.assess);
    if (check && options.files.empty() && options.files_from.empty()) {
        throw UsageError("check needs at least one image file or folder");
    }
    if (options.json && options.jsonl) throw UsageError("--json and --jsonl exclude each other");
    // Counts for both commands, and includes a "-" given after "--".
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        throw UsageError("standard input (-) can be read only once");
    }
    if (options.files_from == "-" &&
        std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
        throw UsageError("standard input cannot hold both an image (-) and --files-from -");
    }
    // Judged only now, because the final values exist only after the engine's defaults and the
    // stored options are combined. An empty string means nothing was refused.
    if (check) {
        const std::string refused = check_assess_settings(options.assess);
        if (!refused.empty()) throw UsageError(refused, assess_settings_see());
    }
    if (!check) {
        if (options.files.size() != 2) {
            throw UsageError("extend needs exactly two files, IN and OUT (got " +
                             std::to_string(options.files.size()) + ")");
        }
        // The flags record that the options were given, so a typed 0 is not mistaken for a missing
        // option.
        if (!cols_seen || !rows_seen) throw UsageError("extend needs --cols N and --rows M");
    }
    return options;
}

std::string modes_json(const std::vector<std::int32_t>& modes) {
    // {3} gives 3 and {1, 3} gives [1, 3]. All four detectors arrive from parse_mode as the single
    // 101, so they also print as a plain number. An empty list would give [].
    if (modes.size() == 1) return std::to_string(modes[0]);
    std::string j = "[";
    for (std::size_t i = 0; i < modes.size(); ++i) {
        j += (i ? ", " : "") + std::to_string(modes[i]);
    }
    return j + "]";
}

}  // namespace velmora::cli
