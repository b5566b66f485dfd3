"""The manual pages cannot drift from the programs: the options that odrel's usage text and
odrel-track --help list are exactly the options the pages describe (each page's OPTIONS items,
".TP" followed by the option), and each page names the version the programs print.

Usage: man_pages.py ODREL ODREL_TRACK MAN_DIRECTORY"""

import os
import re
import subprocess
import sys

# An option at the start of a usage line: "  --save OUT.xml  ..." or FLTK's " -g[eometry] ...".
USAGE_OPTION = re.compile(r"^\s+(-[-A-Za-z0-9\[\]]+)")


def usage_options(text):
    return sorted(match.group(1) for match in map(USAGE_OPTION.match, text.splitlines()) if match)


def page_options(page):
    """The first word of the line after every ".TP" that names an option, without roff's
    escapes and fonts."""
    lines = page.splitlines()
    options = []
    for tag, item in zip(lines, lines[1:]):
        if tag.strip() != ".TP":
            continue
        words = re.sub(r"^\.[A-Z]+\s+", "", item).replace("\\-", "-").replace('"', " ").split()
        if words and re.sub(r"\\f[BIRP]", "", words[0]).startswith("-"):
            options.append(re.sub(r"\\f[BIRP]", "", words[0]))
    return sorted(options)


def page_version(page):
    header = next(line for line in page.splitlines() if line.startswith(".TH "))
    match = re.search(r'"Odrel ([0-9.]+)"', header)
    return match.group(1) if match else None


def check(program, arguments, expected_status, stream, page_file):
    result = subprocess.run([program, *arguments], capture_output=True, text=True, timeout=30,
                            stdin=subprocess.DEVNULL, env={**os.environ, "DISPLAY": ""})
    if result.returncode != expected_status:
        return ["%s %s: exit status %d" % (program, " ".join(arguments), result.returncode)]
    listed = usage_options(getattr(result, stream))
    with open(page_file, encoding="utf-8") as file:
        page = file.read()
    described = page_options(page)
    failures = []
    if not listed:
        failures.append("%s: no options found in its usage text" % program)
    for option in sorted(set(listed) - set(described)):
        failures.append("%s: %s is in the usage text, not in the page" % (page_file, option))
    for option in sorted(set(described) - set(listed)):
        failures.append("%s: %s is in the page, not in the usage text" % (page_file, option))
    if len(set(described)) != len(described):
        failures.append("%s: an option is described twice: %s" % (page_file, described))
    version = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30,
                             stdin=subprocess.DEVNULL, env={**os.environ, "DISPLAY": ""})
    first = version.stdout.splitlines()[0] if version.stdout else ""
    if version.returncode != 0 or first != "Odrel V%s" % page_version(page):
        failures.append("%s: the page's version %r, the program's %r (exit status %d)"
                        % (page_file, page_version(page), first, version.returncode))
    print("%s: %d options, version %s" % (page_file, len(described), page_version(page)))
    return failures


def main(odrel, odrel_track, man):
    # odrel prints its usage on standard error for a command line it refuses, before it opens a
    # display; odrel-track prints it on standard output for --help.
    failures = check(odrel, ["--no-such-option"], 2, "stderr", os.path.join(man, "odrel.1"))
    failures += check(odrel_track, ["--help"], 0, "stdout", os.path.join(man, "odrel-track.1"))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
