# Sourced by the print queue's tests: a real cupsd of their own in a private ServerRoot under
# `work`, listening on a socket there, with the build's backend and PPD, CUPS's standard
# "authenticated" policy, and users of their own, who print as themselves. Everything made here
# is taken away again on exit. Skips (status 77) when it cannot run: the backend must start as
# root, and CUPS must be installed.

skip() {
  echo "SKIP: $*"
  rm -rf "$work"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root: the backend starts as root and becomes the job's user"
for tool in cupsd lp lpstat lpadmin useradd usermod userdel groupadd groupdel setpriv setsid flock; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps installs CUPS)"
done
[ -x /usr/lib/cups/filter/gstopdf ] || [ -x /usr/lib/cups/filter/pdftopdf ] ||
  skip "CUPS's PDF filters are not installed (cups-filters)"

users=()
groups=()
sessions=()
mounts=()
cupsd_pid=""
end_print_session() {
  set +e
  local pid
  # Only this shell's own jobs (cupsd among them): their pids cannot have been reused.
  for pid in $(jobs -p); do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  # Lazily: a descriptor of this shell may still hold a lock in it.
  for folder in "${mounts[@]}"; do umount -l "$folder"; done
  for folder in "${sessions[@]}"; do rm -rf "$folder"; done
  for user in "${users[@]}"; do userdel "$user" 2>/dev/null || true; done
  for group in "${groups[@]}"; do groupdel "$group" 2>/dev/null || true; done
  [ -n "${made_run_user:-}" ] && rmdir /run/user 2>/dev/null
  rm -rf "$work"
}
trap end_print_session EXIT

# add_user NAME: a user of this test only, with a home in `work`.
add_user() {
  useradd --system --no-create-home --home-dir "$work/home-$1" --shell /usr/sbin/nologin "$1" ||
    skip "cannot add the user $1"
  users+=("$1")
}

# add_group GROUP USER: a group of this test only, with USER in it.
add_group() {
  groupadd --system "$1" || skip "cannot add the group $1"
  groups+=("$1")
  usermod -a -G "$1" "$2" || skip "cannot add $2 to $1"
}

# open_session USER [SIZE]: the folder logind makes at login, /run/user/<uid>, 0700 and the
# user's; with SIZE, a tmpfs of that size, as logind mounts it.
open_session() {
  local uid
  uid="$(id -u "$1")"
  if [ ! -d /run/user ]; then
    mkdir -p /run/user
    made_run_user=1
  fi
  [ -e "/run/user/$uid" ] && skip "/run/user/$uid is there already"
  install -d -m 0700 -o "$1" -g "$(id -g "$1")" "/run/user/$uid"
  sessions+=("/run/user/$uid")
  if [ -n "${2:-}" ]; then
    mount -t tmpfs -o "size=$2,mode=0700,uid=$uid,gid=$(id -g "$1")" tmpfs "/run/user/$uid" ||
      skip "cannot mount a tmpfs on /run/user/$uid"
    mounts+=("/run/user/$uid")
  fi
  session="/run/user/$uid"
}

# start_cupsd BUILD: the daemon, with the build's backend as CUPS's only one, and the queue made
# by the project's own print-queue script.
start_cupsd() {
  local build="$1" dir
  chmod 0755 "$work"
  mkdir -p "$work/etc/ppd" "$work/spool" "$work/cache" "$work/state" "$work/log" \
    "$work/bin/backend"
  # The filters run as lp and write their temporary files here.
  install -d -m 1770 -o root -g lp "$work/tmp"
  for dir in filter cgi-bin daemon driver monitor notifier; do
    [ -e "/usr/lib/cups/$dir" ] && ln -s "/usr/lib/cups/$dir" "$work/bin/$dir"
  done
  # As installed: root's, and only root's, so CUPS runs it as root.
  install -o root -g root -m 0700 "$build/lib/cups/backend/save-as-orlix-pdf" "$work/bin/backend/"
  cat >"$work/etc/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
ServerRoot $work/etc
ServerBin $work/bin
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/tmp
AccessLog $work/log/access_log
ErrorLog $work/log/error_log
PageLog $work/log/page_log
DataDir /usr/share/cups
FileDevice No
CONF
  cat >"$work/etc/cupsd.conf" <<CONF
Listen $work/cups.sock
LogLevel debug
Browsing No
WebInterface No
DefaultAuthType Basic
# A sanitized build's backend reads its settings like every other program of the test run.
PassEnv ASAN_OPTIONS UBSAN_OPTIONS
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
# The job operations of the policy CUPS's own cupsd.conf ships, which print-queue gives the queue.
<Policy authenticated>
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    AuthType Default
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document Cancel-Job CUPS-Authenticate-Job>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  export CUPS_SERVER="$work/cups.sock"
  cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
  cupsd_pid=$!
  for _ in $(seq 100); do
    lpstat -r 2>/dev/null | grep "is running" >/dev/null && break
    kill -0 "$cupsd_pid" 2>/dev/null || break
    sleep 0.1
  done
  lpstat -r 2>/dev/null | grep "is running" >/dev/null || {
    cat "$work/log/cupsd.out" "$work/log/error_log" >&2 2>/dev/null
    echo "FAIL: cupsd did not start" >&2
    exit 1
  }
  sh "$build/share/save-as-orlix-pdf/print/print-queue" --queue-only install 2>"$work/queue.log" ||
    { cat "$work/queue.log" >&2; echo "FAIL: print-queue install" >&2; exit 1; }
  lpstat -p SaveAsOrlixPDF >/dev/null 2>&1 ||
    { cat "$work/queue.log" "$work/log/error_log" >&2; echo "FAIL: no queue" >&2; exit 1; }
}

