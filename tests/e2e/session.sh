# Sourced by the tests that drive the program in a real window: a private X server, and helpers
# to start the program, wait for its window and type into it. The caller sets `work` to its
# temporary folder first; everything started here is ended and removed on exit.

# Only this shell's own jobs that have not been waited for: their pids cannot have been reused.
end_session() {
  local pid
  for pid in $(jobs -p); do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap end_session EXIT

# fail WORDS...: ends the test, saying why and what the program said on its standard error.
fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/program.err" ] && cat "$work/program.err" >&2
  exit 1
}

# Starts Xvfb on a display number it picks itself (-displayfd), so tests running side by side
# never fight over one, and exports DISPLAY once the server accepts connections.
start_display() {
  local ready="$work/xvfb-ready" number=""
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >"$work/xvfb.log" 2>&1 &
  read -r number <"$ready" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$number"
  export QT_QPA_PLATFORM=xcb
}

# A home of its own for one run of the program: HOME, the XDG folders and a private runtime
# folder, so the single-instance socket of one run never meets another's.
fresh_home() {
  local root="$1"
  export HOME="$root/home"
  export XDG_CONFIG_HOME="$root/config"
  export XDG_DATA_HOME="$root/data"
  export XDG_CACHE_HOME="$root/cache"
  export XDG_RUNTIME_DIR="$root/runtime"
  mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

# start_program PROGRAM ARGS...: runs it in the background; its pid is left in program_pid.
start_program() {
  "$@" >"$work/program.out" 2>"$work/program.err" &
  program_pid=$!
}

# wait_for_window TITLE: waits until a visible window whose title matches TITLE is mapped, and
# leaves its id in window. Fails at once when the program ends first, and after a minute when
# no such window comes, saying so rather than leaving the test to its timeout.
wait_for_window() {
  local title="$1" finder first=""
  timeout 60 xdotool search --sync --onlyvisible --name "$title" >"$work/window" 2>/dev/null &
  finder=$!
  wait -n -p first "$finder" "$program_pid" || true
  if [ "$first" != "$finder" ]; then
    echo "the program ended before a window named \"$title\" appeared; its errors:" >&2
    cat "$work/program.err" >&2
    return 1
  fi
  window=$(head -n 1 "$work/window")
  if [ -z "$window" ]; then
    echo "no window named \"$title\" appeared within a minute; the program's errors:" >&2
    cat "$work/program.err" >&2
    return 1
  fi
}

# press KEY: gives the window the keyboard and presses KEY there.
press() {
  xdotool windowfocus --sync "$window"
  xdotool key --clearmodifiers "$1"
}

# wait_for_exit: waits for the program to end and leaves its exit status in program_status.
wait_for_exit() {
  program_status=0
  wait "$program_pid" || program_status=$?
}

# wait_until COMMAND...: up to 30 s for COMMAND to succeed.
wait_until() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
