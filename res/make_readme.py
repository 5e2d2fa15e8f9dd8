#!/usr/bin/env python3
"""Writes the users' readme.txt of the zip from the two user sections of
README.md, so the manual has one source.

    make_readme.py README.md VERSION OUT

The file is UTF-8 with a byte-order mark and CRLF line ends, so Notepad shows
both halves whatever the system's code page, and the lines are wrapped for a
window of 80 columns (a Japanese character takes two).
"""
import re
import sys
import unicodedata

SECTIONS = ("## 使い方", "## Using zavx")
WIDTH = 78
# Kept off the start of a line, and off its end, as Japanese typesetting does.
NO_START = set("。、，．）」』】・：；！？ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ")
NO_END = set("（「『【")


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def sections(readme):
    """The lines of each user section, its heading first."""
    lines = readme.splitlines()
    found = []
    for start in SECTIONS:
        at = [i for i, line in enumerate(lines) if line.startswith(start)]
        if len(at) != 1:
            sys.exit("make_readme.py: README.md has %d sections '%s', not one" % (len(at), start))
        end = next((i for i in range(at[0] + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
        found.append(lines[at[0]:end])
    return found


def plain(text):
    """Markdown's emphasis and code marks go; the text stays."""
    return re.sub(r"`([^`]*)`", r"\1", re.sub(r"\*\*([^*]*)\*\*", r"\1", text))


def pieces(text):
    """Where a line may break: between words, and between Japanese characters."""
    out = []
    for m in re.finditer(r" +|[\x21-\x7e]+|.", text):
        piece = m.group(0)
        if out and not piece.startswith(" ") and not out[-1].startswith(" ") and (
                piece[0] in NO_START or out[-1][-1] in NO_END):
            out[-1] += piece
        else:
            out.append(piece)
    return out


def wrap(text, first, rest):
    lines, line = [], first
    for piece in pieces(text):
        if piece.startswith(" "):
            if line.strip():
                line += " "
            continue
        if line.strip() and width(line.rstrip() + piece) > WIDTH:
            lines.append(line.rstrip())
            line = rest
        line += piece
    lines.append(line.rstrip())
    return lines


def render(section):
    heading = re.sub(r"\s*\(for users[^)]*\)$", "", section[0][3:])
    out = [heading, "-" * width(heading), ""]
    for block in "\n".join(section[1:]).strip().split("\n\n"):
        for item in re.split(r"\n(?=- )", block):
            text = plain(" ".join(item.split("\n")))
            if text.startswith("- "):
                out += wrap(text[2:], "- ", "  ")
            else:
                out += wrap(text, "", "")
        out.append("")
    return out


def main():
    readme, version, target = sys.argv[1:]
    with open(readme, encoding="utf-8") as f:
        parts = sections(f.read())
    title = "zavx " + version
    out = [title, "=" * len(title), ""]
    for part in parts:
        out += render(part) + [""]
    text = "\r\n".join(out).rstrip("\r\n") + "\r\n"
    with open(target, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))


if __name__ == "__main__":
    main()
