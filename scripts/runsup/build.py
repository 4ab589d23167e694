"""The start's build of Morvane and MorvaneClose: the build folder taken (one build at a time, its lock's
file naming the step under way), configured only when its settings changed, then built with nproc's job
count."""
import fcntl
import os
import shutil

from runsup.events import group_runs, read_text, say, start_time
from runsup.steps import WHERE_BEFORE, unwritable
from runsup.timeFactor import run_cores

WHERE_BUILD = "during the build"
WHERE_WAIT = "while waiting for another build of %s"


def configured(build_dir, settings):
    """Whether the build folder is configured with `settings` (its CMakeCache.txt's values: name to value),
    by the cmake on PATH, and that configuration was generated (build.ninja is not older than the cache):
    then `cmake --build` alone builds it, and its own check configures it again when a CMakeLists.txt or
    the toolchain file has changed."""
    cache, ninja = os.path.join(build_dir, "CMakeCache.txt"), os.path.join(build_dir, "build.ninja")
    values = {}
    for line in read_text(cache).split("\n"):
        name, equals, value = line.partition("=")
        if equals and line[:1] not in ("#", "/"):
            values[name.split(":")[0]] = value
    cmake = shutil.which("cmake")
    try:
        generated = os.path.getmtime(ninja) >= os.path.getmtime(cache)
    except OSError:
        return False
    return (generated and cmake is not None and "CMAKE_COMMAND" in values
            and os.path.realpath(cmake) == os.path.realpath(values["CMAKE_COMMAND"])
            and all(values.get(name) == value for name, value in settings.items()))


def build_jobs(environ=os.environ):
    """How many jobs the build runs: the run's cores, as nproc counts them (timeFactor.run_cores)."""
    return run_cores(environ)


class Build:
    """The build of the source folder `src_dir` (the current one), its commands run by `steps` (a
    runsup.steps.Steps); `run.where` says where a signal stops it."""

    def __init__(self, steps, run, src_dir):
        self.steps = steps
        self.run = run
        self.src_dir = src_dir
        self.lock = None  # the build folder's lock file, while this start builds

    def build(self, build_dir, arch):
        src_dir = self.src_dir
        self.take(build_dir)
        self.steps.step(["scripts/deps.sh"], "the installation of what is missing (scripts/deps.sh)")
        os.environ.update(CCACHE_BASEDIR=src_dir, CCACHE_NOHASHDIR="1")
        settings = {"CMAKE_BUILD_TYPE": "Release", "MINGW_ARCH": arch,
                    "CMAKE_TOOLCHAIN_FILE": "%s/cmake/toolchain-mingw64.cmake" % src_dir}
        if not configured(build_dir, dict(settings, CMAKE_GENERATOR="Ninja", CMAKE_HOME_DIRECTORY=src_dir)):
            self.step(["cmake", "-S", ".", "-B", build_dir, "-G", "Ninja",
                       *("-D%s=%s" % setting for setting in settings.items())],
                      "the build's configuration (cmake)", hide_stdout=True)
        self.step(["cmake", "--build", build_dir, "-j%d" % build_jobs(), "--target", "Morvane", "MorvaneClose"],
                  "the build (cmake --build)")
        self.note()
        self.lock.close()
        self.lock = None
        self.run.where = WHERE_BEFORE

    def step(self, argv, what, hide_stdout=False):
        """A step of the build, run as Steps.step runs it, and recorded in the build folder's lock file while
        it runs: should this supervisor be killed outright, a later start waits for its process group. Once
        it has ended (or was stopped), what its group left behind is no build."""
        step = self.steps.begin_step(argv, what, hide_stdout=hide_stdout)
        self.note("%d %s" % (step.child.pid, step.child.started))
        try:
            return self.steps.end_step(step)
        finally:
            if step.child.done:
                self.note()

    def note(self, step=""):
        """The build folder's lock file: this supervisor, which holds the lock, and the build step it runs
        (`step`: the process that leads its group, "PID START"), if any."""
        me = "%d %s" % (os.getpid(), start_time(os.getpid()))
        try:
            self.lock.truncate(0)
            self.lock.write("supervisor %s\n" % me + ("build %s\n" % step if step else ""))
            self.lock.flush()
        except OSError:
            pass  # (a later start then takes the folder at once, as after a build that has ended)

    def take(self, build_dir):
        """The build folder, one build at a time: a run of another folder that builds it meanwhile, or a
        build a killed run left running, is waited for (two builds in one folder at once break it for
        good). The lock is this supervisor's alone, never passed on to the build: a process that a build
        step leaves behind (a compiler server, a daemon) holds nothing. A killed run's build is known from
        the lock's file, which names the step under way (note): while a process of its group runs, the
        build goes on."""
        steps = self.steps
        path = os.path.join("build", ".%s.build-lock" % os.path.basename(build_dir))
        try:
            os.makedirs("build", exist_ok=True)
            self.lock = open(path, "a")
        except OSError as error:
            unwritable("build folder", os.path.abspath("build"), error)
        waiting = False
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError:
                pass
            if not waiting:
                waiting = True
                self.run.where = WHERE_WAIT % build_dir
                say("Another ./run.sh is building %s: this start waits for that build to end." % build_dir)
            steps.ev.poll(0.2)
            steps.check_stop()
        left = dict(line.split(" ", 1) for line in read_text(path).split("\n") if " " in line).get("build", "").split()
        if len(left) == 2 and left[0].isdigit() and group_runs(int(left[0]), left[1]):
            self.note(" ".join(left))  # (still the build under way, for a later start)
            self.run.where = WHERE_WAIT % build_dir
            say("A killed ./run.sh left its build of %s running: this start waits for that build to end." % build_dir)
            while group_runs(int(left[0]), left[1]):
                steps.ev.poll(0.2)
                steps.check_stop()
        self.note()
        self.run.where = WHERE_BUILD
