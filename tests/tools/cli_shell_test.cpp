// velmora-ocr as a shell user expects it: - for standard input, -o, -q and --summary, a comma
// list for --mode, each command's own --help, a man page that says what --help says, and
// completions that offer every option.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_support.h"

namespace fs = std::filesystem;
using namespace velmora_test;

namespace {

// The order matters: tests take element 0 as the single clean page. The seven files hold eight
// pages, so adding one damaged file gives the 9 pages in 8 files that the summary test expects.
std::vector<std::string> all_samples() {
    std::vector<std::string> paths;
    for (const char* f : {"clean.png", "noise.png", "dark-border.png", "bright-patch.png",
                          "blurred.png", "scan.tif", "letter.pdf"}) {
        paths.push_back((samples / f).string());
    }
    return paths;
}

// Each output line with the first occurrence of `from` replaced by `to`.
std::string renamed(const std::string& text, const std::string& from, const std::string& to) {
    std::string out = text;
    // Every occurrence is replaced, several on one line included. The search resumes after the
    // inserted text, so a replacement that contains `from` is not matched again. `from` must not
    // be empty: an empty string is found at every position and the loop would never end.
    for (std::size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size()) {
        out.replace(at, from.size(), to);
    }
    return out;
}

// Standard input is compared with a run on the same file by name: apart from the path, which
// becomes "-", the two reports must be byte for byte alike.
TEST_F(CliTest, DashReadsOneImageFromStandardInput) {
    const std::string noise = (samples / "noise.png").string();
    fs::create_directories(at("tmp"));
    const std::vector<std::string> env = {"env", "TMPDIR=" + at("tmp"), tool};
    // Only --jsonl is handed to the tool. "--text" stands for the default format and serves as the
    // label of a failure, so that round runs with the two arguments alone.
    for (const char* format : {"--jsonl", "--text"}) {
        std::vector<std::string> args = {"check", "-"};
        if (std::string(format) == "--jsonl") args.push_back(format);
        // TMPDIR points at an empty folder of the test's own, so a temporary file the tool forgets
        // shows up in the is_empty check below. The last argument is the path of the file fed to
        // standard input.
        const Outcome piped = run("env", concat({"TMPDIR=" + at("tmp"), tool}, args), noise);
        // Index 1 is the "-". The format, if there is one, sits after it and stays for the second
        // run.
        args[1] = noise;
        const Outcome named = velmora(args);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, renamed(named.out, noise, "-")) << format;
    }
    // The annotated copy is named after standard input; nothing is left in TMPDIR.
    const Outcome annotated =
        run("env", concat({"TMPDIR=" + at("tmp"), tool}, {"check", "--annotate", at("out"), "-"}),
            noise);
    EXPECT_EQ(annotated.status, 0) << annotated.err;
    EXPECT_TRUE(fs::exists(at("out/stdin.annotated.png")));
    EXPECT_TRUE(fs::is_empty(at("tmp")));
    // extend reads standard input too.
    const Outcome grown =
        velmora({"extend", "-", at("grown.png"), "--cols", "500", "--rows", "400"}, noise);
    EXPECT_EQ(grown.status, 0) << grown.err;
    // find gives the index where the text starts, so equality with the path's length means that
    // exactly that many characters, the path itself, come before the size. It also proves the
    // written file has the new 500 x 400 dimensions.
    EXPECT_EQ(velmora({"check", at("grown.png")}).out.find(": 500 x 400 pixels"),
              at("grown.png").size());

    struct Refused {
        std::vector<std::string> args;
        std::string input, message;
    };
    spill(at("empty"), "");
    // An empty stream is refused as an image, while the other two are refused because one stream
    // cannot be consumed twice: by two "-" arguments, or by a list of names and an image at once.
    // All of them exit with 2.
    const std::vector<Refused> refused = {
        {{"check", "-"}, at("empty"), "velmora-ocr: -: empty file, not an image\n"},
        {{"check", "-", "-"}, noise, "standard input (-) can be read only once"},
        {{"check", "--files-from", "-", "-"}, noise, "standard input cannot hold both"},
    };
    for (const Refused& r : refused) {
        const Outcome o = velmora(r.args, r.input);
        EXPECT_EQ(o.status, 2) << shown(r.args);
        EXPECT_NE(o.err.find(r.message), std::string::npos) << shown(r.args) << o.err;
    }
}

