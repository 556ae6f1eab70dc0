"""PDF pages read by PyMuPDF in a child process, as the velmora-ocr tool reads them (libqpdf and
poppler): a page that is one image gives that image's own pixels, any other page is rendered at
its largest image's resolution or at 300 dpi, or every page at a dpi given. MuPDF's time and
memory cannot be bounded from the file (looking at what a page draws costs as much as drawing
it), so it runs under an address-space limit, a processor-time limit and a wall-clock timeout
per page. A child that is
killed, aborts or runs out costs its page one error (ValueError); the next page starts a new one.

Run as a script, this file is the child: it imports nothing of the package (so that it starts
without loading the native library) and speaks JSON lines and raw samples over its pipes.
"""

from __future__ import annotations

import json
import math
import os
import selectors
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Optional

EXIT_OUT_OF_MEMORY = 3
# PDF pages as the tool reads them: text pages at TEXT_DPI, mixed pages at their largest image's
# resolution within these bounds.
TEXT_DPI = 300
MIN_IMAGE_DPI = 72
MAX_IMAGE_DPI = 600
#: After this many pages in a row lost with their child, the file's other pages are not tried.
FAILURES_BEFORE_GIVING_UP = 3


@dataclass(frozen=True)
class Limits:
    """What reading one page may take, as the velmora-ocr tool's --max-pixels, --max-memory and
    --timeout: its pixels, the bytes its decoding is estimated to take (from the header, before
    any pixel is decoded), and the seconds a PDF page may render (in a child process whose
    address space is limited to max_memory; None renders in this process, unlimited). The
    defaults fit a machine of 2 cores and 24 GB."""

    max_pixels: int = 300_000_000
    max_memory: int = 8 << 30
    timeout: Optional[float] = 60.0


def gigabytes(size: int) -> str:
    """A byte count as the tool prints it: three significant digits of gigabytes."""
    return f"{size / 1e9:.3g} GB"


#: Bytes a page's checking takes per pixel beside its decoding (the detectors' and the
#: assessment's working buffers, and the copies on the way): 11.5 measured on a 36-megapixel
#: page, gray or colour (the velmora-ocr tool, which holds fewer copies, counts 8).
CHECK_BYTES_PER_PIXEL = 12


def check_page_limits(rows: int, cols: int, memory: int, limits: Limits) -> None:
    """ValueError, worded as the tool's, when a page of rows x cols is over a limit: its pixels,
    or the ``memory`` its reading takes with its checking's (CHECK_BYTES_PER_PIXEL)."""
    if rows <= 0 or cols <= 0:
        raise ValueError("image has no pixels")
    if rows * cols > limits.max_pixels:
        raise ValueError(f"image of {cols} x {rows} pixels is over the limit of "
                         f"{limits.max_pixels} pixels (--max-pixels)")
    memory += rows * cols * CHECK_BYTES_PER_PIXEL
    if memory > limits.max_memory:
        raise ValueError(f"image of {cols} x {rows} pixels needs about {gigabytes(memory)} to "
                         f"read and check, over the limit of {gigabytes(limits.max_memory)} "
                         "(--max-memory)")


def _open(fitz, path: str):
    try:
        pdf = fitz.open(path, filetype="pdf")
    except Exception as error:  # MuPDF's own exceptions vary between versions
        raise ValueError(f"corrupt PDF (cannot read it: {error})") from None
    if pdf.needs_pass:
        pdf.close()
        raise ValueError("encrypted PDF (it needs a password): not read")
    if pdf.page_count < 1:
        pdf.close()
        raise ValueError("corrupt PDF (no pages)")
    return pdf


def _render(fitz, pdf, number: int, dpi: float, limits: Limits) -> tuple[int, int, bytes]:
    """Page `number` (from 1) at dpi, its size checked before it is drawn."""
    page = pdf.load_page(number - 1)
    scale = dpi / 72
    cols = int(round(page.rect.width * scale))
    rows = int(round(page.rect.height * scale))
    # The pixmap, and the Pillow image and array made of it.
    check_page_limits(rows, cols, rows * cols * 9, limits)
    pixmap = page.get_pixmap(matrix=fitz.Matrix(scale, scale), colorspace=fitz.csRGB,
                             alpha=False)
    return pixmap.width, pixmap.height, pixmap.samples


