"""run.sh's options, as its supervisor takes them (run.sh hands over its own and adds --signals,
--status, --run-pid and, when it set NOFLSH on its terminal, --noflsh-set)."""
import argparse
import os
from dataclasses import dataclass
from typing import Optional

from runsup.events import say

USAGE = "run.sh: unknown option '%s' (see ./run.sh --help)"


@dataclass
class Options:
    audio_file: bool = False      # --audio-file: the sound always into the file
    build: bool = True            # --no-build: start the build that is there
    channel: Optional[int] = None  # --signals FD: run.sh's channel (its signals' history)
    run_pid: int = 0              # --run-pid PID: run.sh's process, the one a user signals
    status: Optional[int] = None  # --status FD: where run.sh reads how the run ends
    noflsh_set: bool = False      # --noflsh-set: run.sh set NOFLSH on its terminal (this one's input)


class Refused(Exception):
    """An option the parser does not take; its argument is named."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Refused(message)


def parse(argv):
    """The options; an unknown one (or one without its value) is said in one line, and the status is 2."""
    parser = Parser(prog="run.sh", add_help=False, allow_abbrev=False)
    parser.add_argument("--audio-file", action="store_true")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--signals", type=int)
    parser.add_argument("--run-pid", type=int)
    parser.add_argument("--status", type=int)
    parser.add_argument("--noflsh-set", action="store_true")
    try:
        known, rest = parser.parse_known_args(argv)
    except Refused:
        known, rest = None, [next((a for a in argv if a in ("--signals", "--run-pid", "--status")), argv[-1])]
    if rest:
        say(USAGE % rest[0], err=True)
        raise SystemExit(2)
    return Options(audio_file=known.audio_file, build=not known.no_build, channel=known.signals,
                   run_pid=known.run_pid if known.run_pid is not None else os.getppid(), status=known.status,
                   noflsh_set=known.noflsh_set)