TEST_F(CliTest, OutputFileTakesTheReport) {
    const std::vector<std::string> files = all_samples();
    // The empty list is the default text format, which has no option of its own here.
    for (const std::vector<std::string>& format :
         std::vector<std::vector<std::string>>{{}, {"--json"}, {"--jsonl"}}) {
        const Outcome plain = velmora(concat(concat({"check"}, format), files));
        for (const std::string& option : {std::string("-o"), std::string("--output")}) {
            // Without this, a run that wrote nothing could pass on the report left by the round
            // before.
            fs::remove(at("report.out"));
            const Outcome to_file =
                velmora(concat(concat({"check", option, at("report.out")}, format), files));
            // The samples have defects, yet the status is 0: finding defects is not a failure of
            // the run.
            EXPECT_EQ(to_file.status, 0) << to_file.err;
            EXPECT_EQ(to_file.out, "") << option;
            EXPECT_EQ(slurp(at("report.out")), plain.out) << option << shown(format);
        }
    }
    // The short option also takes its value glued on, with no space between.
    const Outcome joined = velmora({"check", "-o" + at("joined.out"), files[0]});
    EXPECT_EQ(joined.status, 0);
    EXPECT_NE(slurp(at("joined.out")).find("clean.png: 400 x 300 pixels"), std::string::npos);

    // Never over an input, and a folder that is missing is an error of its own.
    fs::copy_file(samples / "clean.png", at("clean.png"));
    const Outcome over = velmora({"check", "-o", at("clean.png"), at("clean.png")});
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.err.find("not written, it is one of the input files"), std::string::npos);
    // The refusal must come before the output is opened for writing, since opening it would
    // already have emptied the input. Comparing the bytes with the untouched sample shows that.
    EXPECT_EQ(slurp(at("clean.png")), slurp(samples / "clean.png"));
    const Outcome missing = velmora({"check", "-o", at("no/such/dir/out"), files[0]});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no/such/dir/out: cannot create"), std::string::npos);
}

TEST_F(CliTest, QuietShowsProblemsAndSummaryShowsCounts) {
    std::vector<std::string> files = all_samples();
    const std::string png = slurp(samples / "clean.png");
    // Half the bytes keep the PNG signature, so the file is still recognised as a PNG and fails
    // later, as a corrupt one.
    spill(at("damaged.png"), png.substr(0, png.size() / 2));
    files.push_back(at("damaged.png"));
    // The counts, then the verdict's (the verdict tests' business).
    const std::regex counts(
        R"(9 pages in 8 files: 7 with defects, 1 clean, 1 not checked; \d+ ready, \d+ to retake\n$)");

    const Outcome quiet = velmora(concat({"check", "-q"}, files));
    // The damaged file alone raises the status to 2; the same samples without it exit with 0. The
    // remaining files are still checked and counted.
    EXPECT_EQ(quiet.status, 2);
    EXPECT_EQ(quiet.out.find("clean.png"), std::string::npos) << "a clean, ready page is left out";
    EXPECT_NE(quiet.out.find("noise.png: 400 x 300 pixels, 12 defects\n"), std::string::npos);
    EXPECT_NE(quiet.err.find("damaged.png: corrupt PNG"), std::string::npos) << quiet.err;
    // A search, because the problem pages are listed before the counts. The $ in the pattern keeps
    // the counts at the very end.
    EXPECT_TRUE(std::regex_search(quiet.out, counts)) << quiet.out;
    EXPECT_EQ(velmora(concat({"check", "--quiet"}, files)).out, quiet.out);

    const Outcome summary = velmora(concat({"check", "--summary"}, files));
    // A full match this time: with --summary nothing but the counts may reach standard output, and
    // the damaged file's message goes to standard error.
    EXPECT_TRUE(std::regex_match(summary.out, counts)) << summary.out;
    EXPECT_NE(summary.err.find("damaged.png: corrupt PNG"), std::string::npos);
    // One clean page alone still gives its summary line.
    EXPECT_TRUE(std::regex_match(
        velmora({"check", "-q", files[0]}).out,
        std::regex(R"(1 file: 0 with defects, 1 clean, 0 not checked; \d ready, \d to retake\n)")));

    // The text stops right before the value of "ready", which depends on the verdict, so a change
    // of verdict rules does not break this test. The page counts add up: 7 + 1 + 1 = 9.
    const std::string summary_json =
        "{\"files\": 8, \"pages\": 9, \"with_defects\": 7, "
        "\"clean\": 1, \"not_checked\": 1, \"skipped\": 0, \"ready\": ";
    // The "files" key stays, with an empty list, so a reader of the JSON finds the same top-level
    // keys with or without --summary.
    const Outcome json = velmora(concat({"check", "--json", "--summary"}, files));
    EXPECT_NE(json.out.find("\"files\": [],\n  \"summary\": " + summary_json), std::string::npos)
        << json.out;
    const std::string quiet_pages =
        parsed_pages(velmora(concat({"check", "--jsonl", "-q"}, files)).out, true);
    EXPECT_EQ(quiet_pages.find("clean.png"), std::string::npos);
    // This is matched against what parsed_pages returns, not the tool's own bytes, which is why
    // "clean" comes first here and "files" comes first in summary_json.
    EXPECT_NE(quiet_pages.find("\"summary\": {\"clean\": 1"), std::string::npos) << quiet_pages;
    EXPECT_NE(quiet_pages.find("{\"error\": \"corrupt PNG"), std::string::npos)
        << "a page that failed is a problem: kept\n"
        << quiet_pages;
    // Every --json document ends with the summary.
    EXPECT_NE(velmora(concat({"check", "--json"}, files)).out.find("\"summary\": " + summary_json),
              std::string::npos);
}

