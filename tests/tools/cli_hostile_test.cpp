// velmora-ocr against hostile inputs (made by fuzz/hostile_files.py at small scale), each beside a
// good page: every page is checked or is one error line, no file takes another's result with it,
// budgets and timeouts hold, nothing blocks, and names cannot reach the terminal raw.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include <string>
#include <vector>

#include "cli_support.h"

using namespace velmora_test;

namespace {

const std::string good = (samples / "clean.png").string();
const std::string good_line = good + ": 400 x 300 pixels, no defects\n";

class HostileTest : public CliTest {
  protected:
    // One of the generator's files, written into this test's folder (each test runs in a
    // process of its own, side by side with the others).
    std::string hostile(const std::string& name) const {
        const std::string command = std::string(VELMORA_PYTHON) + " " +
                                    quote(VELMORA_HOSTILE_GENERATOR) + " " + quote(dir_.string()) +
                                    " " + quote(name) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "fuzz/hostile_files.py failed";
        return (dir_ / name).string();
    }
    // The tool under a wall-clock limit of its own, so that a blocking read fails the test.
    Outcome bounded(const std::vector<std::string>& args,
                    const std::string& input = "/dev/null") const {
        return run("timeout", concat({"60", tool}, args), input);
    }
};

TEST_F(HostileTest, EachHostileFileIsOneErrorLineAndTheGoodPageIsStillChecked) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::string reason;  // what its one error line says, after "PATH: "
    };
    const std::vector<Case> cases = {
        // The scan stops halfway and an EOI marker follows: refused, not grey pixels.
        {"truncated-eoi.jpg", {}, "corrupt JPEG (pixels: damaged data)"},
        {"truncated-iend.png", {}, "corrupt PNG (pixels: damaged data)"},
        {"locked.pdf", {}, "encrypted PDF (it needs a password): not read"},
        // A few kB that grow poppler's state stack without bound: the child runs out.
        {"deep-state.pdf", {"--max-memory", "64M"}, "PDF page 1: needs more than 0.0671 GB"},
        // 10^8 fills: the child is killed at the timeout.
        {"nested-forms.pdf", {"--timeout", "1"}, "PDF page 1: gave up after 1 s"},
        // Its decoder holds every coefficient: refused from the header, a baseline one is not.
        {"progressive.jpg", {"--max-memory", "32M"}, "image of 1600 x 1600 pixels needs about"},
    };
    for (const Case& c : cases) {
        const std::string path = hostile(c.file);
        for (const bool fail_on_defect : {false, true}) {
            std::vector<std::string> args = concat({"check", path, good}, c.options);
            if (fail_on_defect) args.push_back("--fail-on-defect");
            const Outcome r = bounded(args);
            EXPECT_EQ(r.status, 2) << shown(args) << r.err;
            EXPECT_EQ(count_lines(r.err), 1u) << shown(args) << r.err;
            EXPECT_EQ(r.err.rfind("velmora-ocr: " + path + ": " + c.reason, 0), 0u)
                << shown(args) << r.err;
            EXPECT_NE(r.out.find(good_line), std::string::npos) << shown(args) << r.out;
            EXPECT_NE(r.out.find("2 files: 0 with defects, 1 clean, 1 not checked; "),
                      std::string::npos)
                << r.out;
        }
    }
    const Outcome baseline = bounded({"check", "--max-memory", "32M", hostile("baseline.jpg")});
    EXPECT_EQ(baseline.status, 0) << baseline.err;
    EXPECT_NE(baseline.out.find(": 1600 x 1600 pixels, "), std::string::npos) << baseline.out;
}

TEST_F(HostileTest, TenThousandAndOnePagesAreAllChecked) {
    // Pages 1 to 10,000 are white, page 10,001 black (a defect: nothing to measure blur on).
    const std::string path = hostile("many-pages.tif");
    const Outcome r = bounded({"check", "--jsonl", "--fail-on-defect", path, good});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_lines(r.out), 10002u);
    const std::string last = "{\"path\": \"" + path + "\", \"page\": 10001, \"rows\": 1";
    EXPECT_NE(r.out.find(last), std::string::npos);
    EXPECT_NE(r.out.find("\"page\": 10001, \"rows\": 1, \"cols\": 1, \"channels\": 1, \"records\": "
                         "[{\"kind\": \"blur\""),
              std::string::npos);
    EXPECT_NE(r.out.find("{\"path\": \"" + good + "\", \"page\": 1, \"rows\": 300"),
              std::string::npos);
}

