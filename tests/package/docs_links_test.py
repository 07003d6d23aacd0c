#!/usr/bin/env python3
"""Holds the README and the guide in docs/ to their own links.

Every relative link or image of README.md and docs/*.md must name a file of
the repository, and a link with `#anchor` to a Markdown page must name one
of that page's headings, as GitHub makes anchors of them (lower case,
punctuation but `-` and `_` dropped, blanks as `-`, a repeated heading's
anchor followed by -1, -2 ...). Every page of docs/ must be linked from the
README, and every image in docs/ from some page. Text in code (fenced
blocks and `inline code`) holds no links.

Usage: docs_links_test.py REPOSITORY_ROOT
"""
import glob
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(([^()\s]+)\)")


def prose(text):
    """`text` with fenced code blocks and inline code blanked out."""
    return re.sub(r"`[^`\n]*`", "``", without_fences(text))


def anchors(text):
    """The anchors GitHub gives the headings of a Markdown page."""
    seen = {}
    result = set()
    for heading in re.findall(r"^#{1,6} +(.*?) *#*$", without_fences(text),
                              re.M):
        words = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
        words = words.replace("`", "").replace("*", "")
        slug = re.sub(r"[^\w\- ]", "", words.lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        result.add(slug if count == 0 else f"{slug}-{count}")
    return result


def without_fences(text):
    """`text` without fenced code blocks (headings keep their inline code)."""
    return re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)


def main():
    root = sys.argv[1]
    pages = [os.path.join(root, "README.md")] + sorted(
        glob.glob(os.path.join(root, "docs", "*.md")))
    texts = {}
    for page in pages:
        with open(page, encoding="utf-8") as f:
            texts[os.path.realpath(page)] = f.read()
    failures = []
    linked = set()
    for page in pages:
        where = os.path.relpath(page, root)
        for target in LINK.findall(prose(texts[os.path.realpath(page)])):
            if re.match(r"[a-z]+:", target):
                continue  # another site: not checked here
            path, _, anchor = target.partition("#")
            full = os.path.realpath(
                os.path.join(os.path.dirname(page), path) if path else page)
            if not os.path.exists(full):
                failures.append(f"{where}: {target}: no such file")
                continue
            linked.add(full)
            if anchor:
                if full not in texts:
                    failures.append(f"{where}: {target}: not a page checked "
                                    "for anchors")
                elif anchor not in anchors(texts[full]):
                    failures.append(f"{where}: {target}: no such heading")
    readme_links = {
        os.path.realpath(os.path.join(root, target.partition("#")[0]))
        for target in LINK.findall(prose(texts[os.path.realpath(pages[0])]))}
    for page in pages[1:]:
        if os.path.realpath(page) not in readme_links:
            failures.append(f"README.md: no link to "
                            f"{os.path.relpath(page, root)}")
    for image in sorted(glob.glob(os.path.join(root, "docs", "*.png"))):
        if os.path.realpath(image) not in linked:
            failures.append(f"{os.path.relpath(image, root)}: linked from no "
                            "page")
    for failure in failures:
        print(failure)
    print(f"{len(pages)} pages, {len(failures)} broken links")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