// "kind x y width height" of every record of a --jsonl run, per page, in order.
std::vector<std::string> record_lines(const std::string& jsonl) {
    // The pattern fixes the order and spacing of the keys as well as codes 1 to 4. A record
    // written in another way is skipped without an error, so a change of the JSON layout has to be
    // made here too.
    const std::regex record(
        R"re(\{"kind": "(\w+)", "code": [1-4], "x": (-?\d+), "y": (-?\d+), "width": (-?\d+), "height": (-?\d+)\})re");
    std::vector<std::string> pages;
    std::istringstream lines(jsonl);
    std::string line;
    while (std::getline(lines, line)) {
        std::string found;
        // A record of kind dark at 0, 0 and 5 by 300 becomes "dark 0 0 5 300; ". The closing "; "
        // on each lets the texts of two runs be joined by plain concatenation.
        for (std::sregex_iterator m(line.begin(), line.end(), record), end; m != end; ++m) {
            found += (*m)[1].str() + " " + (*m)[2].str() + " " + (*m)[3].str() + " " +
                     (*m)[4].str() + " " + (*m)[5].str() + "; ";
        }
        // A line without records still adds an empty string, which keeps index i on the same page
        // across runs with different modes.
        pages.push_back(found);
    }
    return pages;
}

TEST_F(CliTest, ModeTakesACommaListOfDetectors) {
    const std::vector<std::string> files = all_samples();
    const auto run_mode = [&](const std::string& mode) {
        const Outcome r = velmora(concat({"check", "--jsonl", "--mode", mode}, files));
        EXPECT_EQ(r.status, 0) << mode << r.err;
        return r.out;
    };
    const std::vector<std::string> dark = record_lines(run_mode("dark"));
    const std::vector<std::string> blur = record_lines(run_mode("blur"));
    const std::vector<std::string> both = record_lines(run_mode("dark,blur"));
    // An assertion that stops the test, since the loop below indexes dark and blur with both's
    // size.
    ASSERT_EQ(both.size(), dark.size());
    for (std::size_t i = 0; i < both.size(); ++i) {
        // The combined run must give exactly the dark records followed by the blur records, so
        // running detectors together changes neither what they find nor the order of their codes.
        EXPECT_EQ(both[i], dark[i] + blur[i]) << "page " << i;
    }
    EXPECT_EQ(run_mode("blur,dark"), run_mode("dark,blur")) << "run in code order";
    EXPECT_EQ(run_mode("blur,dark,blur"), run_mode("dark,blur")) << "each once";
    EXPECT_EQ(run_mode("bright,noise,dark,blur"), run_mode("all"));
    // Scores come from the pass that measured them; the others stay "not run".
    const std::string scored = run_mode("noise,blur");
    EXPECT_NE(scored.find("\"scores\": {\"blur_variance\": 11.7"), std::string::npos) << scored;
    // -1 marks a detector that did not run, as opposed to 0, which would mean it ran and found
    // nothing. Noise did run, so its count may not be -1 on any page.
    EXPECT_NE(scored.find("\"dark_blocks\": -1, \"bright_blocks\": -1"), std::string::npos);
    EXPECT_EQ(scored.find("\"impulse_count\": -1"), std::string::npos);
    const Outcome json = velmora({"check", "--json", "--mode", "dark,blur", files[0]});
    // The names are turned into their numeric codes in the JSON: dark is 2 and blur is 3.
    EXPECT_NE(json.out.find("\"mode\": [2, 3],"), std::string::npos);

    for (const std::string bad :
         {"dark,", ",dark", "dark,all", "dark,9", "dark,,blur", "dark,fog"}) {
        // An empty item at the start, middle or end, "all" inside a list, and an unknown number or
        // name each make the whole list invalid; the valid part is not run.
        const Outcome r = velmora({"check", "--mode", bad, files[0]});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("for --mode"), std::string::npos) << bad << r.err;
    }
}

