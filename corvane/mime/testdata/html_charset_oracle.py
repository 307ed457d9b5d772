# For each HTML file: the encoding a browser reads it in when no transport
# label names one (html5lib: the WHATWG prescan of meta elements, no
# guessing) and the text of its element with the id "t", tab-separated.
import sys

import html5lib

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(namespaceHTMLElements=False)
    doc = parser.parse(data, useChardet=False)
    text = "".join(e.text or "" for e in doc.iter() if e.get("id") == "t")
    sys.stdout.buffer.write((parser.documentEncoding + "\t" + text + "\n").encode("utf-8"))