# print_job USER TITLE FILE [SUBMITTER]: SUBMITTER (USER unless given) runs `lp -U USER`, in a
# session of its own so that no password can be asked on a terminal, in the language job_lang
# names (C.UTF-8 unless set), which lp gives the job; waits until CUPS is done with the job and
# leaves its number in job. Fails when lp refuses it (status 10).
print_job() {
  local out submitter="${4:-$1}"
  out="$(setsid setpriv --reuid="$submitter" --regid="$(id -g "$submitter")" --init-groups \
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="${job_lang:-C.UTF-8}" USER="$submitter" \
    LOGNAME="$submitter" lp -d SaveAsOrlixPDF -U "$1" -t "$2" "$3" </dev/null 2>&1)" ||
    { echo "$out" >&2; return 10; }
  # lp says it in the job's language.
  job="$(echo "$out" | sed -n 's/.* SaveAsOrlixPDF-\([0-9]*\) .*/\1/p')"
  [ -n "$job" ] || { echo "lp said: $out" >&2; return 1; }
  for _ in $(seq 600); do
    lpstat -W not-completed -o SaveAsOrlixPDF 2>/dev/null | grep "SaveAsOrlixPDF-$job " >/dev/null ||
      return 0
    sleep 0.1
  done
  echo "job $job did not end" >&2
  return 1
}

# job_log N: what the scheduler logged of job N.
job_log() { grep "\[Job $1\]" "$work/log/error_log" || true; }

# logged N TEXT: whether the scheduler logged TEXT for job N. The scheduler may write a finished
# job's last lines a moment after lpstat already calls it done, so it is given a few seconds.
logged() {
  for _ in $(seq 50); do
    job_log "$1" | grep -F "$2" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# state_message N: the state message of job N, done with, as print dialogs and lpstat show it.
state_message() {
  LC_ALL=C.UTF-8 lpstat -l -W completed -o SaveAsOrlixPDF | awk -v id="SaveAsOrlixPDF-$1" '
    /^[^ \t]/ { mine = ($1 == id) }
    mine && sub(/^\tStatus: /, "") { print }'
}

# desktop_user USER: a user with a session folder and a home whose choices are Standard, view
# off, the Documents folder, overwrite; leaves home, session and folder (the job folder) set.
desktop_user() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    skip "Xvfb and xdotool are not installed"
  add_user "$1"
  # The user runs the build's programs, so the build must be theirs to read.
  setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups \
    test -x "$build/bin/save-as-orlix-pdf" || skip "the build folder is not open to other users"
  open_session "$1"
  folder="$session/save-as-orlix-pdf-print"
  home="$work/home-$1"
  install -d -o "$1" "$home" "$home/Documents" "$home/.config/save-as-orlix-pdf"
  printf '{"DefaultSetting":3,"ViewResults":2,"TargetFolder":2,"FileExists":1}\n' \
    >"$home/.config/save-as-orlix-pdf/defaults.json"
  chown -R "$1" "$home"
  desktop_owner="$1"
}

# as_desktop_user COMMAND...: runs COMMAND as that user in the session's environment; called as
# a background job, the job's shell, setpriv and env each give way to the next, so the job's pid
# is the command's and the end of the test ends it.
as_desktop_user() {
  exec setpriv --reuid="$desktop_owner" --regid="$(id -g "$desktop_owner")" --init-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" USER="$desktop_owner" DISPLAY="$DISPLAY" \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$session" LANGUAGE=en LC_ALL=C.UTF-8 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${bus:+DBUS_SESSION_BUS_ADDRESS="$bus"} "$@"
}

# start_desktop BUILD: a display of its own (an X server without -auth lets local clients in),
# and the user's session bus and agent on it.
start_desktop() {
  local ready="$work/xvfb-ready" number=""
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >"$work/xvfb.log" 2>&1 &
  read -r number <"$ready" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  bus=""
  mkfifo "$work/bus"
  as_desktop_user dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
  read -r bus <"$work/bus" || { echo "FAIL: no session bus" >&2; exit 1; }
  as_desktop_user "$1/bin/save-as-orlix-pdf-agent" >"$work/agent.out" 2>"$work/agent.err" &
}