// The options a help text lists: every word starting with - or -- at the start of an option
// line.
std::set<std::string> listed_options(const std::string& help) {
    std::set<std::string> found;
    // An option line has exactly four spaces before the dash, so deeper or running text is passed
    // over. An upper-case value may follow, then a second spelling: "    -o FILE, --output FILE"
    // gives both -o and --output.
    const std::regex option_line(R"(^    (-[-\w]+)(?:[ =][A-Z:]+)?(?:, (-[-\w]+))?)");
    std::istringstream lines(help);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, option_line)) continue;
        found.insert(m[1].str());
        if (m[2].matched) found.insert(m[2].str());
    }
    return found;
}

TEST_F(CliTest, EachCommandsHelpIsItsOwnPart) {
    const std::string whole = velmora({"--help"}).out;
    const Outcome check = velmora({"check", "--help"});
    // The short -h is used here, so both spellings of the help option are exercised after a
    // command.
    const Outcome extend = velmora({"extend", "-h"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(extend.status, 0);
    const std::set<std::string> check_options = listed_options(check.out);
    const std::set<std::string> extend_options = listed_options(extend.out);
    for (const std::string o : {"--mode", "-o", "--output", "-q", "--quiet", "--summary", "--dpi",
                                "--dark-block", "--help"}) {
        EXPECT_EQ(check_options.count(o), 1u) << o << "\n" << check.out;
    }
    for (const std::string o : {"--cols", "--rows", "--white"}) {
        EXPECT_EQ(check_options.count(o), 0u) << o;
        EXPECT_EQ(extend_options.count(o), 1u) << o;
    }
    EXPECT_EQ(extend_options.count("--mode"), 0u);
    // An upper bound on size catches a command that prints the whole manual, which the presence
    // checks above would not notice.
    EXPECT_LT(check.out.size(), whole.size() * 3 / 4);
    EXPECT_EQ(check.out.find("EXIT STATUS"), std::string::npos);
    // Every option of the parts is in the whole manual.
    const std::set<std::string> all = listed_options(whole);
    for (const std::string& o : check_options) EXPECT_EQ(all.count(o), 1u) << o;
    for (const std::string& o : extend_options) EXPECT_EQ(all.count(o), 1u) << o;
}

// The detectors' settings in --help with their defaults and the values the library takes (the
// tool asks the library for both, so a wrong field or a lost range shows here).
TEST_F(CliTest, HelpGivesEachSettingsDefaultAndRange) {
    const std::string help = velmora({"check", "--help"}).out;
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"--blur-threshold F", "(default 150; any number but NaN, inf and -inf allowed)"},
        {"--impulse-range LO:HI", "(default 30:225; LO 0 to 256, HI -1 to 255)"},
        {"--dark-threshold N", "(default 50; 0 to 256)"},
        {"--dark-block N", "(default 20; 1 or more)"},
        {"--bright-threshold N", "(default 251; 0 to 256)"},
        {"--bright-block N", "(default 10; 1 or more)"}};
    for (const auto& [option, values] : settings) {
        // The four spaces and the trailing space tie the match to the option's own entry rather
        // than to a mention in other text.
        const auto at = help.find("    " + option + " ");
        ASSERT_NE(at, std::string::npos) << option << "\n" << help;
        // The entry runs to the next line that starts with a long option. For the last entry find
        // returns npos, and substr cuts the resulting huge length at the end of the text.
        const std::string entry = help.substr(at, help.find("\n    --", at + 1) - at);
        EXPECT_NE(entry.find(values), std::string::npos) << entry;
    }
}

