#!/usr/bin/env bash
# The whole road in a real window: the program starts on a document, the user presses Return,
# and the editor receives its one request.
#
#   e2e.sh convert   PROGRAM DATA_DIR   (PROGRAM hands its request to record-args)
#   e2e.sh no-editor PROGRAM            (PROGRAM's editor does not exist)
set -euo pipefail
scenario="$1"
program="$2"
data_dir="${3:-}"
work="$(mktemp -d)"
source "$(dirname "$0")/session.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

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
  # Standard, view on, "Documents/*.pdf", "Overwrite existing file": OK needs no panel.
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

  # Overwrite removes the old output before the editor starts; nothing else is touched.
  [ ! -e "$documents/Report.pdf" ] || fail "Documents/Report.pdf is still there"
  [ -z "$(ls -A "$documents")" ] || fail "Documents holds $(ls -A "$documents")"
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
  [ "$program_status" -eq 0 ] || fail "the program ended with status $program_status"
  # The alert came while the dialog loaded: the dialog was never used, nothing was saved, and
  # the files are as they were.
  [ ! -e "$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json" ] || fail "choices were saved"
  [ "$(cat "$documents/Report.pdf")" = "the old PDF" ] || fail "Documents/Report.pdf changed"
  [ ! -e "$SAOP_RECORD_FILE" ] || fail "something was started as the editor"
  ;;
*)
  fail "unknown scenario $scenario"
  ;;
esac
echo "PASS: $scenario"
