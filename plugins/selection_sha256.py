"""Example plug-in: shows the SHA-256 digest of the selected bytes in the status bar.

Plug-ins are *.py files in the "plugins" folder beside the program or in the user's
configuration folder (~/.config/Nimbrel/plugins). Each command is a function without
arguments, marked with @nimbrel.command(id, title, shortcut); it appears in the command
palette under its title and runs on a thread of its own, so it reads the document through
nimbrel.read and should look at nimbrel.cancelled() in long loops.
"""
import hashlib

import nimbrel

_CHUNK = 1 << 16


@nimbrel.command("example.selection_sha256", "Example: SHA-256 of Selection", "")
def selection_sha256():
    start, end = nimbrel.get_selection()
    if end <= start:
        nimbrel.set_status("SHA-256: nothing is selected", 5000)
        return
    digest = hashlib.sha256()
    offset = start
    while offset < end:
        if nimbrel.cancelled():
            return
        chunk = nimbrel.read(offset, min(_CHUNK, end - offset))
        if not chunk:
            break
        digest.update(chunk)
        offset += len(chunk)
    nimbrel.set_status(f"SHA-256 of {offset - start} bytes: {digest.hexdigest()}", 10000)
