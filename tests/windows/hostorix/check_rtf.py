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
    """The document's text: escapes \\'xx as cp1252, control words dropped, \\par as line end."""
    body = rtf[rtf.find("\\pard"):]
    body = body.replace("\\par\r\n", "\n").replace("\\par ", "\n").replace("\\par", "\n")
    body = re.sub(r"\\'([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]).decode("cp1252"), body)
    body = re.sub(r"\\u(-?\d+)\??", lambda m: chr(int(m.group(1)) % 65536), body)
    body = re.sub(r"\\([\\{}])", r"\1", body)
    body = re.sub(r"\\[a-z]+-?\d* ?", "", body)
    body = body.replace("{", "").replace("}", "").replace("\r", "")
    return [line for line in body.split("\n") if line.strip()]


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
