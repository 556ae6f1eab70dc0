"""The examples of README.md and docs/*.md, taken out of the Markdown and run as a reader would
run them: in a copy of the repository, one terminal session from the first document to the
last, each program with what the documents say it needs.

Fenced blocks of these languages are examples: sh/bash/shell/console, python, js/javascript,
c and csharp. Other fences (text, json, cmake, html, none) are not run. An HTML comment on the
lines right above a fence steers it:

    <!-- docs-test: skip (REASON) -->   not run; the reason is required
    <!-- docs-test: continues -->       a Python, JavaScript or C block that goes on from the
                                        previous block of its language in the same document
    <!-- docs-test: given NAMES -->     the names a fragment uses without defining (see GIVEN)
    <!-- docs-test: file NAME -->       also written to NAME in the repository's copy, where
                                        a later shell block uses it

Several can share one comment, separated by ";". A `text` block that follows an example after a
single line ending in "prints" or "prints:" is the example's expected output. In a shell block
whose lines start with "$ ", each such command's output is compared with the lines after it,
"..." standing for any number of lines.

Shown outputs are never typed: `bash scripts/regen-docs.sh` runs every example as the docs stage
does and writes what each printed into its document in place of what it showed (see
`regenerate`: the "..." lines stay where the lines around them are still found), so that a
change of the tool's words, the samples or the calibration is one command and a reviewed diff.

How each language runs:
- shell: bash with -e and pipefail in the repository's copy; exported variables carry over to
  the next block (the same terminal), the working folder does not (each block starts at the
  repository's root). HOME is a scratch folder.
- python: `PYTHONPATH=python /usr/bin/python3 FILE` from the repository's root, as the docs say.
- js: an ES module (`.mjs`), or CommonJS (`.cjs`) when its first line is a comment naming a
  `.cjs` file, run by node in a folder where the package that scripts/build-wasm.sh packed
  (build/wasm/velmora-ocr-core-*.tgz) is installed.
- c: compiled with `cc -std=c99 -Wall -Wextra -Werror` against include/ and linked with the
  library of build/release; a block without main() is the body of a function given `pixels`,
  `rows` and `cols` of a 320 x 240 RGB page, `handle(kind, x, y)` (prints) and `use(block)`,
  and is run once.
- csharp: compiled by Mono's mcs against build/release/dotnet/Velmora.OcrCore.dll and run by mono.
After every block, no file may have appeared in a source folder of the copy (a recipe that
leaves build files in python/, say), only at its root and in build/, dist/ and out/.
"""

from __future__ import annotations

import dataclasses
import difflib
import os
import re
import shutil
import subprocess
from pathlib import Path

LANGUAGES = {
    "sh": "shell", "bash": "shell", "shell": "shell", "console": "shell",
    "python": "python", "py": "python",
    "js": "js", "javascript": "js", "mjs": "js",
    "c": "c",
    "csharp": "csharp", "cs": "csharp", "c#": "csharp",
}
MARKER = re.compile(r"^\s*<!--\s*docs-test:\s*(.*?)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)```\s*([\w#+-]*)\s*$")
# Output folders a recipe may write into (beside the repository's root itself).
OUTPUT_FOLDERS = {"build", "dist", "out", ".docs-test"}

# What a fragment may be given, per language.
GIVEN = {
    "js": {
        "imageData": "const imageData = { data: new Uint8Array(320 * 240).fill(60), width: 320, "
                     "height: 240, channels: 1 };\nimageData.data.fill(0, 0, 320 * 20);\n",
    },
}
# Around a C block without main(), which runs once on a gray RGB page of 320 x 240 (3 bytes a
# pixel, as the docs' fragments take it) with a dark band along its top.
C_PRELUDE = """#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "velmora_ocr_core.h"
static inline void handle(int32_t kind, int32_t x, int32_t y) {
    printf("defect %d at %d,%d\\n", (int)kind, (int)x, (int)y);
}
static inline void use(unsigned char* block) { (void)block; }
static void example(const unsigned char* pixels, int32_t rows, int32_t cols) {
    (void)pixels; (void)rows; (void)cols;
"""
C_MAIN = """}
int main(void) {
    static unsigned char page[240 * 320 * 3];
    memset(page, 60, sizeof page);
    memset(page, 0, 20 * 320 * 3);
    example(page, 240, 320);
    return 0;
}
"""


