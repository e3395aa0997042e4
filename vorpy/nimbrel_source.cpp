/*
 * Holds the Python source of the public module "nimbrel", which PythonHost::init compiles and runs
 * as a module at start. Its public functions check and convert arguments, then forward to the
 * built-in "_nimbrel". Offsets, sizes and values go through _offset so they fit the unsigned
 * 64-bit "K" code on the C side. The underscore functions are the host's entry points:
 * _load_folders and _plugin_info during a load; _add_script_path, _run_command and _run_schema
 * while a document table is active; and _threads_left before the interpreter is finalised. Module
 * state is the _commands map that the command decorator fills and the _plugins list.
 */
#include "vorpy/nimbrel_source.h"

namespace vorpy {

const char* const kNimbrelModuleSource = R"PY(
"""The editor's side of a plug-in: the document of the running command or schema script.

A plug-in is a *.py file in a plug-in folder; its commands are functions marked with
@nimbrel.command(id, title, shortcut). Inside a command or a schema script these functions
read the document (with the user's edits), add tags and aliases, show a status text and read
or set the selection. A long command should look at cancelled() now and then.
"""
import importlib.util
import os
import runpy
import sys

import _nimbrel

_U64 = 1 << 64
_commands = {}
_plugins = []  # (file name, loaded without error)


def _offset(value, what):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int")
    if value < 0 or value >= _U64:
        raise ValueError(f"{what} must be from 0 to 2**64 - 1")
    return value


def command(id, title, shortcut=""):
    """Marks a function without arguments as a command of the editor."""
    def register(function):
        _commands[id] = function
        _nimbrel.register_command(id, title, shortcut)
        return function
    return register


def file_size():
    """Size of the document in bytes, edits and appended bytes included."""
    return _nimbrel.file_size()


def read(offset, count):
    """Up to count bytes from offset as bytes; fewer at the end of the document.

    One call reads at most 1 GiB (ValueError beyond); read larger ranges in pieces."""
    return _nimbrel.read(_offset(offset, "offset"), _offset(count, "count"))


def file_path():
    """Path of the document ("" for a new one)."""
    return _nimbrel.file_path()


def add_tag(name, offset, size, colour=None, type=None, keep=False, text=None):
    """Marks size bytes at offset. colour: "RRGGBB" or "AARRGGBB"; type: "string", "stringz",
    "blob" or None (a value shown as decimal); keep: the tag outlives the next evaluation."""
    _nimbrel.add_tag(str(name), _offset(offset, "offset"), _offset(size, "size"),
                     colour, type, 1 if keep else 0, text)


def set_alias(name, value):
    _nimbrel.set_alias(str(name), _offset(value, "value"))


def get_alias(name, default=None):
    """The numeric alias, or default when there is none."""
    return _nimbrel.get_alias(name) if _nimbrel.has_alias(name) else default


def has_alias(name):
    return _nimbrel.has_alias(name)


def set_str_alias(name, value):
    _nimbrel.set_str_alias(str(name), str(value))


def get_str_alias(name):
    """The text alias, "" when there is none."""
    return _nimbrel.get_str_alias(name)


def set_status(text, duration_ms=3000):
    """Shows text in the status bar; duration_ms 0 keeps it until another text replaces it."""
    _nimbrel.set_status(str(text), max(0, min(int(duration_ms), 0xFFFFFFFF)))


def get_selection():
    """(start, end) of the selection; end is one past the last selected byte."""
    return _nimbrel.get_selection()


def set_selection(first, last):
    """Selects from first to last, both included."""
    _nimbrel.set_selection(_offset(first, "first"), _offset(last, "last"))


def cancelled():
    """True once the user asked the running command to stop."""
    return _nimbrel.cancelled()


def _load_file(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    name = "nimbrel_plugin_" + "".join(c if c.isalnum() else "_" for c in stem)
    try:
        spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(spec)
        sys.modules[name] = module
        spec.loader.exec_module(module)
        return True
    except BaseException as error:
        sys.modules.pop(name, None)
        print(f"[vorpy] {path}: {type(error).__name__}: {error}", file=sys.stderr)
        return False


def _load_folders(folders):
    for folder in folders:
        try:
            names = sorted(n for n in os.listdir(folder) if n.endswith(".py"))
        except OSError:
            continue
        for file_name in names:
            path = os.path.join(folder, file_name)
            if os.path.isfile(path):
                _plugins.append((file_name, _load_file(path)))
    return len(_plugins)


def _plugin_info(index):
    return _plugins[index]


def _add_script_path(folder):
    if folder not in sys.path:
        sys.path.append(folder)


def _threads_left():
    threading = sys.modules.get("threading")
    if threading is None:
        return False
    own = (threading.main_thread(), threading.current_thread())
    return any(t not in own and t.is_alive() and not t.daemon for t in threading.enumerate())


def _run_command(id):
    function = _commands.get(id)
    if function is None:
        raise LookupError(f"no command {id!r}")
    function()


def _run_schema(path):
    runpy.run_path(path, run_name="__nimbrel_schema__")
)PY";

}  // namespace vorpy
