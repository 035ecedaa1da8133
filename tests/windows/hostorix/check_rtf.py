#!/usr/bin/env python3
"""Checks a saved Hostorix log: one well-formed RTF document (balanced groups, the header of
the logic's writer, a colour table) whose text holds every log line the run traced, in order.
usage: check_rtf.py <log.rtf> <trace>"""
import re
import sys

rtf_path, trace_path = sys.argv[1], sys.argv[2]
data = open(rtf_path, "rb").read()
text = data.decode("cp1252")
problems = []
if not text.startswith("{\\rtf1"):
    problems.append("does not start with {\\rtf1")
depth = 0
for i, c in enumerate(text):
    if c == "\\":
        continue
    if c == "{" and (i == 0 or text[i - 1] != "\\"):
        depth += 1
    elif c == "}" and text[i - 1] != "\\":
        depth -= 1
        if depth == 0 and text[i + 1:].strip():
            problems.append("text after the document's end")
            break
    if depth < 0:
        problems.append("unbalanced braces")
        break
if depth != 0:
    problems.append("unbalanced braces at the end (%d)" % depth)
if "\\colortbl" not in text:
    problems.append("no colour table")


def plain(rtf):
    """The document's text from its first paragraph on: escaped characters as they are, \\'xx as
    Windows-1252, \\uN as that character, \\par as a line end, other control words dropped."""
    body = rtf[rtf.find("\\pard"):]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c in "{}\r\n":
            i += 1
        elif c != "\\":
            out.append(c)
            i += 1
        elif i + 1 < len(body) and body[i + 1] in "\\{}":
            out.append(body[i + 1])
            i += 2
        elif body.startswith("'", i + 1):
            out.append(bytes([int(body[i + 2:i + 4], 16)]).decode("cp1252"))
            i += 4
        else:
            m = re.match(r"\\([a-z]+)(-?\d+)? ?", body[i:])
            if not m:
                i += 1
                continue
            if m.group(1) == "par":
                out.append("\n")
            elif m.group(1) == "u" and m.group(2):
                out.append(chr(int(m.group(2)) % 65536))
                if body.startswith("?", i + m.end()):
                    i += 1
            i += m.end()
    return [line for line in "".join(out).split("\n") if line.strip()]


lines = plain(text)
traced = []
for row in open(trace_path, encoding="utf-8", errors="replace"):
    parts = row.rstrip("\r\n").split("\t")
    if len(parts) >= 4 and parts[1] == "log":
        traced.append("\t".join(parts[3:]))
if not traced:
    problems.append("the trace holds no log lines")
position = 0
for line in traced:
    found = next((i for i in range(position, len(lines)) if line.strip() in lines[i]), None)
    if found is None:
        problems.append("log line missing: %r" % line)
    else:
        position = found + 1
if problems:
    print("\n".join(problems))
    print("--- document text:")
    print("\n".join(lines))
    sys.exit(1)
print("ok: %d lines" % len(traced))
