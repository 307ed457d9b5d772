# Independent reading of message files by Python's standard email package.
# Prints, per file, a line "file<TAB>path" and then tab-separated lines:
# header values, the date in UTC, the first text/plain body (left out where
# Python cannot read its charset), and one line per named leaf part (name,
# decoded size, MD5, type, disposition). Text is UTF-8.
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

    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        try:
            text = body.get_content()
        except LookupError:
            text = None
        if text is not None:
            out("text", text.replace("\r\n", "\n").replace("\n", "\\n"))

    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        if not filename:
            continue
        data = part.get_payload(decode=True) or b""
        out("part", filename, str(len(data)), hashlib.md5(data).hexdigest(), part.get_content_type(),
            part.get_content_disposition() or "")
