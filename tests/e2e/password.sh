#!/usr/bin/env bash
# A PDF that opens only with its password, with the real dialog and converter: Return in the
# dialog, a wrong password typed into the converter's window and asked for again, the right one,
# and the PDF made. Meanwhile every command line on the machine is read: none may hold the
# password, and Ghostscript must have run.
#
#   password.sh PROGRAM
set -euo pipefail
program="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/session.sh"

start_display
fresh_home "$work"
export LANGUAGE=en LC_ALL=C.UTF-8
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
documents="$HOME/Documents"
password='s3cret pass'

mkdir -p "$work/in"
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont\n72 72 moveto (first page) show showpage\n72 72 moveto (second page) show showpage\n' >"$work/in/plain.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite "-sOutputFile=$work/in/plain.pdf" "$work/in/plain.ps"
qpdf --encrypt "$password" "owner $password" 256 -- "$work/in/plain.pdf" "$work/in/locked.pdf"
mkdir -p "$XDG_CONFIG_HOME/save-as-orlix-pdf"
printf '{"DefaultSetting":3,"ViewResults":2,"TargetFolder":2,"FileExists":2}\n' \
  >"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json"

# The command lines of the program and everything it starts, read over and over while it runs
# (the password comes in the environment, so the watcher's own command line does not hold it).
watch_command_lines() {
  SAOP_PASSWORD="$password" python3 - "$program_pid" "$work/leaked" "$work/ghostscript" <<'PY'
import os, sys
root, leaked, seen = int(sys.argv[1]), sys.argv[2], sys.argv[3]
password = os.environ["SAOP_PASSWORD"].encode()
def descendants():
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat", "rb") as f:
                    parents[int(name)] = int(f.read().rsplit(b")", 1)[1].split()[1])
            except OSError:
                pass
    found, todo = set(), [root]
    while todo:
        pid = todo.pop()
        for child, parent in parents.items():
            if parent == pid and child not in found:
                found.add(child)
                todo.append(child)
    return found
while os.path.exists(f"/proc/{root}"):
    for pid in descendants():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read()
        except OSError:
            continue
        if password in line:
            open(leaked, "ab").write(line + b"\n")
        if line.startswith(b"gs\0"):
            open(seen, "ab").write(line + b"\n")
PY
}

start_program "$program" "$work/in/locked.pdf"
: >"$work/leaked"
: >"$work/ghostscript"
watch_command_lines &
wait_for_window "Save As Orlix PDF" || fail "no dialog"
press Return

wait_for_window '^Password$' || fail "no password window"
first="$window"
xdotool windowfocus --sync "$window"
xdotool type --delay 5 "a wrong one"
press Return
# Asked again: a new password window.
another_window() {
  xdotool search --onlyvisible --name '^Password$' >"$work/windows" 2>/dev/null &&
    grep -qvx "$first" "$work/windows"
}
wait_until another_window || fail "the wrong password was not asked again"
window="$(grep -vx "$first" "$work/windows" | head -n 1)"
xdotool windowfocus --sync "$window"
xdotool type --delay 5 "$password"
press Return
wait_for_exit
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status"

made="$documents/locked.pdf"
[ "$(qpdf --show-npages "$made")" -eq 2 ] || fail "the PDF has not the document's two pages"
qpdf --show-encryption "$made" | grep -q "File is not encrypted" || fail "the PDF is encrypted"
pdftotext "$made" - | grep -q "second page" || fail "the PDF lacks the document's text"
[ ! -s "$work/leaked" ] || fail "a command line held the password: $(head -c 300 "$work/leaked")"
[ -s "$work/ghostscript" ] || fail "no Ghostscript was seen running"
! grep -rqF -e "$password" "$work/program.err" "$work/program.out" || fail "the password was printed"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the temporary folder holds $(ls -A "$TMPDIR")"
echo "PASS: a password asked for, a wrong one asked again, none in a command line"
