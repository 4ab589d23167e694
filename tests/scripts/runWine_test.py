#!/usr/bin/env python3
"""run.sh's Wine steps (scripts/runsup/wine.py) over stand-ins of Wine's commands:
- a Wine folder an earlier start left half set up (no ready mark) is made anew, one marked ready kept;
- a program a user ran in the folder (one no run started, reached through a link too), which its Wine
  server ends with itself, is named in one line as a start ends it (taking the folder, or making a new
  Wine server); what a run's Wine session started is not, whatever its name, nor Wine's own programs that
  came with the user's;
- processes of the folder's Wine server that `wineserver -k` does not reach (its end cut short, a folder
  removed since) are ended, said in one line at a start, and nothing else is; one they start as they
  end is ended too, and one met in the middle of its start found; a signal that cuts `wineserver -k`
  short leaves no wait for the server;
- Wine's desktop holder is given the supervisor's limit, recorded and ended with the run; one that fails runs once more with a new
  Wine server, said in its own words or Wine's (never Xlib's), unless the run's display was lost: then the
  start ends, the display named (Xlib's words, or the virtual display's status) before the holder's words;
- a Wine setting the registry file holds costs no command (the crash debugger off in each view);
- a Wine command of the start that fails runs once more, said with Wine's words, and a second failure
  ends the start named with them.
Its waits and bounds are multiplied by the machine's time factor as the suite starts (F).

  runWine_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import contextlib
import io
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

from runStandIns import (BOUND, F, WINE_STAND_INS, Held, display_number_claimed, end_recorded, stand_in, until,
                         when, wine_env, wine_run, wine_start)
from runsup import display, events, start, wine  # (runStandIns puts scripts/ on the path)
from runsup.options import Options
from unittestResults import run_suite

# What Xlib writes as the display it uses is lost (none of Wine's words).
XLIB_LOST = ('XIO:  fatal IO error 11 (Resource temporarily unavailable) on X server ":99"\\r\\n      after 9 '
             'requests (9 known processed) with 0 events remaining.\\r\\n')

class WineFolder(unittest.TestCase):
    def test_AHalfSetUpFolderIsMadeAnew(self):
        """A Wine folder an earlier start left without its ready mark (it was killed during wineboot) is
        removed and set up anew, and one line says so; one marked ready is kept as it is."""
        for marked in (False, True):
            with self.subTest(marked=marked), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                prefix, log, env = wine_run(run_dir, ready=False)
                os.makedirs(os.path.join(prefix, "drive_c"))
                left = os.path.join(prefix, "system.reg")  # (what the earlier start left half written)
                open(left, "w").close()
                if marked:
                    open(os.path.join(prefix, start.READY_MARK), "w").close()
                said = io.StringIO()
                with wine_start(env, said) as run:
                    run.set_up_prefix()
                lines = said.getvalue().splitlines()
                anew = "An earlier start left Wine's folder %s half set up: it is made anew." % prefix
                self.assertEqual(os.path.exists(left), marked, "the folder marked ready was made anew" if marked
                                 else "the half set-up folder was set up over (what it held is left)")
                self.assertEqual(anew in lines, not marked, "the line on the half set-up folder")
                self.assertEqual("wineboot -i" in events.read_text(log).splitlines(), not marked, "Wine's set-up")
                self.assertTrue(os.path.isfile(os.path.join(prefix, start.READY_MARK)), "no ready mark")


def wine_step_said(run_dir, tools, prefix, step):
    """The lines a start's Wine step (`take_server`, `undo_set_up`, `new_server`) says over the stand-ins in
    `tools`, the run's Wine folder `prefix`."""
    said = io.StringIO()
    env = {"PATH": tools + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix,
           "LOG": os.path.join(run_dir, "log"), "WINEDLLOVERRIDES": "mscoree,mshtml="}
    with mock.patch.dict(os.environ, env), contextlib.redirect_stdout(said):
        run = start.Start(Options(run_pid=os.getpid()))
        run.run.prefix, run.run.closer_exe = prefix, "MorvaneClose.exe"
        getattr(run.wine, step)()
    return said.getvalue().splitlines()


