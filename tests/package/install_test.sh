#!/usr/bin/env bash
# Builds the Debian package (scripts/package), installs it with apt-get, and uses the installed
# programs as a user would, from PATH, in a scratch working directory: odrel-track --version, an
# analysis of the installed sample, odrel started on the sample under Xvfb and quit from its
# File menu, the menu entry checked with desktop-file-validate. The installed files must be
# left as installed. Then the package is purged and nothing of it may remain. Needs root (it
# installs into /usr); scripts/test runs it at its end.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [ "$(id -u)" -ne 0 ]; then
    echo "install test: skipped, it installs a package and needs root"
    exit 0
fi

fail() {
    echo "install test: FAIL: $*" >&2
    exit 1
}
say() { echo "install test: $*"; }

started=$(date +%s)
package=$("$top/scripts/package" | tail -n 1)
built=$(date +%s)
say "built $package in $((built - started)) s"

export DEBIAN_FRONTEND=noninteractive
# A package left by an earlier run that stopped half way goes first.
if dpkg-query -W -f='${Status}' odrel 2>/dev/null | grep -q 'install ok installed'; then
    apt-get purge -y -qq odrel >/dev/null
fi
work=$(mktemp -d)
cleanup() {
    if dpkg-query -W -f='${Status}' odrel 2>/dev/null | grep -q 'install ok installed'; then
        apt-get purge -y -qq odrel >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

apt-get install -y -qq "$package" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install"; }
[ "$(command -v odrel)" = /usr/bin/odrel ] || fail "odrel is not /usr/bin/odrel on PATH"
[ "$(command -v odrel-track)" = /usr/bin/odrel-track ] || fail "odrel-track is not on PATH"
sample=/usr/share/odrel/sample.avi
for file in "$sample" /usr/share/odrel/sample.xml /usr/share/odrel/sample-truth.txt \
    /usr/share/man/man1/odrel.1.gz /usr/share/man/man1/odrel-track.1.gz \
    /usr/share/applications/odrel.desktop /usr/share/mime/packages/odrel.xml \
    /usr/share/icons/hicolor/scalable/apps/odrel.svg /usr/share/icons/hicolor/48x48/apps/odrel.png \
    /usr/share/icons/hicolor/256x256/apps/odrel.png; do
    [ -f "$file" ] || fail "$file is not installed"
done
# Everything below is done as a user would: in a working directory of one's own.
cd "$work"
touch "$work/marker"

# Both programs carry Debian's hardening: position-independent, relocations read-only and bound
# at start, the stack protector and fortified calls of the C library.
for program in /usr/bin/odrel /usr/bin/odrel-track; do
    readelf -h "$program" | grep -q 'Type:.*DYN' || fail "$program is not position-independent"
    readelf -l "$program" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
    readelf -d "$program" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || fail "$program binds lazily"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
    grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$program calls no fortified functions"
done
version=$(odrel-track --version) || fail "odrel-track --version: exit status $?"
expected="Odrel V$(dpkg-query -W -f='${Version}' odrel)"
[ "$(head -n 1 <<<"$version")" = "$expected" ] || fail "odrel-track --version: $version"
say "odrel-track --version: $(tr '\n' ' ' <<<"$version")"
odrel --version | grep -qx "$expected" || fail "odrel --version"

# The bob is held still at its start (the truth's first line); every frame is recorded, and the
# last Record lies within 2 px of the truth's last position.
read -r _ x y < <(grep -v '^#' /usr/share/odrel/sample-truth.txt | head -n 1)
read -r last_frame last_x last_y < <(grep -v '^#' /usr/share/odrel/sample-truth.txt | tail -n 1)
point=$(printf '%.0f,%.0f' "$x" "$y")
odrel-track --point "$point" --every-frame --quiet "$sample" >records.csv ||
    fail "odrel-track --point $point --every-frame $sample: exit status $?"
python3 - records.csv "$last_frame" "$last_x" "$last_y" <<'PYTHON' || fail "the sample's Records"
import csv, math, sys
rows = list(csv.reader(open(sys.argv[1])))[1:]
frames, x, y = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
last = rows[-1]
error = math.hypot(float(last[4]) - x, float(last[5]) - y)
print("install test: %d Records, the last %.2f px from the truth" % (len(rows), error))
sys.exit(0 if len(rows) == frames and error < 2.0 else 1)
PYTHON

# The window on the installed sample, quit from its File menu.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    odrel "$1" >odrel.out 2>odrel.err &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Odrel") || { kill $pid; exit 3; }
    sleep 1
    xdotool mousemove --window "$window" 320 240
    xdotool key alt+f
    sleep 0.5
    xdotool key q
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
    if kill -0 $pid 2>/dev/null; then kill $pid; exit 4; fi
    wait $pid' sh "$sample" || fail "odrel on $sample: exit status $? ($(cat odrel.err))"
[ ! -s odrel.err ] || fail "odrel reported: $(cat odrel.err)"
say "odrel started on $sample and quit"

desktop-file-validate /usr/share/applications/odrel.desktop || fail "desktop-file-validate"
# The project files are known by their content in all three forms, whatever their names say.
if command -v gio >/dev/null 2>&1; then
    for form in xml txt bin; do
        cp "$top/tests/fuzz/saved/recorded.$form" "project-$form.data"
        type=$(gio info -a standard::content-type "project-$form.data" | awk '/content-type/ { print $2 }')
        [ "$type" = application/x-odrel-project ] || fail "a project in the $form form is $type"
    done
    say "the project files' type is known by their content"
fi
# The installed files are as installed; nothing new was written in /usr/share.
dpkg --verify odrel || fail "installed files changed"
changed=$(find /usr/share/odrel /usr/share/applications /usr/share/man/man1 -newer "$work/marker")
[ -z "$changed" ] || fail "written into /usr/share: $changed"

apt-get purge -y -qq odrel >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge"; }
! dpkg -L odrel >/dev/null 2>&1 || fail "dpkg still lists odrel"
[ ! -e /usr/share/odrel ] || fail "/usr/share/odrel is left: $(ls -A /usr/share/odrel)"
for file in /usr/bin/odrel /usr/bin/odrel-track /usr/share/applications/odrel.desktop \
    /usr/share/mime/packages/odrel.xml /usr/share/mime/application/x-odrel-project.xml \
    /usr/share/man/man1/odrel.1.gz /usr/share/doc/odrel; do
    [ ! -e "$file" ] || fail "$file is left"
done
say "purged; nothing is left. Install, use and removal took $(($(date +%s) - built)) s"
