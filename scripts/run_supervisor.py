#!/usr/bin/env python3
"""run.sh's supervisor: builds Morvane, sets up its Wine folder, starts it and closes it, with every
Ctrl+C, TERM and closed terminal counted and acted on at any moment.

run.sh starts it (with the options it was given) in a session of its own, so that no signal of the
terminal reaches it or anything it starts; run.sh counts every signal it gets and writes their history
("ITI...", one letter each) as a line on the channel descriptor (--signals FD). The parts (runsup/):
the event core where every wait happens (events.py), the options (options.py), the start's steps
(start.py) and the close of a running Morvane (close.py).
"""
import sys

from runsup.options import parse
from runsup.start import main

if __name__ == "__main__":
    sys.exit(main(parse(sys.argv[1:])))