TEST_F(HostileTest, FifosAreReportedNotRead) {
    ASSERT_EQ(::mkfifo(at("pipe.png").c_str(), 0600), 0);
    fs::create_directories(at("folder"));
    ASSERT_EQ(::mkfifo(at("folder/pipe.png").c_str(), 0600), 0);
    fs::copy_file(good, at("folder/good.png"));
    const std::string fifo_error = "velmora-ocr: " + at("pipe.png") +
                                   ": is a FIFO (named pipe), not a regular file: not read\n";

    // Named: an error of the run.
    const Outcome named = bounded({"check", at("pipe.png"), good});
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(named.err, fifo_error);
    EXPECT_NE(named.out.find(good_line), std::string::npos) << named.out;
    // Listed: the same.
    spill(at("list.txt"), at("pipe.png") + "\n" + good + "\n");
    const Outcome listed = bounded({"check", "--files-from", "-"}, at("list.txt"));
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.err, fifo_error);
    EXPECT_NE(listed.out.find(good_line), std::string::npos) << listed.out;
    // In a folder: a note, skipped as no image file.
    const Outcome walked = bounded({"check", at("folder")});
    EXPECT_EQ(walked.status, 0) << walked.err;
    EXPECT_EQ(walked.err,
              "velmora-ocr: " + at("folder/pipe.png") + ": a FIFO, not a regular file: skipped\n");
    EXPECT_NE(walked.out.find(at("folder/good.png") + ": 400 x 300 pixels, no defects\n"),
              std::string::npos);
}