class LeftServer(unittest.TestCase):
    def test_ProcessesOfTheFoldersServerThatNoRecordNamesAreEnded(self):
        """Processes of the folder's Wine server that `wineserver -k` does not reach (stand-ins: a Wine
        server and services.exe, programs of Wine's by their executables' names, whose environment names
        the folder) are ended: at a start, said in one line; as a stopped set-up is undone, silently. A
        Wine server of another folder, and a program of the run that is no program of Wine's (as the
        virtual display is), are left alone."""
        for moment in ("start", "undo"):
            with self.subTest(moment=moment), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                tools, prefix, programs = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "programs"))
                os.makedirs(tools)
                os.makedirs(os.path.join(prefix, "drive_c"))
                if moment == "start":
                    open(os.path.join(prefix, start.READY_MARK), "w").close()
                os.makedirs(programs)
                for tool, script in WINE_STAND_INS.items():
                    stand_in(tools, tool, script + "\n")  # (wineserver -k reaches nothing)
                # Wine's programs as the system shows them: the server's executable is wineserver64;
                # services.exe is the executable wine64-preloader started under that name.
                for name in ("wineserver64", "wine64-preloader", "sleep"):
                    shutil.copy(shutil.which("sleep"), os.path.join(programs, name))
                os.symlink("wine64-preloader", os.path.join(programs, "services.exe"))
                started = {}
                for name, folder in (("wineserver64", prefix), ("services.exe", prefix),
                                     ("wineserver64", os.path.join(run_dir, "other")), ("sleep", prefix)):
                    started[name, folder] = subprocess.Popen(
                        [os.path.join(programs, name), "600"], start_new_session=True,
                        env=dict(os.environ, WINEPREFIX=folder))
                try:
                    said = wine_step_said(run_dir, tools, prefix, "take_server" if moment == "start" else "undo_set_up")
                    ended = {key: child.poll() is not None for key, child in started.items()}
                    self.assertEqual(ended, {("wineserver64", prefix): True, ("services.exe", prefix): True,
                                             ("wineserver64", os.path.join(run_dir, "other")): False,
                                             ("sleep", prefix): False})
                    found = ("Processes of the Wine server of %s that no run recorded were running (services.exe, "
                             "wineserver64): ended now." % prefix)
                    self.assertEqual(said, [found] if moment == "start" else [])
                finally:
                    for child in started.values():
                        if child.poll() is None:
                            child.kill()
                        child.wait()

    def test_AProgramAUserRanInTheFolderIsNamedAsAStartEndsIt(self):
        """A program a user ran in the run's Wine folder, which the folder's Wine server ends with itself (a
        stand-in `wineserver -k` ends them all, as the real one does), is named in one line as the next
        start takes the folder and as a start makes a new Wine server to run Wine's desktop once more, also
        one that reached the folder through a symbolic link to it; what a run's Wine session started is not
        named, whatever it is called (Wine 8's rundll32.exe, a program that shows wine64 while it loads), nor
        are Wine's own programs that came with the user's (its services, without the run's mark). Each is the
        executable wine64-preloader under its name, its environment naming the folder, a run's own with the
        run's mark."""
        programs = (("services.exe", "wineprefix", True), ("rundll32.exe", "wineprefix", True),
                    ("wine64", "wineprefix", True), ("notepad.exe", "wineprefix", False), ("write.exe", "link", False),
                    ("plugplay.exe", "wineprefix", False), ("svchost.exe", "link", False))
        for moment in ("start", "again"):
            with self.subTest(moment=moment), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                tools, prefix, folder = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "programs"))
                for made in (tools, os.path.join(prefix, "drive_c"), folder):
                    os.makedirs(made)
                open(os.path.join(prefix, start.READY_MARK), "w").close()
                os.symlink(prefix, os.path.join(run_dir, "link"))
                pids = os.path.join(run_dir, "pids")
                stand_in(tools, "wineserver", 'echo "wineserver $*" >>"$LOG"\n'
                         '[ "$1" != -k ] || while read -r pid; do kill "$pid"; done <"%s"\n' % pids)
                for tool in ("wineboot", "wine"):
                    stand_in(tools, tool, WINE_STAND_INS[tool] + "\n")
                shutil.copy(shutil.which("sleep"), os.path.join(folder, "wine64-preloader"))
                started = []
                for name, where, run in programs:
                    os.symlink("wine64-preloader", os.path.join(folder, name))
                    env = {key: value for key, value in os.environ.items() if key != wine.RUN_MARK[0]}
                    env.update([wine.RUN_MARK] if run else [], WINEPREFIX=os.path.join(run_dir, where))
                    started.append(subprocess.Popen([os.path.join(folder, name), "600"], start_new_session=True,
                                                    env=env))
                with open(pids, "w") as f:
                    f.write("".join("%d\n" % child.pid for child in started))
                try:
                    said = wine_step_said(run_dir, tools, prefix, "take_server" if moment == "start" else "new_server")
                    for child in started:
                        child.wait(BOUND)
                    self.assertEqual(said, [
                        "Processes of the Wine server of %s that no run recorded were running (notepad.exe, "
                        "write.exe): ended now." % prefix])
                finally:
                    for child in started:
                        if child.poll() is None:
                            child.kill()
                        child.wait()

    def test_AProgramStartedAsTheOthersEndIsEndedToo(self):
        """A program of the folder's Wine server that one of the ended ones starts as it ends (services.exe
        starts a driver's winedevice.exe while a set-up runs, after the look that found the others) is
        ended as well: here a services.exe that starts winedevice.exe when it is told to end."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            tools, prefix, programs = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "programs"))
            for folder in (tools, prefix, programs):
                os.makedirs(folder)
            for tool, script in WINE_STAND_INS.items():
                stand_in(tools, tool, script + "\n")  # (wineserver -k reaches nothing)
            shutil.copy(shutil.which("bash"), os.path.join(programs, "wine64-preloader"))
            shutil.copy(shutil.which("sleep"), os.path.join(programs, "wine64"))
            os.symlink("wine64-preloader", os.path.join(programs, "services.exe"))
            os.symlink("wine64", os.path.join(programs, "winedevice.exe"))
            ready, born = os.path.join(run_dir, "ready"), os.path.join(run_dir, "born")
            services = subprocess.Popen(
                [os.path.join(programs, "services.exe"), "-c",
                 'trap \'"$0" 600 & read -r s </proc/$!/stat; f=(${s##*) }); echo "$! ${f[19]}" >"$1"; exit\' TERM; '
                 ': >"$2"; sleep 600 & wait',
                 os.path.join(programs, "winedevice.exe"), born, ready],
                start_new_session=True, env=dict(os.environ, WINEPREFIX=prefix))
            device = started = None  # (winedevice.exe: its number and start time, as the stand-in says them)
            try:
                until("services.exe's stand-in", lambda: os.path.exists(ready))
                env = {"PATH": tools + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix,
                       "LOG": os.path.join(run_dir, "log"), "WINEDLLOVERRIDES": "mscoree,mshtml="}
                with mock.patch.dict(os.environ, env), contextlib.redirect_stdout(io.StringIO()):
                    run = start.Start(Options(run_pid=os.getpid()))
                    run.run.prefix, run.run.closer_exe = prefix, "MorvaneClose.exe"
                    run.wine.undo_set_up()
                self.assertIsNotNone(services.poll(), "services.exe was not ended")
                words = events.read_text(born).split()
                self.assertEqual(len(words), 2, "services.exe started no winedevice.exe as it ended")
                device, started = int(words[0]), words[1]
                self.assertFalse(events.running(device, started), "the winedevice.exe started as services.exe "
                                 "ended outlived the undoing (process %d)" % device)
            finally:
                if services.poll() is None:
                    services.kill()
                services.wait()
                end_recorded(device, started)


    def test_AProgramInTheMiddleOfItsStartIsFound(self):
        """A program of the folder's Wine server that a look meets in the middle of its start (exec), when
        its environment reads empty for a moment, is found all the same: here a program of Wine's that runs
        with no environment until the look has read it empty, and then starts again with the folder's."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            prefix, programs = os.path.join(run_dir, "wineprefix"), os.path.join(run_dir, "programs")
            os.makedirs(prefix)
            os.makedirs(programs)
            shutil.copy(shutil.which("bash"), os.path.join(programs, "wine64-preloader"))
            shutil.copy(shutil.which("sleep"), os.path.join(programs, "wine64"))
            held = Held(run_dir)
            starting = subprocess.Popen(
                [os.path.join(programs, "wine64-preloader"), "-c", 'read -r _ <"$2"; WINEPREFIX="$0" exec "$1" 600',
                 prefix, os.path.join(programs, "wine64"), held.fifo], start_new_session=True, env={})
            environment, read_empty = "/proc/%d/environ" % starting.pid, []

            def look_opens(path, *args, **kwargs):
                """The look's open: the program's environment, once the look has read it empty, is let go
                on to its start (the moment is the look's own, whatever the load)."""
                if path != environment or read_empty:
                    return open(path, *args, **kwargs)
                with open(path, *args, **kwargs) as f:
                    read = f.read()
                if not read:
                    read_empty.append(True)
                    held.release()
                return io.BytesIO(read)
            try:
                with mock.patch.object(wine, "open", create=True, new=look_opens):
                    found = [process.pid for process, *_ in wine.folder_processes(prefix)]
                self.assertTrue(read_empty, "the look did not meet the program in the middle of its start")
                self.assertEqual(found, [starting.pid], "the program in the middle of its start was not found")
            finally:
                starting.kill()
                starting.wait()

    def test_ASignalThatCutsTheServersEndBeforeItToldTheServerCostsNoWait(self):
        """A signal that ends `wineserver -k` before it has told the folder's persistent Wine server to end
        (a third Ctrl+C just after the second, on a busy machine) leaves no wait for that server, which would
        never end by itself (`wineserver -w` would wait out its limit): the undoing ends it at once. Here
        -k holds until it is ended, and -w waits for the server, 3 F s at most, and says when it gave up."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            tools, prefix, programs = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "programs"))
            for folder in (tools, prefix, programs):
                os.makedirs(folder)
            log, asked = os.path.join(run_dir, "log"), os.path.join(run_dir, "asked")
            shutil.copy(shutil.which("sleep"), os.path.join(programs, "wineserver64"))
            server = subprocess.Popen([os.path.join(programs, "wineserver64"), "600"], start_new_session=True,
                                      env=dict(os.environ, WINEPREFIX=prefix))
            stand_in(tools, "wineserver", 'echo "wineserver $*" >>"$LOG"\n'
                     'case $1 in\n'
                     '  -k) : >"%s"; exec sleep 600 ;;\n'
                     '  -w) end=$(($(date +%%s) + %d)); while kill -0 %d 2>/dev/null; do\n'
                     '        [ "$(date +%%s)" -lt $end ] || { echo "wineserver -w gave up" >>"$LOG"; exit 1; }\n'
                     '        sleep 0.05; done ;;\n'
                     'esac\n' % (asked, max(2, round(3 * F)), server.pid))
            channel, run_sh = os.pipe()
            try:
                sender = when("wineserver -k", lambda: os.path.exists(asked), lambda: os.write(run_sh, b"I\n"))
                env = {"PATH": tools + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix, "LOG": log,
                       "WINEDLLOVERRIDES": "mscoree,mshtml="}
                with mock.patch.dict(os.environ, env), contextlib.redirect_stdout(io.StringIO()):
                    run = start.Start(Options(channel=channel, run_pid=os.getpid()))
                    run.run.prefix, run.run.closer_exe = prefix, "MorvaneClose.exe"
                    began = time.monotonic()
                    run.wine.undo_set_up()
                    took = time.monotonic() - began
                sender.join()
                self.assertNotIn("wineserver -w gave up", events.read_text(log).splitlines(),
                                 "the undoing waited for a server that was never told to end")
                self.assertIsNotNone(server.poll(), "the folder's Wine server was left running")
                self.assertFalse(os.path.exists(prefix), "the half-made folder was left")
                self.assertLess(took, 3 * F, "the undoing took %.1f s" % took)
            finally:
                os.close(run_sh)
                if server.poll() is None:
                    server.kill()
                server.wait()


class DesktopHolder(unittest.TestCase):
    def test_TheHolderIsRecordedAndEndedWithTheRun(self):
        """Wine's desktop holder (MorvaneClose --desktop) is recorded in run.state and ended with the run,
        whatever became of the Wine server."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            held = Held(run_dir)
            bin_dir = os.path.join(run_dir, "bin")
            os.makedirs(bin_dir)
            stand_in(bin_dir, "wine", 'echo "#desktop ready"; exec cat "$HELD"\n')
            run = start.Start(Options(run_pid=os.getpid()))
            run.run.state_file = os.path.join(run_dir, "run.state")
            with mock.patch.dict(os.environ, {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "HELD": held.fifo}):
                run.hold_desktop()
            holder = run.desktop
            try:
                self.assertEqual(start.RunState.read(run.run.state_file).desktop,
                                 "%d %s" % (holder.pid, holder.started))
                run.finish()
                self.assertFalse(events.running(holder.pid, holder.started), "the desktop's holder outlived the run")
            finally:
                end_recorded(holder.pid, holder.started)

    def test_TheHolderIsGivenTheSupervisorsLimit(self):
        """The holder is given the limit the supervisor counts (MorvaneClose --limit SECONDS --desktop: 60 s
        times the machine's time factor, MORVANE_TIMEOUT_SCALE its floor), so that the two never disagree:
        with a floor of 10 and of 97, the seconds passed are 60 times a factor of that floor or above."""
        for floor in ("10", "97"):
            with self.subTest(floor=floor), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                held = Held(run_dir)
                bin_dir, given = os.path.join(run_dir, "bin"), os.path.join(run_dir, "given")
                os.makedirs(bin_dir)
                stand_in(bin_dir, "wine", 'echo "$*" >"$GIVEN"; echo "#desktop ready"; exec cat "$HELD"\n')
                run = start.Start(Options(run_pid=os.getpid()))
                run.run.state_file, run.run.closer_exe = os.path.join(run_dir, "run.state"), "MorvaneClose.exe"
                env = {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "HELD": held.fifo, "GIVEN": given,
                       "MORVANE_TIMEOUT_SCALE": floor}
                with mock.patch.dict(os.environ, env):
                    run.hold_desktop()
                holder = run.desktop
                try:
                    words = events.read_text(given).split()
                    self.assertEqual(words[:2] + words[3:], ["MorvaneClose.exe", "--limit", "--desktop"], words)
                    self.assertIn(int(words[2]), range(60 * int(floor), 60 * 99 + 1, 60), words)
                finally:
                    run.finish()
                    end_recorded(holder.pid, holder.started)

    def test_AFailingHolderRunsOnceMoreWithANewWineServerSaidInItsOwnOrWinesWords(self):
        """A holder that fails runs once more with a new Wine server (the desktop it met stays as it is
        until its session ends), said in one line with its own words or Wine's last ones, but for a desktop
        made without the display, which opens (Wine's advice to check it is not given), and never in Xlib's
        words as Wine's; a second failure ends the start, named with the second one's words."""
        new_server = ["wineserver -k", "wineserver -w", "wineserver -p"]
        for fails, stand_in_script, said, failure in (
                (1, 'echo "err: no desktop $n" >&2; exit 1',
                 ['Wine\'s desktop (MorvaneClose --desktop) ended with status 1 (Wine said: "err: no desktop 1"); it '
                  'runs once more, with a new Wine server.'], None),
                # (Xlib's words on a lost display, after Wine's or alone, are none of Wine's)
                *[(1, '%sprintf \'%s\' >&2; exit 1' % (wine, XLIB_LOST),
                   ["Wine's desktop (MorvaneClose --desktop) ended with status 1%s; it runs once more, with a new Wine "
                    "server." % said], None)
                  for wine, said in (('echo "err: no desktop $n" >&2; ', ' (Wine said: "err: no desktop 1")'),
                                     ("", ""))],
                (2, 'echo "Wine\'s desktop takes no window: error $n."; exit 6',
                 ["Wine's desktop takes no window: error 1; it runs once more, with a new Wine server."],
                 "Wine's desktop takes no window: error 2"),
                # (A desktop made without the display, which opens: Wine's advice to check it is not given.)
                (2, 'echo "Wine\'s desktop did not come up: its desktop process (explorer.exe) could load no display '
                    'driver (Wine said: \\"Make sure that your X server is running.\\"); such a desktop takes no '
                    'window until this Wine session ends."; exit 6',
                 ["Wine's desktop was made without the display :0, which opens: such a desktop takes no window until "
                  "its Wine session ends; it runs once more, with a new Wine server."],
                 "Wine's desktop was made without the display :0, which opens: such a desktop takes no window until "
                 "its Wine session ends")):
            with self.subTest(fails=fails), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                held = Held(run_dir)
                prefix, log, env = wine_run(
                    run_dir, wine='echo "wine $*" >>"$LOG"; n=$(grep -c "^wine " "$LOG"); [ "$n" -gt %d ] || '
                                  '{ %s; }\necho "#desktop ready"; exec cat "$HELD"\n' % (fails, stand_in_script))
                run = start.Start(Options(run_pid=os.getpid()))
                run.run.state_file, run.run.prefix = os.path.join(run_dir, "run.state"), prefix
                lines = io.StringIO()
                with mock.patch.dict(os.environ, dict(env, HELD=held.fifo, DISPLAY=":0")), \
                        mock.patch.object(run.display, "lost", return_value=None), contextlib.redirect_stdout(lines):
                    if failure:
                        with self.assertRaises(start.StartFailed) as failed:
                            run.hold_desktop()
                        self.assertEqual(str(failed.exception), failure)
                    else:
                        run.hold_desktop()
                        holder = run.desktop
                        try:
                            self.assertTrue(events.running(holder.pid, holder.started), "the second holder is not held")
                        finally:
                            run.finish()
                            end_recorded(holder.pid, holder.started)
                self.assertEqual(lines.getvalue().splitlines(), said)
                commands = events.read_text(log).splitlines()
                holders = [i for i, line in enumerate(commands) if line.startswith("wine ")]
                self.assertEqual(len(holders), 2, commands)
                self.assertEqual(commands[holders[0] + 1:holders[1]], new_server, "no new Wine server between the runs")

    def test_AHolderThatFailsAsTheDisplayIsLostNamesTheDisplay(self):
        """A holder that fails once the run's display was lost (a display given that no longer opens) ends
        the start at once, its line naming the display with Xlib's words, then the holder's words; it does
        not run again. The virtual display's end stops a holder that still waits (its number is free then,
        and another server may take it), the line naming the display with its status."""
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb here")
        # The display given: a number of the test's own whose path holds a socket that takes no connection,
        # as a killed X server leaves it.
        free, lock = display_number_claimed()
        self.addCleanup(os.unlink, lock)
        dead = socket.socket(socket.AF_UNIX)
        self.addCleanup(dead.close)
        dead.bind("/tmp/.X11-unix/X%d" % free)
        self.addCleanup(os.unlink, "/tmp/.X11-unix/X%d" % free)
        fails = 'echo "Wine\'s desktop takes no window: its words."; exit 6'
        for lost, given, holder, words in (
                ("given", ":%d" % free, fails,
                 r"the display :%d was lost during the start: it could not be opened \(no server answers at "
                 r"/tmp/\.X11-unix/X%d \(Connection refused\); tried \d+ times in \d+ s\); Wine's desktop takes no "
                 r"window: its words" % (free, free)),
                ("virtual", None, "exec sleep %d" % (4 * BOUND),
                 r"the virtual display \(Xvfb\) :\d+ was lost during the start: it ended with status 137; Wine's "
                 r"desktop \(MorvaneClose --desktop\) was stopped with it")):
            with self.subTest(display=lost), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                prefix, log, env = wine_run(run_dir, wine='echo "wine $*" >>"$LOG"; %s\n' % holder)
                run = start.Start(Options(run_pid=os.getpid()))
                run.run.state_file, run.run.prefix = os.path.join(run_dir, "run.state"), prefix
                lines = io.StringIO()
                with mock.patch.dict(os.environ, env), mock.patch.object(display, "CHECK_LIMIT_S", 1), \
                        contextlib.redirect_stdout(lines):
                    os.environ.pop("DISPLAY", None)
                    if given:
                        os.environ["DISPLAY"] = given  # (lost before the holder, as it was not at the start)
                    try:
                        if given is None:
                            run.display.start()
                            run.display.xvfb.signal_group(signal.SIGKILL)
                            run.ev.wait_end(run.display.xvfb, BOUND)
                        began = time.monotonic()
                        with self.assertRaises(start.StartFailed) as failed:
                            run.hold_desktop()
                        self.assertLess(time.monotonic() - began, BOUND, "the start was not ended at once")
                    finally:
                        run.finish()
                self.assertRegex(str(failed.exception), "^%s$" % words)
                # (at most once: a holder stopped as the virtual display's end is taken in may not have
                # written its line yet)
                self.assertLessEqual(events.read_text(log).count("wine "), 1, "the holder ran again")
                self.assertNotIn("wineserver -p", events.read_text(log), "a new Wine server was started")


