#!/usr/bin/env python3
"""The tests' client of Morvane's close channel, as run.sh's supervisor talks on it (its client side,
scripts/runsup/channel.py, does the talking):

  channelClient.py env DIR
      makes a run's key in DIR (channel.key, as the supervisor makes it) and prints the two variables
      Morvane is started with, as shell lines "export NAME=VALUE" (for eval).
  channelClient.py send DIR [--wait SECONDS] [--limit SECONDS] EVENT...
      waits (--wait, 60 s by default) for the port file Morvane writes into DIR once it listens, connects
      with the run's key and sends each EVENT ("signal I", "signal T", "close", "answer ID L") in order at
      once; then prints each report as it comes, one JSON object a line. It ends with 0 when the channel
      ends (Morvane has ended, or another connection replaced this one); 4 when no report came for --limit
      seconds from its connection on (the supervisor's count of the time without progress: 40 s by
      default); 2 when no port file came, or it says Morvane could not listen (its words printed); 3 when
      the channel broke (its words printed).
"""
import json
import os
import select
import shlex
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from runsup import channel  # noqa: E402


def env(run_dir):
    key = channel.make_key(run_dir)
    for name, value in channel.launch_env(run_dir, key).items():
        print("export %s=%s" % (name, shlex.quote(value)))
    return 0


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def send(run_dir, wait_s, limit_s, events):
    deadline = time.monotonic() + wait_s
    port = channel.read_port(run_dir)
    while port is None and time.monotonic() < deadline:
        time.sleep(0.05)
        port = channel.read_port(run_dir)
    if port is None:
        say("no port file in %s within %d s" % (run_dir, wait_s))
        return 2
    if port[0] == "error":
        say("error " + port[1])
        return 2
    link = channel.Channel(port[0], channel.read_key(run_dir))
    try:
        link.connect()
        for event in events:
            link.send(*event.split())
        last = time.monotonic()
        while True:
            wanted_write = [link] if link.wants_write() else []
            readable, _, _ = select.select([link], wanted_write, [], 0.1)
            reports = link.take() if readable or wanted_write else []
            for report in reports:
                say(json.dumps(report, separators=(",", ":")))
                last = time.monotonic()
            if link.closed:
                return 0
            if time.monotonic() - last >= limit_s:
                say("no report for %d s" % limit_s)
                return 4
    except channel.ChannelBroken as broken:
        if link.closed and str(broken) == "its channel was closed":
            return 0
        say("broken: %s" % broken)
        return 3


def main(argv):
    if len(argv) == 2 and argv[0] == "env":
        return env(argv[1])
    if len(argv) >= 2 and argv[0] == "send":
        run_dir, rest, wait_s, limit_s = argv[1], argv[2:], 60, 40
        while rest[:1] in (["--wait"], ["--limit"]) and len(rest) >= 2 and rest[1].isdigit():
            if rest[0] == "--wait":
                wait_s = int(rest[1])
            else:
                limit_s = int(rest[1])
            rest = rest[2:]
        return send(run_dir, wait_s, limit_s, rest)
    sys.stderr.write("usage: channelClient.py env DIR | send DIR [--wait SECONDS] [--limit SECONDS] EVENT...\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
