# Reading of message files by two mail programs of the system: mblaze's
# mshow and maildrop's reformime. Prints, per file, a line "file<TAB>path"
# and then tab-separated lines:
#   mshow-subject, mshow-from: the header as mshow shows it
#   mshow-body: everything mshow renders of the body (no header, no markers)
#   mshow-part: name, decoded size and MD5 of each part mshow lists by name
#   reformime-part: the same as reformime names and extracts it
# Text is UTF-8, line ends written as \n.
import hashlib
import os
import re
import subprocess
import sys
import tempfile


def out(*fields):
    sys.stdout.buffer.write(("\t".join(fields) + "\n").encode("utf-8", "replace"))


def run(args, stdin=None):
    return subprocess.run(args, stdin=stdin, capture_output=True, env=env).stdout


def text(data):
    return data.decode("utf-8", "replace").replace("\r\n", "\n").replace("\n", "\\n")


home = tempfile.mkdtemp()
open(os.path.join(home, "seq"), "w").close()
env = dict(os.environ, MBLAZE=home, MBLAZE_PAGER="cat", MBLAZE_NOCOLOR="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")

for path in sys.argv[1:]:
    out("file", path)
    for name in ("subject", "from"):
        line = text(run(["mshow", "-n", "-q", "-h", name + ":", path])).split("\\n")[0]
        out("mshow-" + name, line.split(": ", 1)[1] if ": " in line else "")
    out("mshow-body", text(run(["mshow", "-n", "-N", "-h", "x-none:", path])))
    for line in run(["mshow", "-n", "-t", path]).decode("utf-8", "replace").splitlines():
        m = re.match(r'\s*(\d+): \S+ size=\d+ name="(.*)"$', line)
        if m:
            data = run(["mshow", "-n", "-O", path, m.group(1)])
            out("mshow-part", m.group(2), str(len(data)), hashlib.md5(data).hexdigest())

    with open(path, "rb") as f:
        info = run(["reformime", "-i"], stdin=f).decode("utf-8", "replace")
    for block in info.split("\n\n"):
        fields = dict(l.split(": ", 1) for l in block.splitlines() if ": " in l)
        name = fields.get("content-disposition-filename") or fields.get("content-name")
        if not name or "section" not in fields:
            continue
        with open(path, "rb") as f:
            data = run(["reformime", "-e", "-s", fields["section"]], stdin=f)
        out("reformime-part", name, str(len(data)), hashlib.md5(data).hexdigest())
