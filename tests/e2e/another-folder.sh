#!/usr/bin/env bash
# A failed save tried again, with the real dialog and converter: the target folder is read-only,
# the converter's alert offers "Choose Another Folder…", Return takes it, the dialog comes back
# with the same document and choices, the Documents entry is chosen with the keyboard, and
# Return makes the PDF there. The document stays as it was throughout.
#
#   another-folder.sh PROGRAM
set -euo pipefail
program="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/session.sh"

said() { grep -qF "$1" "$work/program.err"; }
converter_running() { pgrep -P "$program_pid" >/dev/null; }

start_display
fresh_home "$work"
export LANGUAGE=en LC_ALL=C.UTF-8
documents="$HOME/Documents"

# Root writes anywhere a permission forbids: for root the folder is a read-only file system.
locked="$work/locked"
mkdir -p "$locked"
if [ "$(id -u)" -eq 0 ]; then
  mount -t tmpfs -o ro,size=64k tmpfs "$locked" || fail "cannot mount a read-only folder"
  trap 'umount "$locked"; end_session' EXIT
else
  chmod 0555 "$locked"
fi

source_doc="$work/in/Report.ps"
mkdir -p "$(dirname "$source_doc")"
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 72 moveto (tried again) show showpage\n' \
  >"$source_doc"
source_sum="$(md5sum <"$source_doc")"
mkdir -p "$XDG_CONFIG_HOME/save-as-orlix-pdf"
# Standard, view off, the locked folder added and selected, numeric suffix.
printf '{"DefaultSetting":3,"ViewResults":2,"TargetFolder":1,"FileExists":2,"AddedTargetFolders":["%s"],"SelectedTargetFolder":"%s"}\n' \
  "$locked" "$locked" >"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json"

start_program "$program" "$source_doc"
wait_for_window "Save As Orlix PDF" || fail "no dialog"
press Return

# The converter says why on standard error, then shows its alert: Return takes its default
# button, "Choose Another Folder…".
wait_until said "You cannot save in the folder “$locked”" || fail "the converter did not fail there"
converter="$(pgrep -P "$program_pid")" || fail "the converter is not running"
alert_window() { xdotool search --onlyvisible --pid "$converter" >"$work/alert" 2>/dev/null; }
wait_until alert_window || fail "no alert from the converter"
window="$(head -n 1 "$work/alert")"
press Return

# The dialog is back; the converter has ended and the program goes on.
wait_until bash -c '! pgrep -P '"$program_pid"' >/dev/null' || fail "the converter did not end"
wait_for_window "Save As Orlix PDF" || { wait_for_exit; fail "the dialog did not come back (status $program_status)"; }
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
[ "$(md5sum <"$source_doc")" = "$source_sum" ] || fail "the document changed meanwhile"
[ -z "$(ls -A "$locked")" ] || fail "the locked folder holds $(ls -A "$locked")"

# The focus is in the target-folder list: the entry above the locked folder is Documents.
press Up
press Return
wait_for_exit
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status"
[ "$(qpdf --show-npages "$documents/Report.pdf")" -eq 1 ] || fail "no PDF in Documents"
pdftotext "$documents/Report.pdf" - | grep -q "tried again" || fail "the PDF is not the document's"
[ "$(md5sum <"$source_doc")" = "$source_sum" ] || fail "the document changed"
echo "PASS: another folder after a failed save"