class DocsError(Exception):
    """A document whose examples or markers cannot be read as this runner reads them."""


@dataclasses.dataclass
class Example:
    document: str           # its path, relative to the repository
    line: int               # the line of its opening fence, from 1
    language: str           # one of LANGUAGES' values
    code: str
    skip: str | None = None  # the reason, when it is not run
    continues: bool = False
    given: tuple = ()
    file: str | None = None
    expected: str | None = None  # the output it prints, from the `text` block after it
    # Where the block's own lines and its `text` block's lines are in the document: (index of
    # the first line, index after the last, the fence's indentation), 0-based.
    body: tuple = (0, 0, "")
    expected_body: tuple | None = None

    @property
    def name(self) -> str:
        return f"{self.document}:{self.line}"


def read_markers(lines: list[str], before: int) -> dict:
    """The docs-test markers on the lines right above line `before` (blank lines between
    allowed)."""
    found: dict = {}
    i = before - 1
    while i >= 0 and (not lines[i].strip() or MARKER.match(lines[i])):
        match = MARKER.match(lines[i])
        if match:
            # Markers are separated by ";" outside the parentheses of a reason.
            items = re.findall(r"(?:[^;(]|\([^)]*\))+", match.group(1))
            for item in filter(None, (part.strip() for part in items)):
                word, _, rest = item.partition(" ")
                rest = rest.strip()
                if word == "skip":
                    reason = re.fullmatch(r"\((.+)\)", rest)
                    if not reason:
                        raise DocsError(f"line {i + 1}: a skip says why: skip (REASON)")
                    found["skip"] = reason.group(1)
                elif word == "continues" and not rest:
                    found["continues"] = True
                elif word == "given" and rest:
                    found["given"] = tuple(rest.split())
                elif word == "file" and rest:
                    found["file"] = rest
                else:
                    raise DocsError(f"line {i + 1}: unknown docs-test marker {item!r}")
        i -= 1
    return found


def extract(text: str, document: str) -> list[Example]:
    """The examples of one Markdown document, in order, with their markers and outputs."""
    lines = text.splitlines()
    blocks = []  # (line index of the fence, tag, code, index after the closing fence)
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        indent, tag = match.group(1), match.group(2).lower()
        body = []
        j = i + 1
        while j < len(lines) and not re.match(rf"^{re.escape(indent)}```\s*$", lines[j]):
            body.append(lines[j][len(indent):] if lines[j].startswith(indent) else lines[j].lstrip())
            j += 1
        if j == len(lines):
            raise DocsError(f"{document}:{i + 1}: a fence that is never closed")
        blocks.append((i, tag, "\n".join(body) + "\n", j + 1, indent))
        i = j + 1
    examples = []
    for n, (start, tag, code, end, indent) in enumerate(blocks):
        try:
            markers = read_markers(lines, start)
        except DocsError as error:
            raise DocsError(f"{document}: {error}") from None
        if tag not in LANGUAGES:
            if markers:
                raise DocsError(f"{document}:{start + 1}: docs-test marker on a {tag or 'plain'} block")
            continue
        example = Example(document, start + 1, LANGUAGES[tag], code, **markers,
                          body=(start + 1, end - 1, indent))
        if example.continues and not any(e.language == example.language for e in examples):
            raise DocsError(f"{example.name}: continues, but no earlier {tag} block")
        if n + 1 < len(blocks) and blocks[n + 1][1] == "text":
            between = [l.strip() for l in lines[end:blocks[n + 1][0]] if l.strip()]
            if len(between) == 1 and re.search(r"\bprints:?$", between[0]):
                example.expected = blocks[n + 1][2]
                example.expected_body = (blocks[n + 1][0] + 1, blocks[n + 1][3] - 1,
                                         blocks[n + 1][4])
        examples.append(example)
    return examples