// The man page's text with roff's requests and escapes taken out.
std::string man_text(const std::string& roff) {
    std::string text;
    std::istringstream lines(roff);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            // Drops the five characters of .SH, space and opening quote, and the closing quote:
            // .SH "NAME" has 10 characters, so 4 are kept from index 5. Headings must therefore be
            // quoted in the man page.
            text += line.substr(5, line.size() - 6) + "\n";
            continue;
        }
        if (!line.empty() && line[0] == '.') continue;
        // \& shields a text line that begins with a dot from being read as a request. It is
        // removed only after the request test above, or such a line would be dropped.
        line = std::regex_replace(line, std::regex(R"(^\\&)"), "");
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        // Backslashes are restored last. Done earlier, \e followed by a hyphen would turn into \-
        // and lose its backslash in the hyphen step.
        line = std::regex_replace(line, std::regex(R"(\\e)"), "\\");
        // Empty lines get no indentation, matching the help text, which is compared as a whole.
        text += (line.empty() ? "" : "    ") + line + "\n";
    }
    return text;
}

TEST_F(CliTest, ManPageSaysWhatHelpSays) {
    const std::string roff = slurp(VELMORA_MAN_PAGE);
    ASSERT_FALSE(roff.empty()) << VELMORA_MAN_PAGE;
    EXPECT_NE(roff.find(".TH VELMORA\\-OCR 1 "), std::string::npos);
    // Headings lose their indentation in --help already; body lines keep four spaces.
    const std::string help = velmora({"--help"}).out;
    // Strict equality: any edit of the help text needs the same edit in the man page, and the
    // other way round.
    EXPECT_EQ(man_text(roff), help);
    // And man itself reads it without a warning, when it is installed.
    const Outcome shown_page = run("sh", {"-c",
                                          "command -v groff >/dev/null || exit 77; "
                                          "groff -man -Tutf8 -ww -z \"$0\" 2>&1",
                                          VELMORA_MAN_PAGE});
    // Status 77 is the script's own sign that groff is not installed, and the check is then left
    // out. Otherwise the output must be empty: -z suppresses the formatted page and 2>&1 brings
    // the warnings into it.
    if (shown_page.status != 77) {
        EXPECT_EQ(shown_page.status, 0);
        EXPECT_EQ(shown_page.out, "");
    }
}

