#!/usr/bin/env bash
# The whole road in a real window: the program starts on a document, the user presses Return,
# and the editor receives its one request.
#
#   e2e.sh convert    PROGRAM DATA_DIR  (PROGRAM hands its request to test-editor)
#   e2e.sh terminated PROGRAM           (the editor sends the program SIGTERM)
#   e2e.sh killed     PROGRAM           (the editor kills the program; the next start settles)
#   e2e.sh missing    PROGRAM           (the document is not there)
#   e2e.sh no-editor  PROGRAM           (PROGRAM's editor does not exist)
set -euo pipefail
scenario="$1"
program="$2"
data_dir="${3:-}"
work="$(mktemp -d)"
source "$(dirname "$0")/session.sh"

start_display
fresh_home "$work"
export LANGUAGE=en LC_ALL=C.UTF-8
export SAOP_RECORD_FILE="$work/request"
documents="$HOME/Documents"
source_doc="$work/My Files/Report.ps"
mkdir -p "$(dirname "$source_doc")"
printf '%%!PS-Adobe-3.0\n' >"$source_doc"
printf 'the old PDF\n' >"$documents/Report.pdf"

case "$scenario" in
convert)
  # Standard, view on, "Documents", "Overwrite existing file": OK needs no panel.
  mkdir -p "$XDG_CONFIG_HOME/save-as-orlix-pdf"
  printf '{"DefaultSetting":3,"ViewResults":1,"TargetFolder":2,"FileExists":1}\n' \
    >"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json"

  start_program "$program" "$source_doc"
  wait_for_window "Save As Orlix PDF"
  press Return
  wait_for_exit
  [ "$program_status" -eq 0 ] || fail "the program ended with status $program_status"

  [ -e "$SAOP_RECORD_FILE" ] || fail "the editor was not started"
  mapfile -d '' arguments <"$SAOP_RECORD_FILE"
  [ "${#arguments[@]}" -eq 1 ] || fail "the editor got ${#arguments[@]} arguments, not one"
  expected="FromSaveAsOrlixPDF;default-setting=$data_dir/Standard.xml;source=$source_doc"
  expected+=";destination=$documents/Report.pdf;exists=1;view-result=1"
  [ "${arguments[0]}" = "$expected" ] ||
    fail "the request was
  ${arguments[0]}
not
  $expected"

  # The editor's output replaced the old one, which was set aside meanwhile and is gone now.
  [ "$(cat "$documents/Report.pdf")" = "$(printf '%%PDF-1.4\n%% from: %%!PS-Adobe-3.0\n\n%%%%EOF')" ] ||
    fail "Documents/Report.pdf holds $(cat "$documents/Report.pdf")"
  [ "$(ls -A "$documents")" = "Report.pdf" ] || fail "Documents holds $(ls -A "$documents")"
  [ "$(cat "$source_doc")" = "%!PS-Adobe-3.0" ] || fail "the source document changed"
  saved="$(tr -d ' \n' <"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json")"
  for choice in '"DefaultSetting":3' '"ViewResults":1' '"TargetFolder":2' '"FileExists":1'; do
    [[ "$saved" == *"$choice"* ]] || fail "the saved choices lack $choice: $saved"
  done
  ;;
no-editor)
  start_program "$program" "$source_doc"
  wait_for_window "Save As Orlix PDF"
  press Return
  wait_for_exit
  [ "$program_status" -ne 0 ] || fail "the program ended with status 0"
  # The alert came while the dialog loaded: the dialog was never used, nothing was saved, and
  # the files are as they were.
  [ ! -e "$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json" ] || fail "choices were saved"
  [ "$(cat "$documents/Report.pdf")" = "the old PDF" ] || fail "Documents/Report.pdf changed"
  [ ! -e "$SAOP_RECORD_FILE" ] || fail "something was started as the editor"
  ;;
terminated | killed)
  # "Overwrite existing file" into Documents: the old PDF is set aside while the editor runs.
  mkdir -p "$XDG_CONFIG_HOME/save-as-orlix-pdf"
  printf '{"DefaultSetting":3,"ViewResults":1,"TargetFolder":2,"FileExists":1}\n' \
    >"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json"
  journal="$XDG_CONFIG_HOME/save-as-orlix-pdf/pending-set-aside"
  export SAOP_EDITOR_MODE=term-parent
  [ "$scenario" = killed ] && SAOP_EDITOR_MODE=kill-parent
  start_program "$program" "$source_doc"
  wait_for_window "Save As Orlix PDF"
  press Return
  wait_for_exit
  unset SAOP_EDITOR_MODE
  if [ "$scenario" = terminated ]; then
    [ "$program_status" -eq 143 ] || fail "the program ended with status $program_status"
  else
    [ "$program_status" -eq 137 ] || fail "the program ended with status $program_status"
    # Killed outright: the old PDF waits under another name, and the journal knows where.
    [ ! -e "$documents/Report.pdf" ] || fail "Documents/Report.pdf is there before the restart"
    [ -s "$journal" ] || fail "no journal of the set-aside file"
    start_program "$program" "$source_doc"
    wait_for_window "Save As Orlix PDF"
    press Escape
    wait_for_exit
    [ "$program_status" -eq 0 ] || fail "the second run ended with status $program_status"
  fi
  [ "$(cat "$documents/Report.pdf")" = "the old PDF" ] || fail "Documents/Report.pdf is not back"
  [ "$(ls -A "$documents")" = "Report.pdf" ] || fail "Documents holds $(ls -A "$documents")"
  [ ! -e "$journal" ] || fail "the journal is still there"
  ;;
missing)
  start_program "$program" "$work/Gone.ps"
  wait_for_window "Save As Orlix PDF"
  press Return
  wait_for_exit
  [ "$program_status" -eq 1 ] || fail "the program ended with status $program_status"
  [ ! -e "$SAOP_RECORD_FILE" ] || fail "something was started as the editor"
  [ "$(cat "$documents/Report.pdf")" = "the old PDF" ] || fail "Documents/Report.pdf changed"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