def documents(root: Path) -> list[Path]:
    """README.md first (a reader starts there), then docs/*.md by name."""
    return [root / "README.md", *sorted((root / "docs").glob("*.md"))]


def all_examples(root: Path) -> list[Example]:
    found = []
    for path in documents(root):
        found += extract(path.read_text(encoding="utf-8"), str(path.relative_to(root)))
    return found


def matches(expected: str, actual: str) -> bool:
    """Whether the output equals the expected lines, each "..." line standing for any number of
    lines; trailing spaces do not count."""
    if not expected.strip():
        return not actual.strip()
    want = [l.rstrip() for l in expected.rstrip("\n").split("\n")]
    have = [l.rstrip() for l in actual.rstrip("\n").split("\n")] if actual.strip() else []
    pattern = "".join(r"(?:[^\n]*\n)*?" if l.strip() == "..." else re.escape(l) + r"\n" for l in want)
    return re.fullmatch(pattern, "".join(l + "\n" for l in have)) is not None


def regenerate(expected: str, actual: str) -> tuple[str, list[str]]:
    """`expected` rewritten so that it shows `actual`: unchanged when it matches; else, when it
    has "..." lines, each run of shown lines between them is put where the most alike run of
    `actual`'s lines is (in order, of the same length; alike by difflib's ratio, line by line),
    so that the figures move and the elisions stay; with no "..." (or a run that no longer fits),
    `actual` itself. Also the warnings a reader should look at: shown lines replaced by lines
    that are little alike, which is where the output changed its shape."""
    if matches(expected, actual):
        return expected, []
    want = [l.rstrip() for l in expected.rstrip("\n").split("\n")] if expected.strip() else []
    have = [l.rstrip() for l in actual.rstrip("\n").split("\n")] if actual.strip() else []
    whole = "".join(l + "\n" for l in have)
    if "..." not in (l.strip() for l in want):
        return whole, []
    runs: list[list[str]] = [[]]
    for line in want:
        if line.strip() == "...":
            runs.append([])
        else:
            runs[-1].append(line)
    opens, closes = not runs[0], not runs[-1]  # the output starts / ends with "..."
    runs = [run for run in runs if run]
    n = len(have)
    if sum(map(len, runs)) > n:
        return whole, ["the output is shorter than the lines shown: written out whole"]
    alike = {}

    def window(r: int, start: int) -> float:
        if (r, start) not in alike:
            alike[(r, start)] = sum(difflib.SequenceMatcher(None, a, b).ratio()
                                    for a, b in zip(runs[r], have[start:start + len(runs[r])]))
        return alike[(r, start)]

    # best[r][p]: the best total with runs r.. placed at or after line p; runs are separated by
    # at least the "..." between them, which may stand for no line.
    last = len(runs)
    best = [[float("-inf")] * (n + 2) for _ in range(last + 1)]
    choice = [[-1] * (n + 2) for _ in range(last + 1)]
    for p in range(n + 1):
        best[last][p] = 0.0
    for r in range(last - 1, -1, -1):
        size = len(runs[r])
        for p in range(n, -1, -1):
            # A run may start later than p, except the first when the output starts with it.
            later = best[r][p + 1] if opens or r > 0 else float("-inf")
            here = float("-inf")
            if p + size <= n and (r < last - 1 or closes or p + size == n):
                here = window(r, p) + best[r + 1][p + size]
            if here > float("-inf") and here >= later:
                best[r][p], choice[r][p] = here, p
            else:
                best[r][p], choice[r][p] = later, choice[r][p + 1]
    if best[0][0] == float("-inf"):
        return whole, ["the lines shown no longer fit the output: written out whole"]
    out: list[str] = ["..."] if opens else []
    warnings = []
    p = 0
    for r in range(last):
        start = choice[r][p]
        for a, b in zip(runs[r], have[start:start + len(runs[r])]):
            if difflib.SequenceMatcher(None, a, b).ratio() < 0.6:
                warnings.append(f"shown {a[:70]!r} is now {b[:70]!r}")
        out += have[start:start + len(runs[r])]
        p = start + len(runs[r])
        if r < last - 1 or closes:
            out.append("...")
    text = "".join(l + "\n" for l in out)
    if not matches(text, actual):  # cannot happen with the placement above; kept as a guard
        return whole, ["the elided lines do not match: written out whole"]
    return text, warnings


