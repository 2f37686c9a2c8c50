#!/usr/bin/env python3
"""Checks an opening statistics page against its tab-separated table.

usage: check_stats_page.py PAGE.html TABLE.tsv
The page must parse as well-formed markup, fetch nothing (no script, no link, no src or href), hold
a table whose cells are those of the TSV, row by row, and a chart whose bars give, for each of the
first 30 rows, the White wins, draws and Black wins of the TSV. Exits 1 with the first difference.
"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print(message)
    sys.exit(1)


def main():
    page_name, tsv_name = sys.argv[1], sys.argv[2]
    with open(page_name, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("<!DOCTYPE html>"):
        fail("no HTML document type")
    try:
        root = ET.fromstring(text[len("<!DOCTYPE html>"):])
    except ET.ParseError as e:
        fail(f"the page does not parse: {e}")
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag in ("script", "link", "iframe", "img", "object"):
            fail(f"the page holds a <{tag}>")
        for attribute in ("src", "href"):
            if attribute in element.attrib:
                fail(f"<{tag}> refers elsewhere: {attribute}={element.attrib[attribute]}")

    with open(tsv_name, encoding="utf-8") as f:
        tsv = [line.rstrip("\n").split("\t") for line in f]
    table = root.find(".//table[@id='stats']")
    if table is None:
        fail("no statistics table")
    rows = [["".join(cell.itertext()) for cell in tr] for tr in table.iter("tr")]
    if rows != tsv:
        for k, (a, b) in enumerate(zip(rows, tsv)):
            if a != b:
                fail(f"row {k}: page {a} against table {b}")
        fail(f"the page has {len(rows)} rows, the table {len(tsv)}")

    svg = root.find(f".//{SVG}svg")
    if svg is None:
        fail("no chart")
    bars = {}
    for rect in svg.iter(f"{SVG}rect"):
        title = "".join(rect.find(f"{SVG}title").itertext())
        key, rest = title.rsplit(" ", 2)[0], title.rsplit(" ", 2)[1:]
        bars.setdefault(key, {})[rest[0].rstrip(":")] = rest[1]
        if float(rect.attrib["width"]) < 0:
            fail(f"a bar of negative width: {title}")
    header = tsv[0]
    charted = tsv[1:31]
    if len(bars) != len(charted):
        fail(f"the chart has {len(bars)} bars for {len(charted)} rows")
    for row in charted:
        values = dict(zip(header, row))
        bar = bars.get(row[0])
        expected = {"white": values["white_wins"], "draw": values["draws"], "black": values["black_wins"]}
        if bar != expected:
            fail(f"bar of {row[0]}: {bar} against {expected}")
    print(f"ok: {len(tsv) - 1} rows, {len(bars)} bars")


main()
