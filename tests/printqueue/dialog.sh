#!/usr/bin/env bash
# The whole print road: the user's agent runs in a session with a display, `lp` prints a
# document, the real dialog appears for "Quarterly Report", Return makes "Quarterly Report.pdf"
# in Documents with the real converter, and the job is gone afterwards. Jobs printed one after
# the other come in turn, each to its own PDF or Cancel, and a job whose PDF could not be made
# stays. A job an earlier run left behind is removed when the agent starts.
#
#   dialog.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/cupsd.sh"

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/agent.err" ] && cat "$work/agent.err" >&2
  job_log "${job:-x}" >&2
  exit 1
}

no_jobs() { [ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ]; }
# press KEY: gives the dialog's window the keyboard and presses KEY there.
press() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$1"
}
# saved NAME: up to 60 s for NAME.pdf in Documents with no job left; the caller says which failed.
saved() {
  for _ in $(seq 600); do
    [ -s "$home/Documents/$1.pdf" ] && no_jobs && return 0
    sleep 0.1
  done
  return 1
}

user="saop-pq-$$"
desktop_user "$user"
start_cupsd "$build"

# What an earlier run of the session left: a job whose dialog died, and half a job.
install -d -m 0700 -o "$user" "$folder" "$folder/job-1" "$folder/.job-2-999999"
install -m 0600 -o "$user" /dev/null "$folder/job-1/Old.pdf"

start_desktop "$build"

for _ in $(seq 100); do
  [ ! -e "$folder/job-1" ] && [ ! -e "$folder/.job-2-999999" ] && break
  sleep 0.1
done
[ ! -e "$folder/job-1" ] || fail "the job left by an earlier run is still there"
[ ! -e "$folder/.job-2-999999" ] || fail "the half-written job is still there"

printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Quarterly figures) show showpage\n' \
  >"$work/report.ps"
chmod 0644 "$work/report.ps"
print_job "$user" "Quarterly Report.odt" "$work/report.ps" || fail "lp refused the job"
logged "$job" "Handed to Save As Orlix PDF" || fail "the job was not delivered"

window="$(timeout 60 xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)" ||
  fail "no dialog appeared"
press Return

pdf="$home/Documents/Quarterly Report.pdf"
saved "Quarterly Report" || true
[ -s "$pdf" ] || fail "no \"Quarterly Report.pdf\" in Documents: $(ls -A "$home/Documents")"
[ "$(stat -c %U "$pdf")" = "$user" ] || fail "the PDF is not the user's"
pdftotext "$pdf" - 2>/dev/null | grep "Quarterly figures" >/dev/null || fail "the PDF is not the document"
no_jobs || fail "the job is still there: $(ls -AR "$folder")"

wait_for_window() {
  window="$(timeout 60 xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)"
}
# wait_for_dialog_of JOB: the window of the dialog started for JOB (a job folder) once it shows
# again; the converter's own window has the same title.
wait_for_dialog_of() {
  local pid
  pid="$(pgrep -u "$user" -f -- "--print $1/" | head -n 1)" || return 1
  window="$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name "Save As Orlix PDF" |
    head -n 1)"
}

# Two jobs in a row, a PDF and a text: the second waits in the dialog the first opened, which
# takes them in turn; each becomes a PDF named after its job, and no job is left.
ps2pdf "$work/report.ps" "$work/a.pdf"
printf 'Minutes of the second job\n' >"$work/b.txt"
chmod 0644 "$work/a.pdf" "$work/b.txt"
print_job "$user" "First Job" "$work/a.pdf" || fail "lp refused the job"
first="$folder/job-$job"
wait_for_window || fail "no dialog appeared for the first job"
print_job "$user" "Second Job" "$work/b.txt" || fail "lp refused the job"
second="$folder/job-$job/"
# The agent started the second launch as the job arrived; once it has ended, it handed over.
handed_over=false
for _ in $(seq 100); do
  if ! pgrep -u "$user" -f "$second" >/dev/null; then
    handed_over=true
    break
  fi
  sleep 0.1
done
[ "$handed_over" = true ] || fail "the second job opened a dialog of its own"
press Return
for _ in $(seq 600); do
  [ -s "$home/Documents/First Job.pdf" ] && break
  sleep 0.1
done
[ -s "$home/Documents/First Job.pdf" ] || fail "no First Job.pdf: $(ls -A "$home/Documents")"
pdftotext "$home/Documents/First Job.pdf" - | grep "Quarterly figures" >/dev/null ||
  fail "First Job.pdf is not the first document"
