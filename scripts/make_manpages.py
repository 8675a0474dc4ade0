#!/usr/bin/env python3
"""Writes the manual pages varnel.6 and vrltool.1 from the README and docs/tools.md.

Usage: scripts/make_manpages.py SOURCE_DIR OUT_DIR VERSION

The option table and the input-script table of README.md, and the command
sections and table of docs/tools.md, are the one source of what the programs
take: the pages are rebuilt from them at every build, so they cannot drift apart.
Only the few lines a manual page has and the README has not (NAME, the
see-also list) are written here.
"""

import os
import re
import sys


def roff_text(md):
    """Markdown inline text to roff: `code` bold, links to their text, escapes."""
    md = md.replace("\\|", "|")
    md = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", md)
    out = []
    for i, part in enumerate(md.split("`")):
        part = part.replace("\\", "\\e").replace("-", "\\-")
        out.append(f"\\fB{part}\\fR" if i % 2 else part)
    text = "".join(out)
    # A line must not start with a control character.
    return re.sub(r"^([.'])", r"\\&\1", text)


def section(md, heading):
    """The lines of a Markdown section (## or ###) up to the next heading of its level or above."""
    lines = md.splitlines()
    level = heading.split(" ")[0]
    start = lines.index(heading) + 1
    end = len(lines)
    for i in range(start, len(lines)):
        m = re.match(r"^(#+) ", lines[i])
        if m and len(m.group(1)) <= len(level):
            end = i
            break
    return lines[start:end]


def table_rows(lines):
    """(first cell, second cell) of each body row of the first table in lines."""
    rows = []
    in_table = False
    for line in lines:
        if line.startswith("|"):
            cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
            if not in_table:
                in_table = True  # header row
                continue
            if set("".join(cells)) <= set("-: "):
                continue
            rows.append((cells[0], cells[1]))
        elif in_table:
            break
    return rows


def first_block(lines, fence=True):
    """The first fenced block (fence=True) or first paragraph of lines."""
    if fence:
        inside, block = False, []
        for line in lines:
            if line.startswith("```"):
                if inside:
                    return block
                inside = True
                continue
            if inside:
                block.append(line)
        return block
    para = []
    for line in lines:
        if not line.strip():
            if para:
                break
            continue
        if line.startswith(("```", "|", "#")):
            if para:
                break
            continue
        para.append(line)
    return para


def tagged(rows):
    out = []
    for term, text in rows:
        out += [".TP", roff_text(term), roff_text(text)]
    return out


def code_line(line):
    """A line of a fenced block, shown as it is."""
    text = line.replace("\\", "\\e")
    return re.sub(r"^([.'])", r"\\&\1", text)


def blocks(lines):
    """Every block of Markdown lines in roff: paragraphs, fenced blocks, bullet lists,
    tables (tagged paragraphs) and ### headings, so no sentence is cut at a block."""
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped:
            i += 1
            continue
        if stripped.startswith("```"):
            indent = len(line) - len(line.lstrip())
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                body.append(code_line(lines[i][indent:] if lines[i][:indent].isspace() else lines[i].strip()))
                i += 1
            i += 1
            out += [".PP", ".nf"] + body + [".fi"]
            continue
        if stripped.startswith("|"):
            table = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                table.append(lines[i].strip())
                i += 1
            out += [".PP"] + tagged(table_rows(table))
            continue
        if stripped.startswith("#"):
            out += [".SS", roff_text(stripped.lstrip("#").strip())]
            i += 1
            continue
        if stripped.startswith("- "):
            item = [stripped[2:]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and not lines[i].strip().startswith("```"):
                item.append(lines[i].strip())
                i += 1
            out += [".IP \\(bu 2", roff_text(" ".join(item))]
            continue
        para = []
        while i < len(lines) and lines[i].strip() and not lines[i].strip().startswith(("```", "|", "#", "- ")):
            para.append(lines[i].strip())
            i += 1
        out += [".PP", roff_text(" ".join(para))]
    return out


def header(name, number, version, title):
    return [f'.TH {name.upper()} {number} "" "varnel {version}" "{title}"']


def after_table(lines):
    """The lines after the first table of lines."""
    seen = False
    for i, line in enumerate(lines):
        if line.startswith("|"):
            seen = True
        elif seen:
            return lines[i:]
    return []


def varnel_page(readme, version):
    intro = first_block(readme.splitlines()[1:], fence=False)
    running = section(readme, "## Running a game")
    usage = first_block(running)
    options = []
    for line in running:
        if line.startswith("### "):
            break
        options.append(line)
    inputs = section(readme, "### Input scripts (`--input`)")
    page = header("varnel", 6, version, "Games")
    page += [".SH NAME", "varnel \\- runtime engine for Japanese visual novels", ".SH SYNOPSIS", ".nf"]
    page += [roff_text(line) for line in usage] + [".fi", ".SH DESCRIPTION", roff_text(" ".join(intro))]
    page += [".SH OPTIONS"] + tagged(table_rows(running)) + blocks(after_table(options))
    page += [".SH KEYS"] + blocks(section(readme, "### Keys"))
    page += [".SH FILES"] + blocks(section(readme, "### Files"))
    page += [".SH ENVIRONMENT"] + blocks(section(readme, "### Environment"))
    page += [".SH EXIT STATUS"] + blocks(section(readme, "### Exit status"))
    page += [".SH GAME CONTROLLER"] + blocks(section(readme, "### Game controller"))
    page += [".SH HEADLESS RUNS", "With \\fB\\-\\-headless\\fR the engine opens no window: a virtual clock, "
             "input from an input script given with \\fB\\-\\-input\\fR, frames captured with \\fBshot\\fR."]
    page += blocks(inputs)
    page += [".SH SEE ALSO", "\\fBvrltool\\fR(1); the game makers' reference in /usr/share/doc/varnel/docs"]
    return page


def vrltool_page(tools, version):
    lines = tools.splitlines()
    page = header("vrltool", 1, version, "User Commands")
    page += [".SH NAME", "vrltool \\- builds, checks and takes apart varnel games", ".SH SYNOPSIS",
             "\\fBvrltool\\fR \\fICOMMAND\\fR [\\fIARGS\\fR...]", ".SH COMMANDS"]
    for line in lines:
        m = re.match(r"^## (`vrltool .*`)$", line)
        if m:
            page += [".SS " + roff_text(m.group(1))] + blocks(section(tools, line))
    page += [".SS The other commands"] + blocks(section(tools, "## The other commands"))
    page += [".SH SEE ALSO", "\\fBvarnel\\fR(6)"]
    return page


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    src, out, version = sys.argv[1:]
    with open(os.path.join(src, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(src, "docs", "tools.md"), encoding="utf-8") as f:
        tools = f.read()
    os.makedirs(out, exist_ok=True)
    for name, page in (("varnel.6", varnel_page(readme, version)), ("vrltool.1", vrltool_page(tools, version))):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write("\n".join(page) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
