"""The channel between run.sh's supervisor and the Morvane it started: one ordered connection on the loopback
address, which Morvane listens on (source/app/closeChannel.h).

The supervisor makes a key for the run (`make_key`: the file channel.key in the run folder, only the run's user
reads it) and gives Morvane the key and the Windows path of the file it writes its port into (`launch_env`).
Morvane writes that file as soon as it listens ("port PORT pid PID", or "error WORDS"); the supervisor then
connects (`Channel.connect`, which says hello with the key) and from then on sends each user event as a line
("SEQ signal I", "SEQ close", "SEQ answer ID L"), numbered in order, and reads Morvane's reports, a JSON object
a line, in the order Morvane made them. A later run reaches a Morvane an earlier, killed run left through the
same files.

Nothing here waits: the socket is non-blocking and the supervisor's event loop polls `fileno()`.
"""
import errno
import json
import os
import socket

KEY_FILE = "channel.key"   # in the run folder: the run's key (mode 0600)
PORT_FILE = "channel"      # in the run folder: what Morvane writes as it listens
MAX_REPORT = 1 << 16       # a report longer than this (without its line's end) breaks the channel
OUT_LIMIT = 1 << 16        # events not yet taken by the socket beyond this break the channel


class ChannelBroken(Exception):
    """The channel cannot be used any more: its words say why, as a line of the run says them."""


def windows_path(path):
    """A path as Wine names it (its drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_key(run_dir):
    """A new key for this run, written where only the run's user reads it (the old port file removed)."""
    key = os.urandom(16).hex()
    path = os.path.join(run_dir, KEY_FILE)
    part = path + ".part"
    with open(os.open(part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(key + "\n")
    os.replace(part, path)
    try:
        os.unlink(os.path.join(run_dir, PORT_FILE))
    except OSError:
        pass
    return key


def read_key(run_dir):
    """The key an earlier run of the folder made ("" when there is none)."""
    try:
        with open(os.path.join(run_dir, KEY_FILE)) as f:
            key = f.read().strip()
    except OSError:
        return ""
    return key if len(key) == 32 and all(c in "0123456789abcdef" for c in key) else ""


def launch_env(run_dir, key):
    """What Morvane is given to open its channel."""
    return {"MORVANE_CHANNEL_KEY": key, "MORVANE_CHANNEL": windows_path(os.path.join(run_dir, PORT_FILE))}


def read_port(run_dir):
    """What Morvane wrote as it listens: (port, pid) once it listens, ("error", WORDS) when it could not, None
    while there is nothing (yet)."""
    try:
        with open(os.path.join(run_dir, PORT_FILE), encoding="utf-8", errors="replace") as f:
            words = f.read().strip().split()
    except OSError:
        return None
    if len(words) == 4 and words[0] == "port" and words[1].isdigit() and words[2] == "pid" and words[3].isdigit():
        port = int(words[1])
        return (port, int(words[3])) if 0 < port < 65536 else ("error", "it named no port: " + " ".join(words))
    if words and words[0] == "error":
        return ("error", " ".join(words[1:]) or "no reason given")
    return ("error", "its channel file says: " + " ".join(words)[:200]) if words else None


class Channel:
    """One connection to Morvane's channel. `connect` starts it; `take` gives the reports come since (dicts);
    `send` queues an event and returns its number. Each raises ChannelBroken once the channel cannot be used."""

    def __init__(self, port, key):
        self.port = port
        self.key = key
        self.sock = None
        self.seq = 0          # the last event sent
        self.taken = 0        # the last event Morvane reported taking
        self.reports = 0      # the last report's number
        self._in = b""
        self._out = b""
        self.closed = False

    def connect(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        try:
            self.sock.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass  # (finished in the background; the hello waits in the queue meanwhile)
        except OSError as error:
            self.close()
            raise ChannelBroken("its channel (port %d) refused the connection: %s" % (self.port, error.strerror))
        self._out += ("hello %s\n" % self.key).encode("ascii")
        return self

    def fileno(self):
        return self.sock.fileno() if self.sock is not None else -1

    def wants_write(self):
        return bool(self._out)

    def send(self, verb, *args):
        """Queues the event VERB ARGS (sent as the socket takes it): its number."""
        self.seq += 1
        self._out += (" ".join([str(self.seq), verb] + [str(a) for a in args]) + "\n").encode("ascii")
        if len(self._out) > OUT_LIMIT:
            self.close()
            raise ChannelBroken("Morvane takes nothing on its channel any more (%d bytes wait)" % len(self._out))
        self.flush()
        return self.seq

    def flush(self):
        while self._out and self.sock is not None:
            try:
                sent = self.sock.send(self._out)
            except (BlockingIOError, InterruptedError):
                return
            except OSError as error:
                if error.errno == errno.ENOTCONN:
                    return  # (still connecting)
                self.close()
                raise ChannelBroken("a write to its channel was refused: %s" % error.strerror)
            self._out = self._out[sent:]

    def take(self):
        """The reports that have come (each a dict), in order; [] when none."""
        if self.sock is None:
            raise ChannelBroken("its channel is closed")
        self.flush()
        ended = False
        while True:
            try:
                data = self.sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                break
            except OSError as error:
                if error.errno == errno.ENOTCONN:
                    break
                self.close()
                raise ChannelBroken("its channel broke: %s" % error.strerror)
            if not data:
                ended = True
                break
            self._in += data
        *lines, self._in = self._in.split(b"\n")
        if len(self._in) > MAX_REPORT:
            self.close()
            raise ChannelBroken("it wrote a report longer than %d bytes on its channel" % MAX_REPORT)
        reports = [self._report(line) for line in lines if line.strip()]
        if ended:
            self.closed = True
            self.sock.close()
            self.sock = None
            if not reports:
                raise ChannelBroken("its channel was closed")
        return reports

    def _report(self, line):
        try:
            report = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            report = None
        if not isinstance(report, dict) or not isinstance(report.get("ev"), str) or \
                report.get("n") != self.reports + 1 or not isinstance(report.get("took"), int):
            self.close()
            raise ChannelBroken("it wrote a malformed report on its channel: %r" % line[:200])
        self.reports += 1
        self.taken = report["took"]
        return report

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        self.closed = True