def session_text(steps: list[tuple[str, str]]) -> str:
    """A terminal session's block from its commands and outputs (the inverse of `sessions`)."""
    return "".join("$ " + command + output for command, output in steps)


REGENERATE = ("if the new output is right, `bash scripts/regen-docs.sh` writes every shown "
              "output from a real run into its document")


def shown_diff(shown: str, printed: str) -> str:
    return "\n".join(difflib.unified_diff(shown.splitlines(), printed.splitlines(),
                                          "documented", "printed", lineterm=""))


def sessions(code: str) -> list[tuple[str, str]] | None:
    """A shell block written as a terminal session ("$ " before each command): its commands
    with the output shown after each; None for a plain block of commands. A command runs on
    over the following lines until bash reads it as complete."""
    lines = code.rstrip("\n").split("\n")
    if not lines or not lines[0].startswith("$ "):
        return None
    result = []
    i = 0
    while i < len(lines):
        command = [lines[i][2:]]
        i += 1
        while i < len(lines) and not complete("\n".join(command)):
            command.append(lines[i])
            i += 1
        output = []
        while i < len(lines) and not lines[i].startswith("$ "):
            output.append(lines[i])
            i += 1
        result.append(("\n".join(command) + "\n", "\n".join(output) + "\n" if output else ""))
    return result


def complete(command: str) -> bool:
    return subprocess.run(["bash", "-n"], input=command, text=True, capture_output=True).returncode == 0


def copy_tree(root: Path, target: Path) -> None:
    """The repository's files (tracked and new, not ignored) copied into `target`, their times
    kept; `target`'s build/ stays (so that builds there are incremental from run to run),
    everything else in it goes."""
    target.mkdir(parents=True, exist_ok=True)
    for entry in target.iterdir():
        if entry.name != "build":
            shutil.rmtree(entry) if entry.is_dir() and not entry.is_symlink() else entry.unlink()
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout
    for name in sorted(set(filter(None, listed.decode().split("\0")))):
        source = root / name
        if not source.exists() or name.split("/")[0] == "build":
            continue  # deleted in the work tree, or a build file
        (target / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, target / name, follow_symlinks=False)


def snapshot(tree: Path) -> set[str]:
    """The files below the source folders of the copy (not its root's own files, not the output
    folders, not the bytecode caches Python writes beside any module a command imports)."""
    files = set()
    for top in tree.iterdir():
        if top.is_dir() and top.name not in OUTPUT_FOLDERS:
            files |= {str(p.relative_to(tree)) for p in top.rglob("*")
                      if "node_modules" not in p.parts and "__pycache__" not in p.parts}
    return files


