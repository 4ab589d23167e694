"""The lines a pipe carries, taken as they come and never waited for: what is not a whole line yet is
kept for the next read; once the pipe has ended (or its writer has, and what is left is taken at once),
its last part counts as a line and the pipe is closed."""
import os
from typing import List


class LineReader:
    """The lines of `pipe` (a file object; None: a reader of nothing)."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.text = b""  # what is not a whole line yet

    def fds(self):
        return [self.pipe.fileno()] if self.pipe is not None else []

    def take(self, final=False) -> List[bytes]:
        """The whole lines read so far (without their ends): one read of what the pipe holds (it can be read
        now), or with `final` (its writer has ended) all of it, its last part too. At its end, or `final`,
        the pipe is closed."""
        if self.pipe is None:
            return []
        if final:
            os.set_blocking(self.pipe.fileno(), False)
        ended = False
        while True:
            try:
                chunk = os.read(self.pipe.fileno(), 65536)
            except BlockingIOError:
                break
            if not chunk:
                ended = True
                break
            self.text += chunk
            if not final:
                break
        *lines, self.text = self.text.split(b"\n")
        if ended or final:
            if self.text:
                lines.append(self.text)
            self.text = b""
            self.close()
        return lines

    def close(self):
        if self.pipe is not None:
            self.pipe.close()
            self.pipe = None
