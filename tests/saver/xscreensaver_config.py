#!/usr/bin/env python3
"""The show's xscreensaver entry, read as xscreensaver reads the entries of
the hacks Debian ships (its config folder): the same elements, nested the
same way, with the attributes those use; the hack's name is the file's; a
number's default lies between its ends; and every command line the settings
can make (each option at its ends and default) is one the program accepts.

    xscreensaver_config.py <nani.xml> <debian config folder> <nani>
"""
import itertools
import os
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def grammar(folder):
    """For each element, the attributes and children seen in Debian's entries."""
    attributes, children, roots = {}, {}, set()
    files = sorted(f for f in os.listdir(folder) if f.endswith(".xml"))
    if not files:
        fail(f"no entries in {folder} to compare with")
    for name in files:
        root = ET.parse(os.path.join(folder, name)).getroot()
        roots.add(root.tag)
        for parent in root.iter():
            attributes.setdefault(parent.tag, set()).update(parent.attrib)
            children.setdefault(parent.tag, set()).update(child.tag for child in parent)
    return attributes, children, roots, len(files)


def main():
    entry, folder, nani = sys.argv[1:4]
    attributes, children, roots, count = grammar(folder)
    with open(entry, "rb") as f:
        head = f.readline()
    if b'encoding="ISO-8859-1"' not in head:
        fail("the entry does not declare the encoding xscreensaver's entries use")
    root = ET.parse(entry).getroot()
    if root.tag not in roots:
        fail(f"root element <{root.tag}>, not one of {sorted(roots)}")
    for parent in root.iter():
        if parent.tag not in attributes:
            fail(f"<{parent.tag}> appears in none of Debian's {count} entries")
        unknown = set(parent.attrib) - attributes[parent.tag]
        if unknown:
            fail(f"<{parent.tag}> has attributes {sorted(unknown)} no Debian entry gives it")
        for child in parent:
            if child.tag not in children[parent.tag]:
                fail(f"<{child.tag}> inside <{parent.tag}>, which no Debian entry nests")
    if root.get("name") != "nani" or not root.get("_label"):
        fail("the entry must be named after its hack, nani, and carry a label")
    commands = root.findall("command")
    if len(commands) != 1 or commands[0].get("arg") != "--root":
        fail("one <command arg=\"--root\"/>, as Debian's hacks have")
    if not (root.findtext("_description") or "").strip():
        fail("no description")

    # Each setting's ways of changing the command line.
    choices = []
    for element in root.iter():
        if element.tag == "number":
            low, high, default = (int(element.get(k)) for k in ("low", "high", "default"))
            if not low <= default <= high:
                fail(f"number {element.get('id')}: default {default} is not within {low}..{high}")
            arg = element.get("arg", "")
            if arg.count("%") != 1:
                fail(f"number {element.get('id')}: its arg needs one %")
            choices.append([arg.replace("%", str(v)) for v in sorted({low, default, high})])
        elif element.tag == "boolean":
            if not (element.get("arg-set") or element.get("arg-unset")):
                fail(f"boolean {element.get('id')} changes nothing")
            choices.append(["", element.get("arg-set") or element.get("arg-unset")])
        elif element.tag == "select":
            choices.append([o.get("arg-set", "") for o in element.findall("option")])
    base = commands[0].get("arg").split()
    tried = 0
    for combination in itertools.product(*choices):
        args = base + [word for arg in combination for word in arg.split()]
        # --help reads the whole command line before it prints.
        run = subprocess.run([nani, *args, "--help"], capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"'nani {' '.join(args)}' is refused: {run.stderr.strip()}")
        tried += 1
    print(f"ok: the entry reads like Debian's {count}; nani takes all {tried} command lines it can make")


main()
