"""run.sh's supervisor, in parts (scripts/run_supervisor.py is the program run.sh starts):

  events.py     the event core: children in sessions of their own, signals, typed lines, bounded waits
  timeFactor.py the machine's time factor (scripts/time-factor.sh's rule), worked out here
  lineReader.py the lines a pipe carries, taken as they come
  options.py    the options run.sh hands over
  start.py      the start's steps in their order, from the run's folder to the launch, and how a start ends
  steps.py      a command of the start, run in a session of its own and waited for; a stop, a failure
  build.py      the build: the build folder's lock, its configuration only when its settings changed
  display.py    the display Morvane runs on: the one given, checked, or a virtual one
  wineServer.py the Wine server's end, and the quiet commands of a run's end
  wine.py       the Wine server, the Wine folder's set-up, Wine's commands (one that fails runs once
                more), Wine's desktop held up
  channel.py    the channel to Morvane: the run's key, its port file, the events sent and its reports
  close.py      the close of a running Morvane over its channel: what each report says, the stop rules
  registry.py   what the Wine folder's registry file holds for the user (a value set already costs no
                command)
"""

# The one line on a fault of the supervisor itself: its type and words, and what became of Morvane. Kept
# here, where nothing is imported, so that the entry says it whatever part failed to load.
FAULT_LINE = "run.sh stopped on a fault of its own (%s: %s); %s."
NOT_STARTED = "Morvane was not started"
