#!/usr/bin/env bash
# The whole print road: the user's agent runs in a session with a display, `lp` prints a
# document, the real dialog appears for "Quarterly Report", Return makes "Quarterly Report.pdf"
# in Documents with the real converter, and the job is gone afterwards. A job an earlier run left
# behind is removed when the agent starts.
#
#   dialog.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/cupsd.sh"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
  skip "Xvfb and xdotool are not installed"
# The user runs the build's programs, so the build must be theirs to read.
probe="saop-pq-probe-$$"
add_user "$probe"
setpriv --reuid="$probe" --regid="$(id -g "$probe")" --clear-groups \
  test -x "$build/bin/save-as-orlix-pdf" || skip "the build folder is not open to other users"

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/agent.err" ] && cat "$work/agent.err" >&2
  job_log "${job:-x}" >&2
  exit 1
}

user="saop-pq-$$"
add_user "$user"
open_session "$user"
folder="$session/save-as-orlix-pdf-print"
home="$work/home-$user"
install -d -o "$user" "$home" "$home/Documents" "$home/.config/save-as-orlix-pdf"
# Standard, view off, the Documents folder, overwrite.
printf '{"DefaultSetting":3,"ViewResults":2,"TargetFolder":2,"FileExists":1}\n' \
  >"$home/.config/save-as-orlix-pdf/defaults.json"
chown -R "$user" "$home"
start_cupsd "$build"

# What an earlier run of the session left: a job whose dialog died, and half a job.
install -d -m 0700 -o "$user" "$folder" "$folder/job-1" "$folder/.job-2-999999"
install -m 0600 -o "$user" /dev/null "$folder/job-1/Old.pdf"

# A display of its own, open to the user (an X server without -auth lets local clients in).
ready="$work/xvfb-ready"
mkfifo "$ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >"$work/xvfb.log" 2>&1 &
read -r number <"$ready" || fail "Xvfb did not start"
export DISPLAY=":$number"

# The user's session: a bus and the agent, each this shell's own job (the job's shell, setpriv
# and env each give way to the next), so the end of the test ends them.
as_user() {
  exec setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" USER="$user" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$session" LANGUAGE=en LC_ALL=C.UTF-8 ${bus:+DBUS_SESSION_BUS_ADDRESS="$bus"} "$@"
}
bus=""
mkfifo "$work/bus"
as_user dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
read -r bus <"$work/bus" || fail "no session bus"
as_user "$build/bin/save-as-orlix-pdf-agent" >"$work/agent.out" 2>"$work/agent.err" &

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
job_log "$job" | grep -q "Handed to Save As Orlix PDF" || fail "the job was not delivered"

window="$(timeout 60 xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)" ||
  fail "no dialog appeared"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Return

pdf="$home/Documents/Quarterly Report.pdf"
for _ in $(seq 600); do
  [ -s "$pdf" ] && [ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] && break
  sleep 0.1
done
[ -s "$pdf" ] || fail "no \"Quarterly Report.pdf\" in Documents: $(ls -A "$home/Documents")"
[ "$(stat -c %U "$pdf")" = "$user" ] || fail "the PDF is not the user's"
pdftotext "$pdf" - 2>/dev/null | grep -q "Quarterly figures" || fail "the PDF is not the document"
[ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] ||
  fail "the job is still there: $(ls -AR "$folder")"

no_jobs() { [ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ]; }
wait_for_window() {
  window="$(timeout 60 xdotool search --sync --onlyvisible --name "Save As Orlix PDF" | head -n 1)"
}

# Two jobs: the second goes to the dialog the first opened, which converts the last one it got;
# both jobs go when it ends.
print_job "$user" "First" "$work/report.ps" || fail "lp refused the job"
wait_for_window || fail "no dialog appeared for the first job"
print_job "$user" "Second" "$work/report.ps" || fail "lp refused the job"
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
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Return
for _ in $(seq 600); do
  [ -s "$home/Documents/Second.pdf" ] && no_jobs && break
  sleep 0.1
done
[ -s "$home/Documents/Second.pdf" ] || fail "no Second.pdf: $(ls -A "$home/Documents")"
[ ! -e "$home/Documents/First.pdf" ] || fail "the first job was converted too"
no_jobs || fail "the jobs are still there: $(ls -AR "$folder")"

# Cancel: the job goes, and nothing is made.
print_job "$user" "Third" "$work/report.ps" || fail "lp refused the job"
wait_for_window || fail "no dialog appeared for the third job"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Escape
for _ in $(seq 300); do
  no_jobs && break
  sleep 0.1
done
no_jobs || fail "after Cancel the job is still there: $(ls -AR "$folder")"
[ ! -e "$home/Documents/Third.pdf" ] || fail "Cancel made Third.pdf"
echo "PASS"