WINEDBG = '"winedbg --auto %ld %ld"'  # Wine's own crash debugger, as its set-up of a folder sets it


def machine_file(native='""', wow='""'):
    """The AeDebug keys of a Wine folder's system.reg, each view's Debugger as given (by default empty: no
    crash debugger)."""
    return ('[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\AeDebug] 1700000000\n"Auto"="1"\n'
            '"Debugger"=%s\n\n[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\AeDebug] '
            '1700000000\n"Auto"="1"\n"Debugger"=%s\n' % (native, wow))


def write_registry(prefix, user="", machine=machine_file()):
    """The Wine folder's registry files as the Wine server writes them: user.reg, and system.reg unless
    `machine` is None."""
    for name, text in (("user.reg", user), ("system.reg", machine)):
        if text is not None:
            with open(os.path.join(prefix, name), "w") as f:
                f.write("WINE REGISTRY Version 2\n;; All keys relative to \\\\%s\n\n#arch=win64\n\n%s" % (
                    "User\\\\S-1-5-21-0-0-0-1000" if name == "user.reg" else "Machine", text))


class WineSettings(unittest.TestCase):
    def test_AValueSetAlreadyCostsNoWineCommand(self):
        """The Wine folder's window handling, its crash debugger (off, in each view of the registry) and
        the first start's sound settings (into the file) are set only when its registry files do not hold
        them as this run wants them (keys and names in any case); the sound driver is set at every start
        (its command starts the folder's services)."""
        audio = r"reg add HKCU\Software\Wine\Drivers /v Audio"
        debugger = r"reg add HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug /reg:%d /v Debugger"
        managed = r"reg add HKCU\Software\Wine\X11 Driver /v Managed"
        settings = [r"reg add HKCU\Software\Veltrano\Morvane /v AB " + name
                    for name in ("AudioDevice", "SampleRate", "Latency", "OutputChannel 0", "OutputChannel 1")]
        kept = ('[Software\\\\Wine\\\\X11 Driver] 1700000000\n#time=1da\n"Managed"="N"\n\n'
                '[Software\\\\Veltrano\\\\Morvane] 1700000000\n"AB Latency"=dword:00000064\n'
                '"AB AudioDevice"="MME Out: default"\n')
        for name, text, mode, wanted, *machine in (
                ("none", "", "file", [audio, managed] + settings),
                ("both held", kept, "file", [audio]),
                ("both held, into a card", kept, "card", [audio]),
                ("none, into a card", "", "card", [audio, managed]),
                ("another window handling", kept.replace('"N"', '"Y"'), "file", [audio, managed]),
                ("keys and names in other case", kept.replace("X11 Driver", "x11 driver").replace('"Managed"', '"MANAGED"')
                 .replace("Veltrano", "VELTRANO").replace('"AB AudioDevice"', '"ab audiodevice"'), "file", [audio]),
                ("held below other keys", kept.replace("X11 Driver", "X11").replace("Veltrano\\\\Morvane", "Veltrano"),
                 "file", [audio, managed] + settings),
                ("a quote in a name", kept.replace('"Managed"', '"Man\\"aged"').replace('"AB AudioDevice"',
                                                                                          '"AB Audio\\\\Device"'),
                 "file", [audio, managed] + settings),
                ("the crash debugger on, as Wine sets it up", kept, "file", [audio, debugger % 64, debugger % 32],
                 machine_file(WINEDBG, WINEDBG)),
                ("the crash debugger on in the 32-bit view", kept, "file", [audio, debugger % 32],
                 machine_file(wow=WINEDBG)),
                ("the crash debugger off, keys and names in other case", kept, "file", [audio],
                 machine_file().replace("AeDebug", "aedebug").replace('"Debugger"', '"DEBUGGER"')),
                ("no machine registry file yet", kept, "file", [audio, debugger % 64, debugger % 32], None)):
            with self.subTest(registry=name), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                self.assertEqual(sorted(set_up_commands(run_dir, text, mode, *machine)), sorted(wanted))

    def test_TheCrashDebuggerIsSetOffOnceAndALaterSettingIsKept(self):
        """The crash debugger is set off once in a Wine folder: where Wine's set-up left it on (each view);
        a later start of the folder keeps what its user set since (Wine's debugger on again, here), and a
        folder whose user set another debugger keeps it from the first start on."""
        audio = r"reg add HKCU\Software\Wine\Drivers /v Audio"
        debugger = r"reg add HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug /reg:%d /v Debugger"
        user = '[Software\\\\Wine\\\\X11 Driver] 1700000000\n"Managed"="N"\n'  # (as the start sets it)
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            for start_of_folder, wanted in (("first", [audio, debugger % 64, debugger % 32]), ("later", [audio])):
                with self.subTest(start=start_of_folder):  # (the stand-in reg.exe leaves Wine's debugger on)
                    self.assertEqual(sorted(set_up_commands(run_dir, user, "card", machine_file(WINEDBG, WINEDBG))),
                                     sorted(wanted))
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            self.assertEqual(set_up_commands(run_dir, user, "card", machine_file('"my-debugger %ld"', '""')), [audio],
                             "a debugger of the user's own")


