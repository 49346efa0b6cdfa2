#!/usr/bin/env bash
# The queue and the real backend under a real cupsd: a job reaches its user's session folder
# under its title, hostile titles are made safe, and a job that no session would show, one whose
# user CUPS did not authenticate, one too large and one beyond the number a user may have
# waiting are refused with nothing written, and the job's state message says why, in German for
# a job printed in German. A job printed in another user's name reaches nobody
# but its real submitter. The backend writes with the user's own groups, and no others.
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
victim="saop-pq-victim-$$"
add_user "$user"
add_user "$lonely"
add_user "$victim"
add_group "saop-pq-group-$$" "$user"
open_session "$victim"
victim_folder="$session/save-as-orlix-pdf-print"
# The session folder as logind makes it, a small tmpfs, so that a job can be too large for it.
open_session "$user" 1M
folder="$session/save-as-orlix-pdf-print"
start_cupsd "$build"
# Print dialogs show the queue by these.
lpstat -l -p SaveAsOrlixPDF | grep "Description: Save As Orlix PDF$" >/dev/null ||
  fail "the queue's description: $(lpstat -l -p SaveAsOrlixPDF)"
lpstat -l -p SaveAsOrlixPDF | grep "Location: Saves a PDF where you choose$" >/dev/null ||
  fail "the queue's location: $(lpstat -l -p SaveAsOrlixPDF)"

printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Quarterly figures) show showpage\n' \
  >"$work/report.ps"
chmod 0644 "$work/report.ps"

# No agent in the session yet, or no session: nothing would show the job, so it is refused, and
# the job's state message, which print dialogs show, says why in the language it was printed in.
# USER|LANGUAGE OF lp|WHAT THE STATE MESSAGE SAYS
while IFS='|' read -r job_user language message; do
  job_lang="$language" print_job "$job_user" "Quarterly Report.odt" "$work/report.ps" ||
    fail "lp refused the job"
  [ ! -e "$folder" ] || [ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] ||
    fail "a job was written without an agent: $(ls -A "$folder")"
  [ ! -e "/run/user/$(id -u "$lonely")" ] || fail "a session folder was made for $lonely"
  state="$(state_message "$job")"
  [[ "$state" == *"$message"* ]] || fail "$job_user in $language: the job's state message is: $state"
done <<MESSAGES
$user|C.UTF-8|Save As Orlix PDF does not run in $user's session (log in again, or start save-as-orlix-pdf-agent); the job was not saved.
$user|de_DE.UTF-8|„Als Orlix PDF speichern“ läuft nicht in der Sitzung von $user (melden Sie sich erneut an
$user|de_AT.UTF-8|läuft nicht in der Sitzung von $user
$user|fr_FR.UTF-8|Save As Orlix PDF does not run in $user's session
$lonely|C.UTF-8|$lonely is not logged in on this computer, so there is no session to show the dialog in
$lonely|de_DE.UTF-8|$lonely ist auf diesem Computer nicht angemeldet, daher gibt es keine Sitzung
MESSAGES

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
logged "$job" "Handed to Save As Orlix PDF" || fail "no word of the delivery"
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
Invoice \xe2\x80\xaegnp.pdf|Invoice gnp.pdf
TITLES
# Nothing was made anywhere in the session but in the job folder, and nothing in this test's
# folder that CUPS did not make.
stray="$(find "$session" "$work" -newer "$work/before" \
  ! -path "$folder" ! -path "$work/spool*" ! -path "$work/log*" ! -path "$work/cache*" \
  ! -path "$work/state*" ! -path "$work/tmp*" ! -path "$work/etc*" ! -path "$work" 2>/dev/null || true)"
[ -z "$stray" ] || fail "written elsewhere: $stray"

no_jobs_in() { [ -z "$(ls -A "$1" | grep -v '^\.agent\.lock$')" ]; }

# The backend as CUPS starts it, for what no client can make CUPS hand over: a job from another
# computer, a user the computer does not know, and jobs whose user CUPS did not authenticate.
# ENVIRONMENT|USER|OPTIONS|WHAT IT SAYS
while IFS='|' read -r environment job_user options message; do
  status=0
  env LANG=C.UTF-8 $environment "$work/bin/backend/save-as-orlix-pdf" 900 "$job_user" "Refused" 1 \
    "job-uuid=urn:uuid:1 $options" "$work/report.ps" 2>"$work/refused.err" || status=$?
  [ "$status" -eq 5 ] || fail "$environment $job_user: status $status, not 5 (cancel)"
  grep -q "^ERROR: $message" "$work/refused.err" ||
    fail "$environment $job_user: no word of the refusal: $(cat "$work/refused.err")"
  no_jobs_in "$folder" || fail "$environment $job_user: the job left $(ls -A "$folder")"
done <<REFUSED
AUTH_USERNAME=$user|$user|job-originating-host-name=192.0.2.7|The job came from another computer (192.0.2.7)
AUTH_USERNAME=nosuchuser-$$|nosuchuser-$$||The job's user "nosuchuser-$$" has no account
AUTH_INFO_REQUIRED=none|$user||CUPS did not authenticate the user
AUTH_USERNAME=$victim|$user||CUPS did not authenticate the user
AUTH_USERNAME=$user AUTH_INFO_REQUIRED=username,password|$user||CUPS did not authenticate the user
REFUSED

# A job printed in the victim's name by another user, while the victim's session would show it:
# CUPS refuses it, or it reaches its real submitter; the victim gets nothing.
install -d -m 0700 -o "$victim" "$victim_folder"
install -m 0600 -o "$victim" /dev/null "$victim_folder/.agent.lock"
exec 7<"$victim_folder/.agent.lock"
flock -x 7
status=0
print_job "$victim" "Spoofed" "$work/report.ps" "$user" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 10 ] || fail "the spoofed job did not end"
no_jobs_in "$victim_folder" || fail "a job in $victim's name reached $victim: $(ls -AR "$victim_folder")"
if ! no_jobs_in "$folder"; then
  only_job
  take_job
