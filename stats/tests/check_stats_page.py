#!/usr/bin/env python3
"""Checks an opening statistics page against its tab-separated table.

usage: check_stats_page.py PAGE.html TABLE.tsv
The page must parse as well-formed markup, fetch nothing (no script, no link, no src or href), hold
a table whose cells are those of the TSV, row by row, under headers in words, and a chart that
gives, for each of the first 30 rows, the row's whole label (the key, and beside a code its name)
and bars of the White wins, draws and Black wins of the TSV. Exits 1 with the first difference.
"""
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"

# The page's header of each column of the TSV.
HEADERS = {
    "code": "Code",
    "name": "Name",
    "games": "Games",
    "white_wins": "White wins",
    "draws": "Draws",
    "black_wins": "Black wins",
    "unfinished": "Unfinished",
    "white_score": "White's score (%)",
    "mean_elo": "Mean rating",
    "first_year": "First year",
    "last_year": "Last year",
}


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
    headers = [HEADERS.get(field, f"no header for {field}") for field in tsv[0]]
    if rows and rows[0] != headers:
        fail(f"headers: page {rows[0]} against {headers}")
    rows = rows[1:]
    tsv_header, tsv = tsv[0], tsv[1:]
    if rows != tsv:
        for k, (a, b) in enumerate(zip(rows, tsv)):
            if a != b:
                fail(f"row {k}: page {a} against table {b}")
        fail(f"the page has {len(rows)} rows, the table {len(tsv)}")

    chart = root.find(".//table[@class='chart']")
    if chart is None:
        fail("no chart")
    labels = ["".join(tr.find("th").itertext()) for tr in chart.iter("tr")]
    bars = {}
    for rect in chart.iter(f"{SVG}rect"):
        title = "".join(rect.find(f"{SVG}title").itertext())
        key, rest = title.rsplit(" ", 2)[0], title.rsplit(" ", 2)[1:]
        bars.setdefault(key, {})[rest[0].rstrip(":")] = rest[1]
        if float(rect.attrib["width"]) < 0:
            fail(f"a bar of negative width: {title}")
    header = tsv_header
    charted = tsv[:30]
    by_code = header[:2] == ["code", "name"]
    expected_labels = [f"{row[0]} {row[1]}" if by_code and row[1] else row[0] for row in charted]
    if labels != expected_labels:
        for label, expected in zip(labels, expected_labels):
            if label != expected:
                fail(f"chart label {label!r} against {expected!r}")
        fail(f"the chart has {len(labels)} labels for {len(charted)} rows")
    if len(bars) != len(charted):
        fail(f"the chart has {len(bars)} bars for {len(charted)} rows")
    for row in charted:
        values = dict(zip(header, row))
        bar = bars.get(row[0])
        expected = {"white": values["white_wins"], "draw": values["draws"], "black": values["black_wins"]}
        if bar != expected:
            fail(f"bar of {row[0]}: {bar} against {expected}")
    print(f"ok: {len(tsv)} rows, {len(bars)} bars")


main()
