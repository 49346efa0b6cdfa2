#!/usr/bin/env bash
# The dialog as a screen reader meets it: the program runs in a real window with the
# accessibility bus on, and atspi.py reads its tree while the keyboard changes presets and
# later launches hand it other documents.
#
#   atspi.sh PROGRAM DATA_DIR
set -euo pipefail
program="$1"
data_dir="$2"
work="$(mktemp -d)"
here="$(dirname "$0")"
source "$here/session.sh"

start_display
fresh_home "$work"
export LANGUAGE=en LC_ALL=C.UTF-8
export SAOP_RECORD_FILE="$work/request"
# Qt offers its tree on the accessibility bus only when asked to; the bus itself is started on
# demand by the session bus.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
first="$work/My Files/Report.ps"
second="$work/Other folder/Minutes.ps"
third="$work/Other folder/Letter.eps"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
for doc in "$first" "$second" "$third"; do printf '%%!PS-Adobe-3.0\n' >"$doc"; done

start_program "$program" "$first"
wait_for_window "Save As Orlix PDF"
/usr/bin/python3 "$here/atspi.py" check-start "$first" "$data_dir"

# A second launch hands its document over and ends; the line follows and says so.
/usr/bin/python3 "$here/atspi.py" handover "$program" "$second"
/usr/bin/python3 "$here/atspi.py" handover "$program" "$second" "$third"

press Escape
wait_for_exit
[ ! -e "$SAOP_RECORD_FILE" ] || fail "Escape started the editor"
echo "PASS: atspi"
