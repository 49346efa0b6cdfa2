#!/usr/bin/env bash
# The print road's speed: from `lp` until the dialog's window is mapped, through a real cupsd of
# its own, the backend and the user's agent, like tests/printqueue/dialog.sh. Each run cancels
# the dialog (Escape) and waits until its job is gone; prints every run and the median. Then two
# jobs printed one after the other, OK pressed as soon as each dialog is up: from the first `lp`
# until both PDFs are saved.
#
#   sudo bench/bench_print.sh BUILD_DIR [RUNS]      (5 runs by default; needs root)
set -euo pipefail
build="$(cd "$1" && pwd)"
runs="${2:-5}"
work="$(mktemp -d)"
source "$(dirname "$0")/../tests/printqueue/cupsd.sh"
[ -x "$build/bin/time_to_map" ] || skip "build the target time_to_map first"

user="saop-bench-$$"
desktop_user "$user"
start_cupsd "$build"
start_desktop "$build"
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Quarterly figures) show showpage\n' \
  >"$work/report.ps"
chmod 0644 "$work/report.ps"
no_jobs() { [ -z "$(ls -A "$folder" 2>/dev/null | grep -v '^\.agent\.lock$')" ]; }
until [ -e "$folder/.agent.lock" ]; do sleep 0.1; done

times=()
for run in $(seq "$runs"); do
  # The user prints as themselves: the queue authenticates who prints.
  ms="$("$build/bin/time_to_map" setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env USER="$user" lp -d SaveAsOrlixPDF -t "Quarterly Report.odt" "$work/report.ps" |
    tail -n 1)" || { echo "run $run: no window" >&2; exit 1; }
  echo "run $run: ${ms} ms"
  times+=("$ms")
  window="$(xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)"
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Escape
  until no_jobs; do sleep 0.1; done
done
median="$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
echo "lp to the dialog's window mapped, median of $runs: $median ms (goal: under 1500 ms)"

# The first dialog is timed as above; the second, the same dialog back once the first PDF is
# saved, by looking for it every 50 ms (the converter's window has the same title, so the
# dialog's is found by its process).
press_ok() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers Return
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
rm -f "$home/Documents/First Job.pdf" "$home/Documents/Second Job.pdf"
start="$(now_ms)"
first="$("$build/bin/time_to_map" setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
  env USER="$user" sh -c 'lp -d SaveAsOrlixPDF -t "First Job" "$1" >/dev/null &&
    lp -d SaveAsOrlixPDF -t "Second Job" "$1" >/dev/null' sh "$work/report.ps" | tail -n 1)" ||
  { echo "two jobs: no window" >&2; exit 1; }
window="$(xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)"
dialog="$(xdotool getwindowpid "$window")"
press_ok
until [ -s "$home/Documents/First Job.pdf" ]; do sleep 0.05; done
until window="$(xdotool search --onlyvisible --pid "$dialog" --name "Save As Orlix PDF" 2>/dev/null |
  head -n 1)" && [ -n "$window" ]; do sleep 0.05; done
press_ok
until [ -s "$home/Documents/Second Job.pdf" ] && no_jobs; do sleep 0.05; done
echo "two jobs: first dialog after $first ms, both PDFs saved after $(($(now_ms) - start)) ms"