fi

# Twenty jobs waiting already: the next is refused.
for n in $(seq 20); do
  install -d -m 0700 -o "$user" "$folder/job-w$n"
  install -m 0600 -o "$user" /dev/null "$folder/job-w$n/Waiting.pdf"
done
print_job "$user" "One Too Many" "$work/report.ps" || fail "lp refused the job"
logged "$job" "20 printed documents already wait" ||
  fail "no word of the jobs waiting"
[ "$(ls -A "$folder" | grep -cv '^\.agent\.lock$')" -eq 20 ] || fail "the 21st job was written"
rm -rf "$folder"/job-w*

# A job larger than the free space of the session's 1 MB folder: refused, nothing written.
{
  printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (Noise) show\n'
  printf '72 72 translate 400 400 scale 700 700 8 [700 0 0 700 0 0]\n'
  printf 'currentfile /ASCIIHexDecode filter false 3 colorimage\n'
  head -c 1470000 /dev/urandom | od -An -v -tx1 | tr -d ' \n'
  printf '>\nshowpage\n'
} >"$work/noise.ps"
ps2pdf -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode \
  -dDownsampleColorImages=false "$work/noise.ps" "$work/noise.pdf"
chmod 0644 "$work/noise.pdf"
[ "$(stat -c %s "$work/noise.pdf")" -gt 1048576 ] || fail "the large job is too small"
print_job "$user" "Too Large" "$work/noise.pdf" || fail "lp refused the job"
logged "$job" "The job is larger than Save As Orlix PDF takes" ||
  fail "no word of the job's size"
[ -z "$(ls -A "$folder" | grep -v '^\.agent\.lock$')" ] || fail "the large job left $(ls -A "$folder")"

# The backend drops root's groups for the user's own while it writes: held on its input, its
# credentials are read from /proc.
mkfifo "$work/slow"
LANG=C.UTF-8 AUTH_USERNAME="$user" "$work/bin/backend/save-as-orlix-pdf" 901 "$user" "Groups" 1 "" \
  <"$work/slow" 2>"$work/groups.err" &
backend=$!
exec 8>"$work/slow"
for _ in $(seq 100); do
  compgen -G "$folder/.job-901-*" >/dev/null && break
  sleep 0.1
done
compgen -G "$folder/.job-901-*" >/dev/null || fail "the backend did not start writing: $(cat "$work/groups.err")"
ids() { tr -s ' \t' '\n' | grep -v '^$' | sort -n | tr '\n' ' '; }
uid="$(id -u "$user")"
[ "$(grep '^Uid:' "/proc/$backend/status" | cut -f2- | ids)" = "$(printf '%s\n' "$uid" "$uid" "$uid" "$uid" | ids)" ] ||
  fail "the backend writes as $(grep '^Uid:' "/proc/$backend/status")"
[ "$(grep '^Groups:' "/proc/$backend/status" | cut -f2- | ids)" = "$(id -G "$user" | ids)" ] ||
  fail "the backend writes with the groups $(grep '^Groups:' "/proc/$backend/status"), not $(id -G "$user")"
ps2pdf "$work/report.ps" - >&8
exec 8>&-
status=0
wait "$backend" || status=$?
[ "$status" -eq 0 ] || fail "the backend ended with $status: $(cat "$work/groups.err")"
only_job
take_job
# The refusals ended those jobs only: the queue still takes the next one.
lpstat -p SaveAsOrlixPDF | grep "enabled" >/dev/null || fail "the queue stopped: $(lpstat -p SaveAsOrlixPDF)"
print_job "$user" "After" "$work/report.ps" || fail "lp refused the job"
only_job
echo "PASS"