def set_up_commands(run_dir, user, mode, machine=machine_file()):
    """The Wine commands that set values as a start sets up the Wine folder in `run_dir` (made ready, with
    registry files as `user` and `machine` give them, unless it is there already), the sound into the file
    or a card (`mode`); each as "reg add KEY [VIEW] /v NAME"."""
    prefix, log = (os.path.join(run_dir, name) for name in ("wineprefix", "log"))
    if os.path.isdir(prefix):
        env = wine_env(run_dir)
    else:
        prefix, log, env = wine_run(run_dir)
    write_registry(prefix, user, machine)
    if os.path.exists(log):
        os.unlink(log)
    with wine_start(env, io.StringIO()) as run:
        run.run.audio_mode, run.run.managed = mode, "N"
        run.set_up_prefix()
    return [line[len("wine "):].split(" /d ")[0].split(" /t ")[0]
            for line in events.read_text(log).splitlines() if line.startswith("wine reg")]


class FailingWineCommand(unittest.TestCase):
    def test_OneThatFailsOnceRunsAgainAndOneThatFailsTwiceIsSaidInWinesWords(self):
        """A Wine command of the start that fails runs once more: a line says so, with Wine's last words
        (not the wine32 note Debian's wrapper writes at every command); the start goes on when it then
        works, and ends named with the second failure's words when it fails again."""
        note = ('echo "it looks like wine32 is missing, you should install it." >&2; '
                "echo 'apt-get install wine32:i386\"' >&2; ")
        for fails, said, failure in (
                (1, ['The Wine command \'wine reg add HKCU\\Software\\Wine\\Drivers /v Audio /d alsa /f\' ended '
                     'with status 1 (Wine said: "reg: no key 1"); it runs once more.'], None),
                (2, ['The Wine command \'wine reg add HKCU\\Software\\Wine\\Drivers /v Audio /d alsa /f\' ended '
                     'with status 1 (Wine said: "reg: no key 1"); it runs once more.'],
                 'the Wine command \'wine reg add HKCU\\Software\\Wine\\Drivers /v Audio /d alsa /f\' ended with '
                 'status 1 (Wine said: "reg: no key 2")')):
            with self.subTest(fails=fails), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                # (Wine's last words after a line of its own and before the note: the note is passed over
                # wherever it comes.)
                prefix, log, env = wine_run(
                    run_dir, wine='echo "wine $*" >>"$LOG"; n=$(grep -c "^wine reg" "$LOG"); [ "$n" -gt %d ] || '
                                  '{ echo "reg: opening the key $n" >&2; echo "reg: no key $n" >&2; %s exit 1; }\n'
                                  % (fails, note))
                write_registry(prefix)  # (its crash debugger off already: no command for it)
                lines = io.StringIO()
                with wine_start(env, lines) as run:
                    run.run.audio_mode, run.run.managed = "card", "N"
                    if failure:
                        with self.assertRaises(start.StartFailed) as failed:
                            run.set_up_prefix()
                        self.assertEqual(str(failed.exception), failure)
                    else:
                        run.set_up_prefix()
                self.assertEqual([line for line in lines.getvalue().splitlines() if "Wine command" in line], said)
                runs = [line for line in events.read_text(log).splitlines() if line.startswith("wine reg")]
                self.assertEqual(len(runs), 2 if failure else 3, runs)  # (without a failure, the window handling too)


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "RunWine")
