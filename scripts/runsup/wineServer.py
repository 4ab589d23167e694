"""The end of the Wine server of the run's folder (it writes the registry to disk as it ends, with every
Windows program of the folder), and the quiet commands of a run's end it is made of: each run to its end
within a limit, cut short by the signals the caller says."""
import subprocess

from runsup.events import STEP_GRACE_S, Child

SERVER_END_S = 60  # how long each of the Wine server's end commands may take


class WineCommands:
    """How the quiet commands of a run's end are started (a test hands a stand-in): any command, and the
    Wine server's end."""

    def command(self, argv) -> Child:
        return Child(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def server_end_argvs(self):
        return [["wineserver", "-k"], ["wineserver", "-w"]]


def run_quietly(ev, tools, argv, limit, cut=None, grace=STEP_GRACE_S):
    """Runs a command (`tools.command`) to its end (`limit` seconds at most; `cut` as Events.wait_child
    says); its status, None when it could not be started or was ended."""
    try:
        child = tools.command(argv)
    except OSError:
        return None
    return ev.wait_child(child, limit, cut=cut, grace=grace)


def end_server(ev, tools, limit=SERVER_END_S, cut=None, grace=STEP_GRACE_S):
    """The Wine server of the run's folder ends (it writes the settings to disk as it does), with every
    Windows program of the folder; `tools` a WineCommands. True when one was running. Its end cut short
    by a signal (or not started, or over its limit) is not waited for."""
    kill, wait = tools.server_end_argvs()
    status = run_quietly(ev, tools, kill, limit, cut, grace)
    if status is None:
        # `wineserver -k` cut short may have ended before it told the server to end: a persistent server
        # then never ends, and the wait would last its whole limit. The caller ends what is left.
        return False
    run_quietly(ev, tools, wait, limit, cut, grace)
    return status == 0
