"""What a Wine folder's registry holds, read from its files as the Wine server wrote them: the current
user's keys (user.reg) and the machine's (system.reg). A start asks them before it sets a value, so that
a value set already costs no Wine command. A file is the registry's truth while no Wine server of the
folder runs, and lags it only by what a running one changed since its last write (a start then sets the
value all the same).

The files' form: a line "[Software\\\\Wine\\\\Drivers] TIME" opens a key (its path below the hive, each
backslash doubled), and each value follows on a line of its own, "NAME"="TEXT" for a text value, names
and texts with \\\\ and \\" for a backslash and a quote. Keys and names are compared as Windows does,
without regard to case. The machine's 32-bit view of its software keys is a key of its own, below
Software\\Wow6432Node.
"""
import os

from runsup.events import read_text

USER_FILE = "user.reg"
MACHINE_FILE = "system.reg"
CURRENT_USER = "HKCU\\"
LOCAL_MACHINE = "HKLM\\"


def unquote(text):
    """The text of a quoted field that opens `text` ("...", its escapes undone) and what follows it; None
    when `text` opens with no quoted field, or one with an escape other than \\\\ and \\"."""
    if not text.startswith('"'):
        return None
    out, index = [], 1
    while index < len(text):
        char = text[index]
        if char == '"':
            return "".join(out), text[index + 1:]
        if char == "\\":
            index += 1
            if index >= len(text) or text[index] not in '\\"':
                return None
            char = text[index]
        out.append(char)
        index += 1
    return None


def user_value(prefix, key, name):
    """The text value `name` of `key` (as reg.exe names it: "HKCU\\Software\\Wine\\Drivers") in the Wine
    folder `prefix`; None when the file has no such text value."""
    return hive_value(prefix, USER_FILE, CURRENT_USER, key, name)


def machine_value(prefix, key, name):
    """The text value `name` of the machine's `key` ("HKLM\\Software\\..."), as user_value reads the user's."""
    return hive_value(prefix, MACHINE_FILE, LOCAL_MACHINE, key, name)


def hive_value(prefix, file_name, hive, key, name):
    if not key.upper().startswith(hive):
        return None
    header = "[%s]" % key[len(hive):].replace("\\", "\\\\").lower()
    inside = False
    for line in read_text(os.path.join(prefix, file_name)).split("\n"):
        if line.startswith("["):  # (a key's line: its name, then the time it was last written)
            inside = "]" in line and line[:line.rindex("]") + 1].lower() == header
            continue
        if not inside:
            continue
        field = unquote(line)
        if field is None or field[0].lower() != name.lower() or not field[1].startswith("="):
            continue
        value = unquote(field[1][1:])
        return value[0] if value is not None and not value[1].strip() else None
    return None
