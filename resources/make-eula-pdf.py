#!/usr/bin/env python3
"""Writes Eula.pdf from Eula.txt: one A4 page or more of wrapped Helvetica text.
The PDF is committed, so the build does not need this; run it after changing Eula.txt.
The folder is this script's unless one is given (repair-docs for the repair program)."""
import os
import sys
import textwrap

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), *sys.argv[1:2])
paragraphs = open(os.path.join(here, "Eula.txt"), encoding="utf-8").read().split("\n\n")

lines = []
for i, p in enumerate(paragraphs):
    p = " ".join(p.split())
    if not p:
        continue
    lines.extend(textwrap.wrap(p, 88) if i else [p])
    lines.append("")

per_page = 60
pages = [lines[i:i + per_page] for i in range(0, len(lines), per_page)] or [[]]


def escape(text):
    return text.encode("latin-1", "replace").decode("latin-1").replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
kids = []
for page in pages:
    ops = ["BT", "/F1 11 Tf", "14 TL", "56 780 Td"]
    for line in page:
        ops.append("(%s) Tj T*" % escape(line))
    ops.append("ET")
    stream = "\n".join(ops)
    objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream))
    content = len(objects)
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                   "/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content)
    kids.append(len(objects))
objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))

out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (number, body.encode("latin-1"))
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(os.path.join(here, "Eula.pdf"), "wb").write(bytes(out))