TEST_F(CliTest, CompletionsOfferEveryOption) {
    const fs::path completions = fs::path(VELMORA_COMPLETIONS_DIR);
    // bash: the completion function itself, run as bash runs it.
    const auto complete = [&](const std::string& line) {
        // Rebuilds the variables bash sets before calling a completion function. read drops a
        // trailing space, so an empty word is added for it: "velmora-ocr " gives two words and
        // COMP_CWORD 1, the word about to be typed.
        const std::string script =
            "source \"$0\"; read -ra COMP_WORDS <<<\"$1\"; "
            "[[ $1 == *' ' ]] && COMP_WORDS+=(''); "
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _velmora_ocr; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"";
        const Outcome r =
            run("bash", {"-c", script, (completions / "velmora-ocr.bash").string(), line});
        EXPECT_EQ(r.status, 0) << line << r.err;
        std::set<std::string> words;
        std::istringstream lines(r.out);
        for (std::string w; std::getline(lines, w);) {
            // With no candidates printf still prints one blank line, which must not count as a
            // word.
            if (!w.empty()) words.insert(w);
        }
        return words;
    };
    const std::set<std::string> check_options = complete("velmora-ocr check -");
    for (const std::string& o : listed_options(velmora({"check", "--help"}).out)) {
        EXPECT_EQ(check_options.count(o), 1u) << "bash misses " << o;
    }
    for (const std::string& o : listed_options(velmora({"extend", "--help"}).out)) {
        EXPECT_EQ(complete("velmora-ocr extend -").count(o), 1u) << "bash misses " << o;
    }
    EXPECT_EQ(complete("velmora-ocr "),
              (std::set<std::string>{"check", "extend", "--help", "--version"}));
    EXPECT_EQ(complete("velmora-ocr check --mode d"), std::set<std::string>{"dark"});
    // Each candidate repeats the part of the list already typed, because the shell replaces the
    // whole word and not only the piece after the comma.
    EXPECT_EQ(complete("velmora-ocr check --mode dark,b"),
              (std::set<std::string>{"dark,blur", "dark,bright"}));
    // A name already in the list is not offered again.
    EXPECT_EQ(complete("velmora-ocr check --mode dark,"),
              (std::set<std::string>{"dark,all", "dark,noise", "dark,blur", "dark,bright"}));
    EXPECT_EQ(complete("velmora-ocr check --mode blur,dark,b"),
              std::set<std::string>{"blur,dark,bright"});
    // zsh and fish: every long option is named.
    const std::string zsh = slurp(completions / "_velmora-ocr");
    const std::string fish = slurp(completions / "velmora-ocr.fish");
    for (const std::string& o : listed_options(velmora({"--help"}).out)) {
        // Short options are passed over here; only the long names are looked up in these two
        // files.
        if (o.rfind("--", 0) != 0) continue;
        EXPECT_NE(zsh.find(o), std::string::npos) << "zsh misses " << o;
        // fish declares a long option as -l and the name without its dashes, so --dpi is looked
        // for as "-l dpi".
        EXPECT_NE(fish.find("-l " + o.substr(2)), std::string::npos) << "fish misses " << o;
    }
    // fish: its own completion engine on the file, when fish is installed.
    const Outcome fished =
        run("sh", {"-c",
                   "command -v fish >/dev/null || exit 77; fish -c \"source $0; "
                   "complete -C 'velmora-ocr check --su'; complete -C 'velmora-ocr extend --w'; "
                   "complete -C 'velmora-ocr check --wh'; "
                   "complete -C 'velmora-ocr check --mode dark,'; "
                   "complete -C 'velmora-ocr check --mode=blur,dark,b'\"",
                   (completions / "velmora-ocr.fish").string()});
    if (fished.status != 77) {
        // The answers of all five queries run together in order, each candidate with a tab and its
        // description. The third query, --wh after check, must add nothing.
        EXPECT_EQ(fished.out,
                  "--summary\tonly the summary\n--white\tpaint the added pixels white\n"
                  "dark,all\tdetectors to run\ndark,blur\tdetectors to run\n"
                  "dark,bright\tdetectors to run\ndark,noise\tdetectors to run\n"
                  "--mode=blur,dark,bright\tdetectors to run\n")
            << "--white belongs to extend only; after a comma the names not listed yet";
    }
    // zsh: its own completion system in an interactive shell, with the folder in fpath as the
    // README's ~/.zshrc line puts it there.
    const auto zsh_complete = [&](const std::string& line) {
        // -f keeps the user's startup files from influencing the result, and the time limit stops
        // a shell that waits for input from hanging the tests.
        const Outcome r = run("sh", {"-c",
                                     "command -v zsh >/dev/null || exit 77; "
                                     "timeout 60 zsh -f \"$0\" \"$1\" \"$2\"",
                                     VELMORA_ZSH_COMPLETE, completions.string(), line});
        return std::pair<int, std::string>(r.status, r.out);
    };
    // The first query also tells whether zsh is there. The status is part of the compared pair, so
    // a failed run with the right text does not pass.
    const std::pair<int, std::string> zsh_modes = zsh_complete("velmora-ocr check --mode dark,");
    if (zsh_modes.first != 77) {
        EXPECT_EQ(zsh_modes, std::make_pair(0, std::string("dark,all\ndark,blur\ndark,bright\n"
                                                           "dark,noise\n")));
        EXPECT_EQ(zsh_complete("velmora-ocr check --mode=noise,b"),
                  std::make_pair(0, std::string("--mode=noise,blur\n--mode=noise,bright\n")));
        EXPECT_EQ(zsh_complete("velmora-ocr ext"), std::make_pair(0, std::string("extend\n")));
        EXPECT_EQ(zsh_complete("velmora-ocr check --fail-on-r"),
                  std::make_pair(0, std::string("--fail-on-retake\n")));
    }
    for (const char* shell : {"zsh", "fish"}) {
        const std::string file =
            (completions / (shell == std::string("zsh") ? "_velmora-ocr" : "velmora-ocr.fish"))
                .string();
        // -n makes the shell parse the file without executing it. This finds syntax errors in
        // parts that the queries above never reach.
        const Outcome syntax = run("sh", {"-c",
                                          std::string("command -v ") + shell +
                                              " >/dev/null || exit 77; " + shell + " -n \"$0\"",
                                          file});
        if (syntax.status != 77) {
            EXPECT_EQ(syntax.status, 0) << shell << syntax.err;
        }
    }
}

}  // namespace