def _axis(x: float, y: float, scale: float) -> tuple[int, int]:
    """The direction (x, y) as signs along the page's axes, (0, 0) when it is not along one."""
    tiny = 1e-9 * scale
    sx = 0 if abs(x) <= tiny else (1 if x > 0 else -1)
    sy = 0 if abs(y) <= tiny else (1 if y > 0 else -1)
    return (sx, sy) if (sx == 0) != (sy == 0) else (0, 0)


def _plan(page) -> tuple:
    """How the tool reads the page: ("render", dpi), or ("image", own dpi, render dpi, the
    image's info, its column axis, its row axis)."""
    images = [i for i in page.get_image_info(xrefs=True) if i["width"] > 0 and i["height"] > 0]
    if not images:
        return ("render", TEXT_DPI)

    def area(info) -> float:
        a, b, c, d = info["transform"][:4]
        return abs(a * d - b * c)

    largest = max(images, key=area)
    a, b, c, d = largest["transform"][:4]
    # The transform maps the image's unit square (its first row and column at 0, 0) to the
    # unrotated page, y down; the page's rotation then turns it as shown.
    rotation = page.rotation_matrix
    across = (a * rotation.a + b * rotation.c, a * rotation.b + b * rotation.d)
    down = (c * rotation.a + d * rotation.c, c * rotation.b + d * rotation.d)
    wide, tall = math.hypot(a, b) / 72, math.hypot(c, d) / 72
    own = max(largest["width"] / wide, largest["height"] / tall) if wide and tall else 0
    render_dpi = min(max(own, MIN_IMAGE_DPI), MAX_IMAGE_DPI) if own else TEXT_DPI
    visible_text = any(span["type"] != 3 and span.get("opacity", 1) > 0
                       for span in page.get_texttrace())
    only_image = (len(images) == 1 and largest["xref"] > 0 and not page.get_drawings()
                  and not visible_text)
    scale = abs(a) + abs(b) + abs(c) + abs(d)
    col_axis, row_axis = _axis(*across, scale), _axis(*down, scale)
    aligned = col_axis != (0, 0) and row_axis != (0, 0) and (col_axis[0] == 0) == (row_axis[1] == 0)
    if not (only_image and aligned and own):
        return ("render", render_dpi)
    return ("image", own, render_dpi, largest, col_axis, row_axis)


def _own_image(fitz, pdf, plan: tuple, limits: Limits):
    """The page's one image at its own pixels, turned as the page shows it, as a 2- or 3-axis
    array; None when it is to be rendered instead (a masked image). Its size is held to the
    limits before it is decoded."""
    import numpy as np

    _, _, _, largest, col_axis, row_axis = plan
    rows, cols = largest["height"], largest["width"]
    # The decoded samples, an RGB copy and the array made of them.
    check_page_limits(rows, cols, rows * cols * 9, limits)
    pixmap = fitz.Pixmap(pdf, largest["xref"])
    if pixmap.colorspace is None:
        # An image mask: its samples say where the page is painted (black).
        pixels = 255 - np.frombuffer(pixmap.samples, np.uint8).reshape(pixmap.height,
                                                                     pixmap.width)
    elif pixmap.alpha:
        return None  # a masked image: as it shows over the page
    else:
        if pixmap.colorspace.n not in (1, 3):
            pixmap = fitz.Pixmap(fitz.csRGB, pixmap)
        channels = pixmap.n
        pixels = np.frombuffer(pixmap.samples, np.uint8).reshape(pixmap.height, pixmap.width,
                                                                 channels)
        if channels == 1:
            pixels = pixels[..., 0]
    # Turned and mirrored as the page shows it: columns along col_axis, rows along row_axis.
    if col_axis[0] == 0:
        pixels = np.swapaxes(pixels, 0, 1)  # columns run down the page: rows and columns swap
        col_axis, row_axis = row_axis, col_axis
    if col_axis[0] < 0:
        pixels = pixels[:, ::-1]
    if row_axis[1] < 0:
        pixels = pixels[::-1]
    return np.ascontiguousarray(pixels)


