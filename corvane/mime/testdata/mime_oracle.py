# Independent reading of message files by Python's standard email package.
# Prints, per file, a line "file<TAB>path" and then tab-separated lines:
# header values, the date in UTC, the text/plain and text/html bodies (left
# out where Python cannot read their charset), one line per named leaf part
# (name, decoded size, MD5, type, disposition), and one per part that is not
# a body, named or not, embedded messages not entered ("leaf": name, size,
# MD5, type, disposition; "-" for the size and MD5 of a message).
# Text is UTF-8, line ends written as \n.
import email
import datetime
import email.policy
import hashlib
import sys


def out(*fields):
    sys.stdout.buffer.write(("\t".join(fields) + "\n").encode("utf-8", "replace"))


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    out("file", path)

    for name in ("subject", "from", "to", "cc"):
        value = msg.get(name)
        if value is None:
            continue
        if name in ("from", "to", "cc"):
            for a in value.addresses:
                out(name, a.addr_spec, a.display_name)
        else:
            out(name, str(value))

    date = msg.get("date")
    if date is not None and date.datetime is not None:
        out("date", date.datetime.astimezone(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S"))

    bodies = []
    for kind in ("plain", "html"):
        body = msg.get_body(preferencelist=(kind,))
        if body is None:
            continue
        bodies.append(body)
        try:
            content = body.get_content()
        except LookupError:
            content = None
        except ValueError:
            content = body.get_payload(decode=True).decode("utf-8", "replace")
        if content is not None:
            out("text" if kind == "plain" else "html", content.replace("\r\n", "\n").replace("\n", "\\n"))

    def leaves(part):
        if part.get_content_maintype() == "multipart" and part.is_multipart():
            for sub in part.get_payload():
                yield from leaves(sub)
        else:
            yield part

    for part in leaves(msg):
        if any(part is b for b in bodies):
            continue
        name = part.get_filename() or ""
        if part.get_content_maintype() == "message":
            size, digest = "-", "-"
        else:
            data = part.get_payload(decode=True) or b""
            size, digest = str(len(data)), hashlib.md5(data).hexdigest()
        out("leaf", name, size, digest, part.get_content_type(), part.get_content_disposition() or "")

    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        if not filename:
            continue
        data = part.get_payload(decode=True) or b""
        out("part", filename, str(len(data)), hashlib.md5(data).hexdigest(), part.get_content_type(),
            part.get_content_disposition() or "")
