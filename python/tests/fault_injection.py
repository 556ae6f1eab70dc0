"""A worker that dies the first time it meets one page: for the batch's fault tests.

Importable by Dask's worker processes (they unpickle the plugin by reference to this module).
"""

from __future__ import annotations

import os
import signal

from distributed import WorkerPlugin

import velmora_ocr_core._batch as batch


def killing_check_page(target: str, marker: str):
    """batch._check_page, but the process that first checks page 1 of ``target`` kills itself
    (SIGKILL, as the kernel's out-of-memory killer would) after creating ``marker``; later
    attempts find the marker and check the page."""
    original = batch._check_page

    def check_page(path, number, *rest):
        if path == target and number == 1:
            try:
                os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
            except FileExistsError:
                pass
            else:
                os.kill(os.getpid(), signal.SIGKILL)
        return original(path, number, *rest)

    return check_page


class KillOnce(WorkerPlugin):
    """Installs killing_check_page in every worker, also those started after a death."""

    name = "velmora-kill-once"

    def __init__(self, target: str, marker: str) -> None:
        self.target, self.marker = target, marker

    def setup(self, worker) -> None:
        batch._check_page = killing_check_page(self.target, self.marker)
