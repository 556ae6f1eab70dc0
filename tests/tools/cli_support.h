// What the tool's end-to-end tests share: running a program, scratch folders, file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora_test {

namespace fs = std::filesystem;

inline const std::string tool = VELMORA_TOOL_PATH;
inline const std::string generator = VELMORA_GENERATOR_PATH;
inline const fs::path samples = VELMORA_SAMPLES_DIR;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void spill(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A command line as a failure message shows it.
inline std::string shown(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    return line;
}

inline std::vector<std::string> concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A scratch folder per test, under the build tree.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(VELMORA_SCRATCH_DIR) /
               (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    // Standard input is `input` (a file), /dev/null unless given.
    Outcome run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "/dev/null") const {
        std::string command = quote(program);
        for (const std::string& a : args) command += " " + quote(a);
        command +=
            " >" + quote(at("stdout.txt")) + " 2>" + quote(at("stderr.txt")) + " <" + quote(input);
        Outcome result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(at("stdout.txt"));
        result.err = slurp(at("stderr.txt"));
        return result;
    }
    Outcome velmora(const std::vector<std::string>& args,
                    const std::string& input = "/dev/null") const {
        return run(tool, args, input);
    }

    // The page objects of the tool's output (a --json document, or --jsonl lines), each as
    // compact JSON with sorted keys on a line of its own, parsed by Python's strict UTF-8
    // decoder and JSON parser; "INVALID: reason" when the output is not valid.
    std::string parsed_pages(const std::string& output, bool lines) const {
        spill(at("output.json"), output);
        const std::string script =
            "import json, sys\n"
            "raw = open(sys.argv[1], 'rb').read()\n"
            "try:\n"
            "    text = raw.decode('utf-8')\n"
            "    pages = [json.loads(l) for l in text.splitlines()] if sys.argv[2] == 'lines' "
            "else json.loads(text)['files']\n"
            "except Exception as e:\n"
            "    print('INVALID:', e); sys.exit(0)\n"
            "for p in pages: print(json.dumps(p, sort_keys=True, ensure_ascii=False))\n";
        const Outcome r =
            run("python3", {"-c", script, at("output.json"), lines ? "lines" : "doc"});
        return r.status == 0 ? r.out : "INVALID: python3 failed: " + r.err;
    }

    fs::path dir_;
};

}  // namespace velmora_test
