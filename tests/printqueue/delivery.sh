#!/usr/bin/env bash
# The queue and the real backend under a real cupsd: a job reaches its user's session folder
# under its title, hostile titles are made safe, and a job that no session would show is
# refused with nothing written.
#
#   delivery.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/cupsd.sh"

fail() {
  echo "FAIL: $*" >&2
  job_log "${job:-x}" >&2
  exit 1
}

user="saop-pq-$$"
lonely="saop-pq-nosession-$$"
add_user "$user"
add_user "$lonely"
open_session "$user"
folder="$session/save-as-orlix-pdf-print"
start_cupsd "$build"

printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Quarterly figures) show showpage\n' \
  >"$work/report.ps"
chmod 0644 "$work/report.ps"

# No agent in the session yet: nothing would show the job, so it is refused.
print_job "$user" "Quarterly Report.odt" "$work/report.ps" || fail "lp refused the job"
[ ! -e "$folder" ] || [ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] ||
  fail "a job was written without an agent: $(ls -A "$folder")"
job_log "$job" | grep "does not run in $user" >/dev/null || fail "no word of the missing agent"

# The agent's lock, as the agent holds it.
install -d -m 0700 -o "$user" "$folder"
lock="$folder/.agent.lock"
install -m 0600 -o "$user" /dev/null "$lock"
# Held on a descriptor of this shell, so no process of ours outlives the test.
exec 9<"$lock"
flock -x 9

# only_job: the one job folder's one file, after checking that nothing else is there.
only_job() {
  local jobs
  mapfile -t jobs < <(ls -A "$folder" | grep -v '^\.agent\.lock$')
  [ "${#jobs[@]}" -eq 1 ] || fail "the job folder holds: ${jobs[*]}"
  local dir="$folder/${jobs[0]}"
  [ "$(stat -c '%U %a' "$dir")" = "$user 700" ] || fail "the job's folder is $(stat -c '%U %a' "$dir")"
  mapfile -t files < <(ls -A "$dir")
  [ "${#files[@]}" -eq 1 ] || fail "the job holds: ${files[*]}"
  job_file="$dir/${files[0]}"
  [ "$(stat -c '%U %a' "$job_file")" = "$user 600" ] || fail "the job is $(stat -c '%U %a' "$job_file")"
  head -c 5 "$job_file" | grep '^%PDF-' >/dev/null || fail "the job is not a PDF"
}
take_job() { rm -rf "${job_file%/*}"; }

print_job "$user" "Quarterly Report.odt" "$work/report.ps" || fail "lp refused the job"
only_job
[ "${job_file##*/}" = "Quarterly Report.pdf" ] || fail "the job is called ${job_file##*/}"
[ "$(stat -c %a "$folder")" = 700 ] || fail "the job folder is open to others"
job_log "$job" | grep "Handed to Save As Orlix PDF" >/dev/null || fail "no word of the delivery"
take_job

# Hostile titles: each is made safe, or refused by CUPS itself, and lands in the job folder.
long="$(printf 'A%.0s' $(seq 1000))"
# Under CUPS's own limit of 255 bytes: 125 two-byte letters, cut to 100.
mid="$(printf '\xc3\xa9%.0s' $(seq 125))"
mid_cut="$(printf '\xc3\xa9%.0s' $(seq 100))"
touch "$work/before"
# TITLE|FILE NAME[|WHAT CUPS ITSELF MAKES OF IT], with printf's backslash escapes.
while IFS='|' read -r title expected cups; do
  title="${title//LONG/$long}"
  title="$(printf '%b' "${title//MID/$mid}")"
  expected="${expected//LONG/${long:0:200}}"
  expected="$(printf '%b' "${expected//MID/$mid_cut}")"
  cups="$(printf '%b' "$cups")"
  status=0
  print_job "$user" "$title" "$work/report.ps" || status=$?
  if [ "$status" -eq 10 ]; then
    echo "CUPS refused the title $(printf '%q' "$title")"
    continue
  fi
  [ "$status" -eq 0 ] || fail "the job for $(printf '%q' "$title") did not end"
  only_job
  [ "${job_file##*/}" = "$expected" ] || { [ -n "$cups" ] && [ "${job_file##*/}" = "$cups" ]; } ||
    fail "$(printf '%q' "$title") became $(printf '%q' "${job_file##*/}"), not $expected"
  take_job
done <<'TITLES'
../../x|_.._x.pdf
/etc/passwd|_etc_passwd.pdf
.hidden|hidden.pdf
Report;source=/tmp/a.ps;destination=/tmp/b.pdf|Report_source=_tmp_a.ps_destination=_tmp_b.pdf
a\tb\x01c|a b c.pdf|Untitled.pdf
--help|help.pdf
LONG|LONG.pdf|Untitled.pdf
MID|MID.pdf
R\xe9sum\xe9.doc|R sum.pdf|Untitled.pdf
\xc3\x9cmlaut.pdf|\xc3\x9cmlaut.pdf
TITLES
# Nothing was made anywhere in the session but in the job folder, and nothing in this test's
# folder that CUPS did not make.
stray="$(find "$session" "$work" -newer "$work/before" \
  ! -path "$folder" ! -path "$work/spool*" ! -path "$work/log*" ! -path "$work/cache*" \
  ! -path "$work/state*" ! -path "$work/tmp*" ! -path "$work/etc*" ! -path "$work" 2>/dev/null || true)"
[ -z "$stray" ] || fail "written elsewhere: $stray"

# A user without a session, and a user the computer does not know: refused, nothing written.
print_job "$lonely" "Quarterly Report" "$work/report.ps" || fail "lp refused the job"
[ ! -e "/run/user/$(id -u "$lonely")" ] || fail "a session folder was made for $lonely"
job_log "$job" | grep "is not logged in" >/dev/null || fail "no word of the missing session"
print_job "nosuchuser-$$" "Quarterly Report" "$work/report.ps" || fail "lp refused the job"
job_log "$job" | grep "has no account" >/dev/null || fail "no word of the unknown user"
[ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] || fail "refused jobs left $(ls -A "$folder")"
# A job from another computer, as CUPS would hand it to the backend: the user name it carries
# could be anyone's.
status=0
"$work/bin/backend/save-as-orlix-pdf" 900 "$user" "Remote" 1 \
  "job-uuid=urn:uuid:1 job-originating-host-name=192.0.2.7 document-name-supplied=a.ps" \
  "$work/report.ps" 2>"$work/remote.err" || status=$?
[ "$status" -eq 5 ] || fail "a remote job ended with status $status, not 5 (cancel)"
grep -q "^ERROR: The job came from another computer (192.0.2.7)" "$work/remote.err" ||
  fail "no word of the remote job: $(cat "$work/remote.err")"
[ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] || fail "the remote job left $(ls -A "$folder")"
# The refusals ended those jobs only: the queue still takes the next one.
lpstat -p SaveAsOrlixPDF | grep "enabled" >/dev/null || fail "the queue stopped: $(lpstat -p SaveAsOrlixPDF)"
print_job "$user" "After" "$work/report.ps" || fail "lp refused the job"
only_job
echo "PASS"
