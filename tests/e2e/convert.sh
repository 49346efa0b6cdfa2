#!/usr/bin/env bash
# The whole road with the real converter: the program starts on a document, the user presses
# Return, and a real PDF comes out, for every existing-file policy and every kind of source.
# Every case runs in one X server and session bus, each with a home of its own.
#
#   convert.sh PROGRAM DATA_DIR KIND:POLICY...
#     KIND   ps, eps, pdf, xps, jpeg or png (the source is made here by real tools)
#     POLICY the file-exists list's index: 0 overwrite, 1 numeric suffix, 2 prompt (answered
#            with Replace), 3 insert before, 4 insert after
set -euo pipefail
program="$1"
data_dir="$2"
shift 2
work="$(mktemp -d)"
source "$(dirname "$0")/session.sh"

fail() {
  echo "FAIL: $kind, policy $policy: $*" >&2
  [ -s "$work/program.err" ] && cat "$work/program.err" >&2
  exit 1
}
npages() { qpdf --show-npages "$1"; }
page_width() { # PDF N: the width of page N's media box
  local object
  object="$(qpdf --show-pages "$1" | sed -n "s/^page $2: \([0-9]*\) 0 R.*/\1/p")"
  qpdf --show-object="$object" "$1" | sed -n 's|.*/MediaBox \[ 0 0 \([0-9.]*\) .*|\1|p'
}

# convert_case KIND POLICY: one case, in a subshell of its own with its own folder, so a failure
# ends that case and whatever it started, and the next case still runs.
convert_case() {
  kind="$1"
  policy="$2"
  work="$(mktemp -d)"
  trap end_session EXIT
  fresh_home "$work"
  export LANGUAGE=en LC_ALL=C.UTF-8
  documents="$HOME/Documents"
  folder="$work/My; odd=folder"
  mkdir -p "$folder"

  # ---- The source, made by real tools --------------------------------------------------------
  make_pdf() { # PATH PAGES SIZE
    printf '%%!PS\n<< /PageSize [%s %s] >> setpagedevice /Helvetica findfont 20 scalefont setfont\n1 1 %s { 20 20 moveto 3 string cvs show showpage } for\n' \
      "$3" "$3" "$2" >"$1.ps"
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite "-sOutputFile=$1" "$1.ps"
    rm "$1.ps"
  }
  case "$kind" in
  ps)
    printf '.TH E2E 1\n.SH NAME\ne2e \\- a page\n.SH TEXT\n%s\n' "$(for i in $(seq 120); do
      printf 'Words that fill the pages, line %s.\n.br\n' "$i"; done)" >"$work/page.man"
    groff -man -Tps "$work/page.man" >"$folder/Report.ps"
    new_pages=$(grep -c '^%%Page:' "$folder/Report.ps")
    ;;
  eps)
    printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 144 72\n/Helvetica findfont 12 scalefont setfont 10 10 moveto (figure) show showpage\n' >"$folder/Report.eps"
    new_pages=1
    ;;
  pdf)
    make_pdf "$folder/Report.pdf" 4 300
    new_pages=4
    ;;
  xps)
    make_pdf "$work/for-xps.pdf" 3 300
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=xpswrite "-sOutputFile=$folder/Report.xps" "$work/for-xps.pdf"
    new_pages=3
    ;;
  jpeg | png)
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$([ "$kind" = jpeg ] && echo jpeg || echo png16m)" \
      -r72 -g120x80 "-sOutputFile=$folder/Report.$kind" -c "0 0 1 setrgbcolor 0 0 60 40 rectfill showpage"
    new_pages=1
    ;;
  *) fail "unknown kind" ;;
  esac
  source_doc="$(ls "$folder"/Report.*)"
  source_sum="$(md5sum <"$source_doc")"

  # ---- What is already there -----------------------------------------------------------------
  target="$documents/Report.pdf"
  make_pdf "$target" 2 200
  old_sum="$(md5sum <"$target")"

  mkdir -p "$XDG_CONFIG_HOME/save-as-orlix-pdf"
  # Standard, view off, Documents, the policy under test.
  printf '{"DefaultSetting":3,"ViewResults":2,"TargetFolder":2,"FileExists":%s}\n' "$((policy + 1))" \
    >"$XDG_CONFIG_HOME/save-as-orlix-pdf/defaults.json"

  start_program "$program" "$source_doc"
  wait_for_window "Save As Orlix PDF" || fail "no dialog"
  dialog_window="$window"
  press Return
  case "$policy" in
  2)
    # The replace question: a second window of the same title; Return answers Replace.
    for _ in $(seq 100); do
      mapfile -t windows < <(xdotool search --onlyvisible --name "Save As Orlix PDF" 2>/dev/null || true)
      [ "${#windows[@]}" -ge 2 ] && break
      sleep 0.1
    done
    for w in "${windows[@]}"; do [ "$w" != "$dialog_window" ] && window="$w"; done
    press Return
    ;;
  3 | 4)
    # The target file is chosen at OK: its path typed into the open panel.
    wait_for_window "Open" || fail "no panel for the target file"
    xdotool windowfocus --sync "$window"
    xdotool type --delay 5 "$target"
    xdotool key Return
    ;;
  esac
  wait_for_exit
  [ "$program_status" -eq 0 ] || fail "the program ended with status $program_status"

  # ---- What came out -------------------------------------------------------------------------
  [ "$(md5sum <"$source_doc")" = "$source_sum" ] || fail "the source changed"
  case "$policy" in
  0 | 2)
    [ "$(npages "$target")" -eq "$new_pages" ] || fail "Report.pdf has $(npages "$target") pages, not $new_pages"
    ;;
  1)
    [ "$(md5sum <"$target")" = "$old_sum" ] || fail "the existing Report.pdf changed"
    [ "$(npages "$documents/Report(1).pdf")" -eq "$new_pages" ] || fail "Report(1).pdf is not the new PDF"
    ;;
  3 | 4)
    [ "$(npages "$target")" -eq $((new_pages + 2)) ] || fail "Report.pdf has $(npages "$target") pages"
    # The old pages are 200 points wide: last for insert before, first for insert after.
    first_width="$(page_width "$target" 1)"
    last_width="$(page_width "$target" $((new_pages + 2)))"
    if [ "$policy" = 3 ]; then
      [ "$first_width" != 200 ] && [ "$last_width" = 200 ] || fail "not inserted before ($first_width, $last_width)"
    else
      [ "$first_width" = 200 ] && [ "$last_width" != 200 ] || fail "not inserted after ($first_width, $last_width)"
    fi
    ;;
  esac
  leftovers="$(ls -A "$documents" | grep -v -x -e 'Report.pdf' -e 'Report(1).pdf' || true)"
  [ -z "$leftovers" ] || fail "Documents holds $leftovers"
  echo "PASS: $kind, policy $policy"
}

start_display
failed=()
for case in "$@"; do
  (convert_case "${case%%:*}" "${case##*:}") || failed+=("$case")
done
[ "${#failed[@]}" -eq 0 ] || { echo "FAILED: ${failed[*]}" >&2; exit 1; }