class Runner:
    """Runs examples in order in one scratch folder: `tree` (the repository's copy), `home`
    and the session's state."""

    def __init__(self, root: Path, scratch: Path, jobs: int = 4, timeout: int = 900,
                 regenerating: bool = False):
        self.root = root
        # Regenerating: a shown output that differs is kept in `rewrites` (document -> [(first
        # line, after the last, indentation, new text)]) for `write_rewrites`, not an error.
        self.regenerating = regenerating
        self.rewrites: dict = {}
        self.warnings: list[str] = []
        self.scratch = scratch
        self.tree = scratch / "tree"
        self.home = scratch / "home"
        self.work = scratch / "work"
        self.state = scratch / "session.sh"
        self.timeout = timeout
        self.programs: dict = {}   # (document, language) -> (code so far, its output)
        for folder in (self.home, self.work):
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
        self.state.write_text("")
        copy_tree(root, self.tree)
        self.sources = snapshot(self.tree)
        env = {k: v for k, v in os.environ.items()
               if k not in ("PYTHONPATH", "VELMORA_OCR_CORE_LIBRARY", "LD_LIBRARY_PATH", "PKG_CONFIG_PATH")}
        env.update(HOME=str(self.home), PIP_DISABLE_PIP_VERSION_CHECK="1", NO_COLOR="1",
                   VELMORA_JOBS=str(jobs), CMAKE_BUILD_PARALLEL_LEVEL=str(jobs))
        self.env = env

    @property
    def build(self) -> Path:
        return self.tree / "build" / "release"

    def run(self, command: list, cwd: Path, env: dict | None = None, stdin: str | None = None) -> str:
        done = subprocess.run(command, cwd=cwd, env=env or self.env, input=stdin, text=True,
                              capture_output=True, timeout=self.timeout)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(map(str, command))} exited with {done.returncode}\n"
                                 f"--- stdout\n{done.stdout}--- stderr\n{done.stderr}")
        return done.stdout

    def example(self, example: Example) -> None:
        output = getattr(self, f"run_{example.language}")(example)
        if example.expected is not None and not matches(example.expected, output):
            if self.regenerating:
                self.rewrite(example, example.expected_body, *regenerate(example.expected, output))
            else:
                raise AssertionError(f"{example.name} prints otherwise than documented:\n"
                                     f"{shown_diff(example.expected, output)}\n{REGENERATE}")
        left = sorted(snapshot(self.tree) - self.sources)
        self.sources |= set(left)  # blamed on this block only
        if left:
            raise AssertionError(f"{example.name} left files in the source folders: {left[:10]}")

    def rewrite(self, example: Example, where: tuple, text: str, warnings: list[str]) -> None:
        self.rewrites.setdefault(example.document, []).append((*where, text))
        self.warnings += [f"{example.name}: {w}" for w in warnings]

    def write_rewrites(self) -> list[str]:
        """Writes the regenerated outputs into the repository's documents (not the copy's);
        the names of the blocks written."""
        written = []
        for document, rewrites in self.rewrites.items():
            path = self.root / document
            text = path.read_text(encoding="utf-8")
            # The places were read from the copy made at the start: the same text, or none.
            if text != (self.tree / document).read_text(encoding="utf-8"):
                self.warnings.append(f"{document}: edited while the examples ran; not written, "
                                     "run again")
                continue
            lines = text.split("\n")
            for first, after, indent, new in sorted(rewrites, reverse=True):
                lines[first:after] = [indent + l if l else l for l in new.rstrip("\n").split("\n")]
                written.append((document, first))  # `first` is the fence's line, from 1
            path.write_text("\n".join(lines), encoding="utf-8")
        return [f"{document}:{line}" for document, line in sorted(written)]

    def program(self, example: Example, code: str) -> tuple[str, str]:
        """The whole program of a block (with the blocks it continues in front) and what that
        earlier part printed, which the block's expected output leaves out."""
        key = (example.document, example.language)
        earlier, printed = self.programs.get(key, ("", "")) if example.continues else ("", "")
        return earlier + code, printed

    def remember(self, example: Example, program: str, printed: str, output: str) -> str:
        """Keeps the program for the blocks that continue it; the part of `output` that is the
        block's own."""
        self.programs[(example.document, example.language)] = (program, output)
        return output[len(printed):] if output.startswith(printed) else output

    def write_file(self, example: Example) -> None:
        if example.file:
            (self.tree / example.file).write_text(example.code)

    # ---- the languages ----------------------------------------------------------------------

    def shell(self, code: str) -> str:
        script = (f"set -eo pipefail\nsource {self.state}\ncd {self.tree}\n"
                  f"trap 'export -p | grep -v -E \"^declare -x (PWD|OLDPWD|SHLVL|_)=\" > {self.state}' EXIT\n"
                  f"{code}")
        done = subprocess.run(["bash", "-c", script], cwd=self.tree, env=self.env, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=self.timeout)
        if done.returncode != 0:
            raise AssertionError(f"exited with {done.returncode}:\n{code}\n--- output\n{done.stdout[-6000:]}")
        return done.stdout

    def run_shell(self, example: Example) -> str:
        steps = sessions(example.code)
        if steps is None:
            return self.shell(example.code)
        regenerated, warnings = [], []
        for command, shown in steps:
            output = self.shell(command)
            if not matches(shown, output) and not self.regenerating:
                raise AssertionError(f"{example.name}: $ {command.strip()}\n"
                                     f"{shown_diff(shown, output)}\n{REGENERATE}")
            text, notes = regenerate(shown, output)
            regenerated.append((command, text))
            warnings += notes
        if regenerated != steps:
            self.rewrite(example, example.body, session_text(regenerated), warnings)
        return ""

    def run_python(self, example: Example) -> str:
        self.write_file(example)
        code, printed = self.program(example, example.code)
        path = self.work / f"example-{Path(example.document).stem}-{example.line}.py"
        path.write_text(code)
        env = dict(self.env, PYTHONPATH="python", PYTHONDONTWRITEBYTECODE="1")
        output = self.run(["/usr/bin/python3", str(path)], self.tree, env)
        return self.remember(example, code, printed, output)

    def package_folder(self) -> Path:
        folder = self.work / "js"
        if not (folder / "node_modules" / "velmora-ocr-core").is_dir():
            tarballs = sorted((self.tree / "build" / "wasm").glob("velmora-ocr-core-*.tgz"))
            if not tarballs:
                raise AssertionError("no build/wasm/velmora-ocr-core-*.tgz: the docs build it with "
                                     "bash scripts/build-wasm.sh before the package's examples")
            folder.mkdir(exist_ok=True)
            self.run(["npm", "install", "--offline", "--no-audit", "--no-fund", "--loglevel=error",
                      str(tarballs[-1])], folder)
        return folder

    def run_js(self, example: Example) -> str:
        self.write_file(example)
        prelude = "".join(GIVEN["js"][name] for name in example.given)
        code, printed = self.program(example, prelude + example.code)
        folder = self.package_folder()
        # CommonJS when the block names itself so ("// host.cjs" on its first line).
        suffix = ".cjs" if re.match(r"//\s*\S+\.cjs\s*$", example.code.split("\n")[0]) else ".mjs"
        path = folder / f"example-{Path(example.document).stem}-{example.line}{suffix}"
        path.write_text(code)
        return self.remember(example, code, printed, self.run(["node", str(path)], folder))

    def run_c(self, example: Example) -> str:
        self.write_file(example)
        code, printed = self.program(example, example.code)
        if re.search(r"\bmain\s*\(", code):
            source = code
        else:
            source = C_PRELUDE + code + C_MAIN
        path = self.work / f"example-{Path(example.document).stem}-{example.line}.c"
        path.write_text(source)
        program = path.with_suffix("")
        library = self.build / "src"
        self.run(["cc", "-std=c99", "-Wall", "-Wextra", "-Werror", f"-I{self.tree / 'include'}",
                  str(path), f"-L{library}", "-lvelmora_ocr_core", f"-Wl,-rpath,{library}", "-o",
                  str(program)], self.work)
        return self.remember(example, code, printed, self.run([str(program)], self.work))

    def run_csharp(self, example: Example) -> str:
        self.write_file(example)
        folder = self.work / f"cs-{Path(example.document).stem}-{example.line}"
        folder.mkdir(exist_ok=True)
        binding = self.build / "dotnet" / "Velmora.OcrCore.dll"
        if not binding.is_file():
            raise AssertionError(f"no {binding}: the docs build it (cmake --build build/release) first")
        shutil.copy(binding, folder)
        (folder / "Example.cs").write_text(example.code)
        self.run(["mcs", "-nologo", f"-r:{binding}", "-out:Example.exe", "Example.cs"], folder)
        env = dict(self.env, LD_LIBRARY_PATH=str(self.build / "src"))
        return self.run(["mono", "Example.exe"], folder, env)