[ -e "$second" ] || fail "the second job went with the first"
wait_for_dialog_of "$first" || fail "the dialog did not come back for the second job"
press Return
saved "Second Job" || true
[ -s "$home/Documents/Second Job.pdf" ] || fail "no Second Job.pdf: $(ls -A "$home/Documents")"
# CUPS's texttopdf embeds its font without a text map, so the page is told by its maker.
pdfinfo "$home/Documents/Second Job.pdf" | grep "^Creator: *texttopdf" >/dev/null ||
  fail "Second Job.pdf is not the printed text: $(pdfinfo "$home/Documents/Second Job.pdf")"
no_jobs || fail "the jobs are still there: $(ls -AR "$folder")"

# Cancel on one of two jobs cancels that one only: the other comes next, and is saved.
print_job "$user" "Cancelled" "$work/report.ps" || fail "lp refused the job"
wait_for_window || fail "no dialog appeared for the job to cancel"
print_job "$user" "Kept" "$work/report.ps" || fail "lp refused the job"
kept="$folder/job-$job/"
for _ in $(seq 100); do
  pgrep -u "$user" -f "$kept" >/dev/null || break
  sleep 0.1
done
press Escape
only_kept() { [ "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" = "$(basename "$kept")" ]; }
for _ in $(seq 100); do
  only_kept && break
  sleep 0.1
done
only_kept || fail "after Cancel on one job the folder holds: $(ls -A "$folder")"
wait_for_window || fail "the dialog did not come back for the job after the cancelled one"
press Return
saved "Kept" || true
[ -s "$home/Documents/Kept.pdf" ] || fail "no Kept.pdf: $(ls -A "$home/Documents")"
[ ! -e "$home/Documents/Cancelled.pdf" ] || fail "Cancel made Cancelled.pdf"
no_jobs || fail "the jobs are still there: $(ls -AR "$folder")"

# A folder the PDF cannot go to: the conversion fails and says so, its alert offers another
# folder, and the dialog comes back for the same job, which stays meanwhile; once the folder
# takes it, OK makes the PDF and the job goes.
chmod 0555 "$home/Documents"
print_job "$user" "Unsaved" "$work/report.ps" || fail "lp refused the job"
unsaved="$folder/job-$job"
wait_for_window || fail "no dialog appeared for the job that cannot be saved"
press Return
# The converter says why on standard error before its alert shows; Return takes the alert's
# default, "Choose Another Folder…".
for _ in $(seq 600); do
  grep -qF "You cannot save in the folder" "$work/agent.err" && break
  sleep 0.1
done
grep -qF "You cannot save in the folder" "$work/agent.err" || fail "the conversion did not fail"
dialog_pid="$(pgrep -u "$user" -f -- "--print $unsaved/" | head -n 1)" || fail "the dialog ended"
converter="$(pgrep -P "$dialog_pid" | head -n 1)" || fail "the converter is not running"
alert="$(timeout 30 xdotool search --sync --onlyvisible --pid "$converter" | head -n 1)"
[ -n "$alert" ] || fail "no alert from the converter"
xdotool windowfocus --sync "$alert" key --clearmodifiers Return
wait_for_dialog_of "$unsaved" || fail "the dialog did not come back after the failure"
[ -s "$unsaved/Unsaved.pdf" ] || fail "the job that could not be saved is gone: $(ls -AR "$folder")"
[ ! -e "$home/Documents/Unsaved.pdf" ] || fail "a PDF was made in the read-only folder"
chmod 0755 "$home/Documents"
# The focus is in the folder list, which passes Return on to OK.
press Return
saved "Unsaved" || true
[ -s "$home/Documents/Unsaved.pdf" ] || fail "the job was not saved when tried again"
no_jobs || fail "the job saved on the second try is still there: $(ls -AR "$folder")"

# Cancel: the job goes, and nothing is made.
print_job "$user" "Third" "$work/report.ps" || fail "lp refused the job"
wait_for_window || fail "no dialog appeared for the third job"
press Escape
for _ in $(seq 300); do
  no_jobs && break
  sleep 0.1
done
no_jobs || fail "after Cancel the job is still there: $(ls -AR "$folder")"
[ ! -e "$home/Documents/Third.pdf" ] || fail "Cancel made Third.pdf"
echo "PASS"
