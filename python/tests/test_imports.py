"""The package's modules import one another without a circle: every import counts, at the top,
inside a function or under TYPE_CHECKING, so a circle cannot hide behind a late import."""

import ast
import textwrap
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parent.parent / "velmora_ocr_core"


def imports_of(source: str, package: str, modules: set) -> set:
    """The package's modules that a module's source imports, by name ("__init__" for the
    package itself, where a name is taken from it)."""

    def inside(name: str) -> bool:
        return name == package or name.startswith(package + ".")

    found = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Import):
            # import pkg, import pkg._x: the part after the package's name.
            parts = [alias.name[len(package):].lstrip(".") for alias in node.names
                     if inside(alias.name)]
            found |= {part.split(".")[0] or "__init__" for part in parts}
        elif isinstance(node, ast.ImportFrom) and (node.level or inside(node.module or "")):
            base = node.module or ""
            if not node.level:
                base = base[len(package):].lstrip(".")
            if base:
                found.add(base.split(".")[0])
                continue
            # from . import _x, name: a module each, or a name from the package itself.
            names = {alias.name for alias in node.names}
            found |= names & modules
            if names - modules:
                found.add("__init__")
    return found & modules


def import_graph(folder: Path) -> dict:
    modules = {path.stem for path in folder.glob("*.py")}
    return {path.stem: imports_of(path.read_text(), folder.name, modules) - {path.stem}
            for path in sorted(folder.glob("*.py"))}


def circles(graph: dict) -> list:
    """Every strongly connected group of more than one module (Tarjan's algorithm), sorted."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(groups)


def test_the_package_has_no_import_circle():
    graph = import_graph(PACKAGE)
    assert "_types" in graph and graph["_command"], "the package's modules were not read"
    assert circles(graph) == []


@pytest.mark.parametrize("files, expected", [
    # A late import inside a function closes a circle as well as one at the top.
    ({"a": "from .b import f\n", "b": "def g():\n    from .a import h\n"}, [["a", "b"]]),
    # So does one seen only by type checkers.
    ({"a": "from typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    from .b import B\n",
      "b": "from . import a\n"}, [["a", "b"]]),
    # The package's name spelled out, through three modules.
    ({"a": "import pkg.b\n", "b": "from pkg.c import x\n", "c": "from pkg import a\n"},
     [["a", "b", "c"]]),
    # The package itself: a module that imports it, imported by its __init__.
    ({"__init__": "from .a import x\n", "a": "import pkg\n"}, [["__init__", "a"]]),
    # A chain, a module importing itself and a namesake from outside are no circle.
    ({"a": "from .b import x\nfrom . import a\n", "b": "import c\nfrom .c import y\n",
      "c": "import pkgextra\nfrom pkgextra import a\n"}, []),
])
def test_circles_are_found_however_imported(tmp_path, files, expected):
    folder = tmp_path / "pkg"
    folder.mkdir()
    for name, source in files.items():
        (folder / f"{name}.py").write_text(textwrap.dedent(source))
    assert circles(import_graph(folder)) == expected