TEST_F(HostileTest, TheWalkReportsWhatItCannotExamine) {
    fs::create_directories(at("in"));
    fs::copy_file(good, at("in/good.png"));
    fs::create_symlink("loop-b", at("in/loop-a"));
    fs::create_symlink("loop-a", at("in/loop-b"));
    fs::create_symlink("nowhere", at("in/dangling"));
    const Outcome r = bounded({"check", at("in")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find("velmora-ocr: " + at("in/loop-a") + ": cannot examine it: symbolic link loop\n"),
        std::string::npos)
        << r.err;
    EXPECT_NE(
        r.err.find("velmora-ocr: " + at("in/loop-b") + ": cannot examine it: symbolic link loop\n"),
        std::string::npos);
    EXPECT_NE(r.err.find("velmora-ocr: " + at("in/dangling") +
                         ": dangling symbolic link, not followed\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(at("in/good.png") + ": 400 x 300 pixels, no defects\n"),
              std::string::npos);

    // A page below a path longer than the system takes (made through descriptors).
    const std::string make_deep =
        "import os, sys\n"
        "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
        "for _ in range(20):\n"
        "    os.mkdir('d' * 240, dir_fd=fd)\n"
        "    down = os.open('d' * 240, os.O_RDONLY, dir_fd=fd); os.close(fd); fd = down\n"
        "out = os.open('page.png', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)\n"
        "os.write(out, open(sys.argv[2], 'rb').read())\n";
    fs::create_directories(at("deep"));
    ASSERT_EQ(run(VELMORA_PYTHON, {"-c", make_deep, at("deep"), good}).status, 0);
    const Outcome deep = bounded({"check", at("deep"), good});
    run("rm", {"-rf", at("deep")});  // rm walks by descriptors; std::filesystem does not
    EXPECT_EQ(deep.status, 2);
    EXPECT_EQ(count_lines(deep.err), 1u) << deep.err;
    EXPECT_NE(deep.err.find(": cannot examine it: File name too long\n"), std::string::npos)
        << deep.err;
    EXPECT_NE(deep.out.find(good_line), std::string::npos) << deep.out;
}

TEST_F(HostileTest, RefusedBombsTakeNothingOfTheAddressSpaceAtAnyNumberOfJobs) {
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
    // Eight 38-byte lossless WebP files that claim 16,383 x 16,383 pixels (refused by their
    // estimate) beside a good page, under an address-space limit of the budget plus the fixed
    // overhead docs/cli.md gives: 160 MB and 8 MB a worker. A worker that allocated for a
    // refused page (libvips's loader makes a whole canvas with the header) would fail here.
    std::string bomb = "RIFF" + std::string("\x1e\0\0\0", 4) + "WEBPVP8L" +
                       std::string("\x12\0\0\0\x2f\xfe\xbf\xff\x0f", 9) + std::string(13, '\0');
    ASSERT_EQ(bomb.size(), 38u);
    fs::create_directories(at("in"));
    for (int i = 1; i <= 8; ++i) spill(at("in/bomb" + std::to_string(i) + ".webp"), bomb);
    fs::copy_file(good, at("in/good.png"));
    // Header-only BMP and PGM files that claim 16,000 x 16,000 pixels: refused from the
    // header, before their decoders would make the page buffer.
    std::string bmp = "BM" + std::string(52, '\0');
    for (const auto& [at_byte, value] : {std::pair{10, 54}, {14, 40}, {18, 16000}, {22, 16000}}) {
        for (int k = 0; k < 4; ++k) bmp[at_byte + k] = static_cast<char>((value >> (8 * k)) & 255);
    }
    bmp[26] = 1;
    bmp[28] = 24;
    spill(at("in/bomb.bmp"), bmp);
    spill(at("in/bomb.pgm"), "P5\n# a comment\n16000 16000\n255\n");
    const std::string refusal =
        ": image of 16383 x 16383 pixels needs about 6.17 GB to read and check, over the limit of "
        "0.0671 GB "
        "(--max-memory)\n";
    for (const int jobs : {1, 8}) {
        SCOPED_TRACE("-j " + std::to_string(jobs));
        const long kilobytes = (64 + 160 + 8 * jobs) * 1024L;
        const Outcome r =
            run("sh", {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"", "sh",
                       tool, "check", "--max-memory", "64M", "-j", std::to_string(jobs), at("in")});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.out.find(at("in/good.png") + ": 400 x 300 pixels, no defects\n"),
                  std::string::npos)
            << r.out;
        std::string expected;
        for (const char* name : {"in/bomb.bmp", "in/bomb.pgm"}) {
            expected += "velmora-ocr: " + at(name) +
                        ": image of 16000 x 16000 pixels needs about 2.82 GB to read and check, "
                        "over the limit of 0.0671 GB (--max-memory)\n";
        }
        for (int i = 1; i <= 8; ++i)
            expected += "velmora-ocr: " + at("in/bomb" + std::to_string(i) + ".webp") + refusal;
        EXPECT_EQ(r.err, expected);
        EXPECT_NE(r.out.find("11 files: 0 with defects, 1 clean, 10 not checked"),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(HostileTest, WhatTheWalkCannotReadIsAFileNotCheckedInEveryOutput) {
    // A page without read permission and a folder that cannot be listed, beside a good page.
    // Permission bits do not stop root: as root the tool runs as nobody (setpriv).
    fs::create_directories(at("in/sub"));
    fs::copy_file(good, at("in/good.png"));
    fs::copy_file(good, at("in/locked.png"));
    fs::copy_file(good, at("in/sub/page.png"));
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(at("in"), fs::perms::all);
    fs::permissions(at("in/locked.png"), fs::perms::none);
    fs::permissions(at("in/sub"), fs::perms::none);
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (run("setpriv", {"--version"}).status != 0) GTEST_SKIP() << "root, and no setpriv";
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        if (run(prefix[0], concat(std::vector<std::string>(prefix.begin() + 1, prefix.end()),
                                  {tool, "--version"}))
                .status != 0) {
            GTEST_SKIP() << "nobody cannot run the tool here (a parent folder of the build is "
                            "closed to other users)";
        }
    }
    const auto as_user = [&](const std::vector<std::string>& args) {
        return run("timeout", concat(concat({"60"}, prefix), concat({tool, "check"}, args)));
    };
    const std::string locked_error = "cannot open: Permission denied";
    const std::string sub_error = "cannot read the folder: Permission denied";

    const Outcome lines = as_user({"--jsonl", "--summary", at("in")});
    const Outcome listed = as_user({"--jsonl", at("in")});
    EXPECT_EQ(listed.status, 2);
    const std::string pages = parsed_pages(listed.out, true);
    EXPECT_NE(pages.find("{\"error\": \"" + locked_error + "\", \"path\": \"" +
                         at("in/locked.png") + "\"}"),
              std::string::npos)
        << pages;
    EXPECT_NE(pages.find("{\"error\": \"" + sub_error + "\", \"path\": \"" + at("in/sub") + "\"}"),
              std::string::npos)
        << pages;
    EXPECT_NE(pages.find("\"path\": \"" + at("in/good.png") + "\""), std::string::npos);
    EXPECT_EQ(count_lines(pages), 3u) << pages;
    // On standard error once each, as a damaged image is.
    EXPECT_EQ(listed.err, "velmora-ocr: " + at("in/locked.png") + ": " + locked_error +
                              "\nvelmora-ocr: " + at("in/sub") + ": " + sub_error + "\n");
    EXPECT_NE(lines.out.find("\"files\": 3, \"pages\": 3,"), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("\"not_checked\": 2"), std::string::npos) << lines.out;

    const Outcome json = as_user({"--json", at("in")});
    const std::string files = parsed_pages(json.out, false);
    EXPECT_EQ(count_lines(files), 3u) << json.out;
    EXPECT_NE(files.find(sub_error), std::string::npos) << files;
    EXPECT_NE(json.out.find("\"not_checked\": 2"), std::string::npos) << json.out;

    const Outcome text = as_user({at("in")});
    EXPECT_NE(text.out.find("3 files: 0 with defects, 1 clean, 2 not checked"), std::string::npos)
        << text.out;
    fs::permissions(at("in/sub"), fs::perms::owner_all);
}

TEST_F(HostileTest, AListThatIsNoListEndsWithOneError) {
    const Outcome r = bounded({"check", good, "--files-from", "/dev/zero"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "velmora-ocr: /dev/zero: line 1 is longer than 4096 bytes: the rest of the "
              "list is not read\n");
    EXPECT_NE(r.out.find(good_line), std::string::npos) << r.out;
}

TEST_F(HostileTest, ControlCharactersInNamesAreEscaped) {
    // A name that would colour the terminal red and forge a report line of its own.
    const std::string forged = "names/evil.png: 400 x 300 pixels, no defects";
    fs::create_directories(at("x\x1b[31mred\n" + forged.substr(0, 5)));
    const std::string evil = at("x\x1b[31mred\n" + forged);
    fs::copy_file(good, evil);
    const std::string shown_evil = at("x\\x1b[31mred\\x0a" + forged);
    const Outcome r = bounded({"check", evil});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind(shown_evil + ": 400 x 300 pixels, no defects\n", 0), 0u) << r.out;
    // Its line, its scores, verdict and measures lines, no more.
    EXPECT_EQ(count_lines(r.out), 4u) << r.out;

    // On standard error too, for a file that fails; JSON keeps the name as it is.
    spill(evil, "not an image");
    const Outcome bad = bounded({"check", evil, good});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(count_lines(bad.err), 1u) << bad.err;
    EXPECT_EQ(bad.err.rfind("velmora-ocr: " + shown_evil + ": not a PNG", 0), 0u) << bad.err;
    const Outcome json = bounded({"check", "--jsonl", evil});
    EXPECT_NE(json.out.find("x\\u001b[31mred\\nnames/evil.png"), std::string::npos) << json.out;
}

}  // namespace

namespace {

TEST_F(HostileTest, AListIsReadAsTheRunGoes) {
    // The list is a FIFO this test writes: the second path goes in only after the first page's
    // result came out, which a tool that read the whole list first would never print.
    ASSERT_EQ(::mkfifo(at("list").c_str(), 0600), 0);
    const std::string command =
        "timeout 60 " + quote(tool) + " check --jsonl --files-from " + quote(at("list")) + " 2>&1";
    std::FILE* output = ::popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::FILE* list = std::fopen(at("list").c_str(), "w");
    ASSERT_NE(list, nullptr);
    std::fprintf(list, "%s\n", good.c_str());
    std::fflush(list);
    char line[4096] = {};
    const bool first = std::fgets(line, sizeof line, output) != nullptr;
    std::fprintf(list, "%s\n", (samples / "noise.png").c_str());
    std::fclose(list);
    const std::string head = line;
    std::string rest;
    while (std::fgets(line, sizeof line, output)) rest += line;
    const int status = ::pclose(output);
    ASSERT_TRUE(first);
    EXPECT_EQ(head.rfind("{\"path\": \"" + good + "\", \"page\": 1", 0), 0u) << head;
    EXPECT_EQ(WEXITSTATUS(status), 0) << rest;
    EXPECT_EQ(rest.rfind("{\"path\": \"" + (samples / "noise.png").string() + "\", \"page\": 1", 0),
              0u)
        << rest;
}

}  // namespace
