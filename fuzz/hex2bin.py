#!/usr/bin/env python3
"""Writes the golden step records (record.hex of each case folder) as binary seed files.

  hex2bin.py CASES_FOLDER OUT_FOLDER
The hex notation is the one of tests/data/routine/steps/README.md."""
import os, re, sys

def parse(text):
    out = bytearray()
    text = re.sub(r'"([^"]*)"', lambda m: m.group(1).encode('latin-1').hex(), text)
    for line in text.splitlines():
        line = line.split('#', 1)[0]
        for token in line.split():
            m = re.fullmatch(r'([0-9A-Fa-f]+)(?:\{(\d+)\})?', token)
            out += bytes.fromhex(m.group(1)) * int(m.group(2) or 1)
    return bytes(out)

cases, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(cases)):
    record = os.path.join(cases, name, "record.hex")
    if os.path.isfile(record):
        with open(record) as f, open(os.path.join(out, name + ".bin"), "wb") as seed:
            seed.write(parse(f.read()))