def _read(fitz, pdf, number: int, dpi: Optional[float], limits: Limits) -> tuple[dict, bytes]:
    """Page `number` (from 1) as the tool reads it (dpi None: by what it draws): its size,
    channels, source ("image" or "rendered") and resolution, and its samples."""
    if dpi is None:
        plan = _plan(pdf.load_page(number - 1))
        if plan[0] == "image":
            pixels = _own_image(fitz, pdf, plan, limits)
            if pixels is not None:
                rows, cols = pixels.shape[:2]
                channels = 1 if pixels.ndim == 2 else pixels.shape[2]
                return ({"cols": cols, "rows": rows, "channels": channels, "source": "image",
                         "dpi": plan[1]}, pixels.tobytes())
            dpi = plan[2]
        else:
            dpi = plan[1]
    cols, rows, samples = _render(fitz, pdf, number, dpi, limits)
    return ({"cols": cols, "rows": rows, "channels": 3, "source": "rendered", "dpi": dpi},
            samples)


class LocalRenderer:
    """PyMuPDF in this process: the size checks only."""

    def __init__(self, path, limits: Limits) -> None:
        import fitz

        self.fitz, self.limits = fitz, limits
        self.pdf = _open(fitz, os.fspath(path))
        self.pages = self.pdf.page_count

    def __enter__(self) -> "LocalRenderer":
        return self

    def __exit__(self, *_) -> None:
        self.pdf.close()

    def read(self, number: int, dpi: Optional[float]) -> tuple[dict, bytes]:
        return _read(self.fitz, self.pdf, number, dpi, self.limits)


