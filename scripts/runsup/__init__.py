"""run.sh's supervisor, in parts (scripts/run_supervisor.py is the program run.sh starts):

  events.py   the event core: children in sessions of their own, signals, typed lines, bounded waits
  options.py  the options run.sh hands over
  start.py    the start's steps, from the run's folder to the launch, and how a start ends
  close.py    the close of a running Morvane: each signal and each close step's answer, in each state
"""
