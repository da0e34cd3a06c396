#!/usr/bin/env python3
"""Renders the installers' guide (Markdown) into one self-contained HTML page:
pictures inlined as data URLs, no script, no link outside the page, so the
file opens the same from a zip, an install folder or a USB stick.

    render-guide.py docs/guide-zh-CN.md OUT.html

The Markdown goes through cmark-gfm (GitHub's CommonMark with its tables),
so the page reads as the guide does on the project's site; headings get the
same anchors GitHub gives them, which the guide's table of contents uses."""

import base64
import html
import mimetypes
import pathlib
import re
import subprocess
import sys
import unicodedata
import urllib.parse

STYLE = """
body { font-family: "Microsoft YaHei UI", "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC",
       "WenQuanYi Micro Hei", sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1.5em;
       line-height: 1.6; color: #1b1b1b; }
h1, h2, h3 { line-height: 1.3; }
h2 { border-bottom: 1px solid #ccc; padding-bottom: .2em; margin-top: 2em; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: .3em .6em; vertical-align: top; }
th { background: #eef2f6; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", monospace; background: #f4f4f4; }
pre { padding: .6em; overflow-x: auto; }
img { max-width: 100%; border: 1px solid #ddd; }
@media print { body { max-width: none; margin: 0; } a { color: inherit; text-decoration: none; } }
"""


def anchor(text):
    """The anchor GitHub gives a heading: lower case, letters, digits, spaces
    and hyphens kept (any script), spaces turned into hyphens."""
    kept = []
    for char in text.strip().lower():
        category = unicodedata.category(char)
        if char in " -_" or category[0] in "LN" or category == "Mn":
            kept.append("-" if char == " " else char)
    return "".join(kept)


def inline_pictures(body, folder):
    def replace(match):
        source = html.unescape(match.group(2))
        picture = (folder / source).resolve()
        kind = mimetypes.guess_type(picture.name)[0] or "application/octet-stream"
        data = base64.b64encode(picture.read_bytes()).decode("ascii")
        return f'{match.group(1)}data:{kind};base64,{data}{match.group(3)}'

    return re.sub(r'(<img src=")([^":]+)(")', replace, body)


def add_anchors(body):
    def replace(match):
        level, inner = match.group(1), match.group(2)
        plain = html.unescape(re.sub(r"<[^>]+>", "", inner))
        return f'<h{level} id="{html.escape(anchor(plain))}">{inner}</h{level}>'

    return re.sub(r"<h([1-6])>(.*?)</h\1>", replace, body)


def check_self_contained(body):
    """Fails the build on a table-of-contents entry with no heading or a
    picture still read from outside the page."""
    ids = set(re.findall(r' id="([^"]*)"', body))
    # Browsers match a fragment to an id after percent-decoding it, as cmark writes it.
    missing = [target for target in re.findall(r'href="#([^"]*)"', body)
               if urllib.parse.unquote(html.unescape(target)) not in ids]
    outside = [source for source in re.findall(r'<img src="([^"]*)"', body) if not source.startswith("data:")]
    if missing or outside:
        sys.exit(f"guide: links to no heading {missing}, pictures not inlined {outside}")


def main():
    source, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    markdown = source.read_text(encoding="utf-8")
    body = subprocess.run(["cmark-gfm", "--extension", "table", "--extension", "autolink"],
                          input=markdown, capture_output=True, text=True, check=True).stdout
    body = inline_pictures(add_anchors(body), source.parent)
    check_self_contained(body)
    title = next((line[2:].strip() for line in markdown.splitlines() if line.startswith("# ")), source.stem)
    page = (f'<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
            f'<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f'<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}</body>\n</html>\n')
    target.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
