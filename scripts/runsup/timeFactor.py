"""The machine's time factor (scripts/time-factor.sh): how many times its quiet-machine time a wait of
the run is given now."""
import os
import subprocess

TIME_FACTOR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "time-factor.sh")


def time_factor():
    """The machine's time factor now; 1 when it cannot be had."""
    try:
        out = subprocess.run(["bash", TIME_FACTOR], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=10).stdout
        return max(1, int(out.strip()))
    except (OSError, ValueError, subprocess.SubprocessError):
        return 1
