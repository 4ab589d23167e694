"""What a Wine folder's registry holds for the current user, read from its file (user.reg) as the Wine
server wrote it: a start asks it before it sets a value, so that a value set already costs no Wine
command. The file is the registry's truth while no Wine server of the folder runs, and lags it only by
what a running one changed since its last write (a start then sets the value all the same).

The file's form: a line "[Software\\\\Wine\\\\Drivers] TIME" opens a key (its path below HKEY_CURRENT_USER,
each backslash doubled), and each value follows on a line of its own, "NAME"="TEXT" for a text value,
names and texts with \\\\ and \\" for a backslash and a quote. Keys and names are compared as Windows does,
without regard to case.
"""
import os

from runsup.events import read_text

USER_FILE = "user.reg"
CURRENT_USER = "HKCU\\"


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
    if not key.upper().startswith(CURRENT_USER):
        return None
    header = "[%s]" % key[len(CURRENT_USER):].replace("\\", "\\\\").lower()
    inside = False
    for line in read_text(os.path.join(prefix, USER_FILE)).split("\n"):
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
