#!/usr/bin/python3
# Reads an HTML file as a browser does (the WHATWG encoding sniffing and
# decoders, the HTML5 tree builder of html5lib) and prints what it made:
#   encoding NAME
#   element TAG
#   attribute TAG NAME=VALUE
# one line each, with control characters and line breaks of values as \xNN.
import sys

import html5lib


def shown(text):
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) for c in text)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"), namespaceHTMLElements=False)
    root = parser.parse(data, useChardet=False)
    print("encoding", parser.documentEncoding)
    for element in root.iter():
        if not isinstance(element.tag, str):
            continue  # comments
        print("element", shown(element.tag))
        for name, value in element.attrib.items():
            print("attribute", shown(element.tag), shown(name) + "=" + shown(value))


main()
