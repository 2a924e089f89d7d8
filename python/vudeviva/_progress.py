"""The progress bar over the repetitions of a pricing: tqdm when it is
installed, else one line on stderr rewritten in place."""

from __future__ import annotations

import sys
import time
from typing import Any, Optional


class Progress:
    """Counts the repetitions from the library's progress texts ("computing
    n..." then "done" per repetition) and shows them."""

    def __init__(self, label: str, total: int, use_tqdm: Optional[bool] = None) -> None:
        self.label, self.total, self.done = label, total, 0
        self.start = time.monotonic()
        self._bar: Any = None
        if use_tqdm is not False:
            try:
                from tqdm import tqdm  # type: ignore[import]
            except ImportError:
                tqdm = None
            if tqdm is not None:
                self._bar = tqdm(total=total, desc=label, unit="rep", file=sys.stderr,
                                 leave=True)
        if self._bar is None:
            self._line()

    def _line(self) -> None:
        elapsed = time.monotonic() - self.start
        sys.stderr.write(f"\r{self.label}: {self.done}/{self.total} repetitions, "
                         f"{elapsed:.1f} s")
        sys.stderr.flush()

    def __call__(self, text: bytes) -> None:
        if not text.startswith(b"done"):
            return
        self.done += 1
        if self._bar is not None:
            self._bar.update(1)
        else:
            self._line()

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
        else:
            sys.stderr.write("\n")
            sys.stderr.flush()


def make(progress: Any, label: str, total: int) -> Optional[Progress]:
    """The reporter of ``progress=``: None for False, a bar for True."""
    if progress is None or progress is False:
        return None
    if progress is True:
        return Progress(label, total)
    raise TypeError(f"progress: True or False is expected, not {type(progress).__name__}")