class Renderer:
    """A child process rendering the pages of one PDF, started again after a page it lost."""

    def __init__(self, path, limits: Limits) -> None:
        self.path, self.limits = os.fspath(path), limits
        self.child: Optional[subprocess.Popen] = None
        self.said = b""  # the child's standard error since the last result
        self.failures = 0
        self.pages = self._start()

    def __enter__(self) -> "Renderer":
        return self

    def __exit__(self, *_) -> None:
        self._stop()

    def read(self, number: int, dpi: Optional[float]) -> tuple[dict, bytes]:
        where = f"PDF page {number}"
        if self.failures >= FAILURES_BEFORE_GIVING_UP:
            raise ValueError(f"{where}: not rendered, the renderer failed on the "
                             f"{self.failures} pages before it")
        if self.child is None:
            self._start()
        asked = "auto" if dpi is None else repr(float(dpi))
        self.child.stdin.write(f"{number} {asked}\n".encode())
        self.child.stdin.flush()
        try:
            header = self._line(self.limits.timeout)
            if header is not None:
                answer = json.loads(header)
                if "error" in answer:
                    self.failures = 0
                    raise ValueError(self._with_said(answer["error"]))
                size = answer["cols"] * answer["rows"] * answer["channels"]
                samples = self._exactly(size, max(60.0, self.limits.timeout))
                if samples is not None:
                    self.failures, self.said = 0, b""
                    return answer, samples
            lost = self._ended()
        except TimeoutError:
            lost = f"gave up after {self.limits.timeout:g} s"
        self._stop()
        self.failures += 1
        raise ValueError(self._with_said(f"{where}: {lost}"))

    # -- the child's pipes --

    def _start(self) -> int:
        self._stop()
        self.said = b""
        self.child = subprocess.Popen(
            [sys.executable, "-I", os.path.abspath(__file__), self.path,
             str(self.limits.max_pixels), str(self.limits.max_memory),
             str(self.limits.timeout)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.buffer = b""
        try:
            header = self._line(max(60.0, self.limits.timeout))
            if header is not None:
                answer = json.loads(header)
                if "error" in answer:
                    raise ValueError(self._with_said(answer["error"]))
                return answer["pages"]
            lost = self._ended()
        except TimeoutError:
            lost = f"gave up after {self.limits.timeout:g} s"
        self._stop()
        raise ValueError(self._with_said(f"PDF: {lost}"))

    def _stop(self) -> None:
        if self.child is not None:
            if self.child.poll() is None:
                self.child.kill()
            self.child.wait()
            for stream in (self.child.stdin, self.child.stdout, self.child.stderr):
                try:
                    stream.close()
                except OSError:
                    pass
            self.child = None

    def _ended(self) -> str:
        """Why the child's output ended early."""
        self._drain()
        code = self.child.wait()
        budget = f"needs more than {gigabytes(self.limits.max_memory)} (--max-memory)"
        if code < 0:
            if -code == getattr(signal, "SIGXCPU", -1):
                return f"gave up after {self.limits.timeout:g} s of processor time"
            if -code in (signal.SIGABRT, signal.SIGSEGV, signal.SIGKILL):
                return budget
            return f"the renderer ended by signal {-code}"
        if code == EXIT_OUT_OF_MEMORY:
            return budget
        return f"the renderer ended early (status {code})"

    def _with_said(self, message: str) -> str:
        self._drain()
        text = self.said.decode("utf-8", "replace")
        said = " ".join("".join(" " if ord(c) < 0x20 or c == "\x7f" else c for c in text).split())
        self.said = b""
        if len(said) > 300:
            said = said[:297] + "..."
        return f"{message} (MuPDF: {said})" if said else message

    def _drain(self) -> None:
        if self.child is None:
            return
        stream = self.child.stderr
        with selectors.DefaultSelector() as chooser:
            chooser.register(stream, selectors.EVENT_READ)
            while chooser.select(0):
                data = os.read(stream.fileno(), 4096)
                if not data:
                    break
                self.said = (self.said + data)[:2048]

    def _read(self, deadline: float) -> bool:
        """More of the child's output into the buffer; False at its end."""
        with selectors.DefaultSelector() as chooser:
            chooser.register(self.child.stdout, selectors.EVENT_READ, "out")
            chooser.register(self.child.stderr, selectors.EVENT_READ, "err")
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError
                for key, _ in chooser.select(left):
                    data = os.read(key.fileobj.fileno(), 1 << 20)
                    if key.data == "err":
                        if data:
                            self.said = (self.said + data)[:2048]
                        else:
                            chooser.unregister(key.fileobj)
                        continue
                    if not data:
                        return False
                    self.buffer += data
                    return True

    def _line(self, seconds: float) -> Optional[bytes]:
        deadline = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            if not self._read(deadline):
                return None
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line

    def _exactly(self, size: int, seconds: float) -> Optional[bytes]:
        deadline = time.monotonic() + seconds
        while len(self.buffer) < size:
            if not self._read(deadline):
                return None
        data, self.buffer = self.buffer[:size], self.buffer[size:]
        return data


# -- the child --

def _limit(resource, which: int, soft: int) -> None:
    _, hard = resource.getrlimit(which)
    resource.setrlimit(which, (soft if hard == resource.RLIM_INFINITY else min(soft, hard), hard))


def _serve(path: str, limits: Limits) -> int:
    import resource

    import fitz

    fitz.TOOLS.mupdf_display_errors(False)
    _limit(resource, resource.RLIMIT_CORE, 0)
    with open("/proc/self/statm") as statm:
        start = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    _limit(resource, resource.RLIMIT_AS, start + limits.max_memory)
    out = sys.stdout.buffer

    def say(answer: dict) -> None:
        out.write(json.dumps(answer).encode() + b"\n")
        out.flush()

    try:
        pdf = _open(fitz, path)
    except ValueError as error:
        say({"error": str(error)})
        return 0
    say({"pages": pdf.page_count})
    for request in sys.stdin.buffer:
        words = request.split()
        number, dpi = int(words[0]), None if words[1] == b"auto" else float(words[1])
        used = sum(os.times()[:2])
        _limit(resource, resource.RLIMIT_CPU, math.ceil(used + limits.timeout) + 1)
        try:
            answer, samples = _read(fitz, pdf, number, dpi, limits)
        except MemoryError:
            return EXIT_OUT_OF_MEMORY
        except Exception as error:  # this page's failure; the next may render
            warnings = fitz.TOOLS.mupdf_warnings()
            reason = str(error) or type(error).__name__
            if isinstance(error, ValueError) and str(error).startswith("image of"):
                say({"error": reason})
            elif "alloc" in reason and "failed" in reason:  # MuPDF under the address-space limit
                say({"error": f"PDF page {number}: needs more than "
                              f"{gigabytes(limits.max_memory)} (--max-memory)"})
            else:
                say({"error": f"corrupt PDF (page {number}: {reason})" +
                     (f" (MuPDF: {' '.join(warnings.split())})" if warnings else "")})
            continue
        say(answer)
        out.write(samples)
        out.flush()
    return 0


if __name__ == "__main__":
    _path, _pixels, _memory, _timeout = sys.argv[1:5]
    sys.exit(_serve(_path, Limits(int(_pixels), int(_memory), float(_timeout))))
