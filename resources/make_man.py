#!/usr/bin/env python3
"""Writes the manual pages veld(1) and veld-tool(1) from README.md, so the
pages say what the README says and cannot fall behind it: veld(1) from the
introduction, the playlists, the data folders and the keys; veld-tool(1) from
the veld-tool section. Only the Markdown the README uses is understood:
paragraphs, "- " lists, tables, `code`, **bold**, links and pictures (left out).
Each page is written gzip-compressed with no name or time in the header, so
the same README gives the same bytes. Standard library only.

    python3 resources/make_man.py README.md VERSION OUTPUT_FOLDER
"""

import gzip
import re
import sys
from pathlib import Path


def sections(readme):
    """{title: [lines]} of the README's "## " sections; "" is the text before the first."""
    found = {"": []}
    title = ""
    for line in readme.splitlines():
        if line.startswith("## "):
            title = line[3:].strip()
            found[title] = []
        elif not line.startswith("# "):
            found[title].append(line)
    return found


def blocks(lines):
    """The section as ("p", text), ("li", text) and ("table", rows) blocks."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.startswith("!["):
            i += 1
        elif line.startswith("```"):
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            out.append(("table", rows))
        elif line.startswith("- "):
            text = [line[2:]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out.append(("li", " ".join(text)))
        else:
            text = []
            while (i < len(lines) and lines[i].strip() and not lines[i].startswith(("- ", "|", "![", "```"))):
                text.append(lines[i].strip())
                i += 1
            out.append(("p", " ".join(text)))
    return out


def escape(text):
    """Plain text as roff: backslashes doubled, every non-ASCII character by its code."""
    text = text.replace("\\", "\\e")
    return "".join(c if ord(c) < 128 else f"\\[u{ord(c):04X}]" for c in text)


def inline(text):
    """One line of Markdown as roff text: code in bold, links as their text."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    out = []
    for i, part in enumerate(re.split(r"`([^`]*)`", text)):
        if i % 2:
            out.append("\\fB" + escape(part).replace("-", "\\-") + "\\fR")
        else:
            pieces = re.split(r"\*\*([^*]*)\*\*", part)
            out.append("".join("\\fB" + escape(p) + "\\fR" if j % 2 else escape(p)
                               for j, p in enumerate(pieces)))
    line = "".join(out)
    # A line that starts with a dot or an apostrophe would be read as a request.
    return "\\&" + line if line.startswith((".", "'")) else line


def block(kind, content):
    """Roff for one block: a paragraph, an indented list item, or a
    two-column table as tagged paragraphs."""
    if kind == "p":
        return [".PP", inline(content)]
    if kind == "li":
        return [".IP \\(bu 2", inline(content)]
    out = []
    for cells in content[1:]:  # the first row is the header
        out += [".TP", inline(cells[0]), inline(" ".join(cells[1:]))]
    return out


def body(lines):
    return [line for kind, content in blocks(lines) for line in block(kind, content)]


def tagged(lines):
    """Roff for a section whose list items read "`command` — what it does":
    the command as the tag of a tagged paragraph, the rest as its text."""
    out = []
    for kind, content in blocks(lines):
        match = re.fullmatch(r"(`[^`]*`) \u2014 (.*)", content) if kind == "li" else None
        if match:
            out += [".TP", inline(match.group(1)), inline(match.group(2))]
        else:
            out += block(kind, content)
    return out


def header(name, version, summary):
    return [f'.TH {name.upper()} 1 "" "Veld {version}" "User Commands"',
            ".SH NAME", f"{name} \\- {summary}"]


def veld_page(parts, version):
    return "\n".join(
        header("veld", version, "native IPTV player") +
        [".SH SYNOPSIS", ".B veld", ".SH DESCRIPTION"] + body(parts[""]) +
        [".SH PLAYLISTS"] + body(parts["Playlists"]) +
        [".SH FAVOURITES"] + body(parts["Favourites and recently watched"]) +
        [".SH KEYS"] + body(parts["Keyboard"]) +
        [".SH FILES"] + body(parts["Where your data lives"]) +
        [".SH SEE ALSO", ".BR veld\\-tool (1),", ".BR mpv (1),", ".BR curl (1)"]) + "\n"


def tool_page(parts, version):
    return "\n".join(
        header("veld-tool", version, "command-line companion of the Veld IPTV player") +
        [".SH SYNOPSIS", ".B veld\\-tool", ".I COMMAND", "[\\fIARGUMENTS\\fR]", ".br",
         ".B veld\\-tool \\-\\-help", ".br", ".B veld\\-tool \\-\\-version",
         ".SH DESCRIPTION"] + tagged(parts["veld-tool"]) +
        [".SH SEE ALSO", ".BR veld (1)"]) + "\n"


def main():
    readme, version, out = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    parts = sections(Path(readme).read_text(encoding="utf-8"))
    out.mkdir(parents=True, exist_ok=True)
    for name, page in (("veld.1", veld_page(parts, version)), ("veld-tool.1", tool_page(parts, version))):
        (out / (name + ".gz")).write_bytes(gzip.compress(page.encode("ascii"), 9, mtime=0))


if __name__ == "__main__":
    main()
