#!/usr/bin/env python3
"""displayChurn.py DISPLAY SECONDS: two clients open DISPLAY (Xlib's XOpenDisplay, as Wine opens it), make
one round trip and close it again, one after the other, for SECONDS; whenever both have closed it the
display has no client at all, as a display of the tests' own has between two of its programs. Prints
"opens N refused M" (M: the opens Xlib could not make); exit 0 when none was refused, 1 when one was, 2
without Xlib."""
import ctypes
import sys
import threading
import time

try:
    xlib = ctypes.CDLL("libX11.so.6")
except OSError:
    sys.exit(2)
xlib.XInitThreads()
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
name, seconds = sys.argv[1].encode(), float(sys.argv[2])
counts = {"opens": 0, "refused": 0}
lock = threading.Lock()


def client(end):
    while time.monotonic() < end:
        display = xlib.XOpenDisplay(name)
        with lock:
            counts["opens" if display else "refused"] += 1
        if display:
            xlib.XSync(display, 0)
            xlib.XCloseDisplay(display)


end = time.monotonic() + seconds
clients = [threading.Thread(target=client, args=(end,)) for _ in range(2)]
for each in clients:
    each.start()
for each in clients:
    each.join()
print("opens %d refused %d" % (counts["opens"], counts["refused"]))
sys.exit(1 if counts["refused"] else 0)
