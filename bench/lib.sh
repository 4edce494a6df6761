# Shared by bench/run and bench/soak/run (source it): builds, a private audio server and X display, the real
# program started in a folder of its own and driven through the X server, and the end of everything started here,
# each by its PID.

lz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lz_tmp=$(mktemp -d /tmp/lanzhong-bench.XXXXXX)
lz_pids=() # ended in reverse order on exit
LZ_TITLE=岚钟考试自动广播系统
LZ_JOBS=${LZ_JOBS:-2}

lz_note() { echo "$*" >&2; }

# Ends a process started here, or forgets one that ended by itself, so that its PID is never signalled again.
lz_forget() {
  local pid kept=()
  for pid in "${lz_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  lz_pids=("${kept[@]}")
}
# Waits (up to 5 s) until it has gone: the next start of the program would otherwise find it still running.
lz_end() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  lz_forget "$1"
}

lz_cleanup() {
  local i
  for ((i = ${#lz_pids[@]} - 1; i >= 0; i--)); do
    kill "${lz_pids[i]}" 2>/dev/null || true
  done
  sleep 0.3
  rm -rf "$lz_tmp"
}
trap lz_cleanup EXIT
# A failing step names itself and shows what the programs said.
set -E
trap 'lz_note "failed: $BASH_COMMAND"; tail -n 20 "$lz_tmp/program.log" >&2 2>/dev/null || true' ERR

# lz_build <build dir> <target>... [-- <cmake option>...]
lz_build() {
  local dir=$1 targets=() options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
  [ $# -gt 0 ] && shift && options=("$@")
  lz_note "building ${targets[*]} in $dir"
  cmake -S "$lz_root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  cmake --build "$dir" --target "${targets[@]}" -j"$LZ_JOBS" >"$lz_tmp/build.log" 2>&1 \
    || { cat "$lz_tmp/build.log" >&2; return 1; }
}

# lz_start_audio <name>: a fresh PulseAudio null sink "ci_sink" of its own; sets LZ_RUNTIME (its XDG_RUNTIME_DIR).
lz_start_audio() {
  LZ_RUNTIME=$lz_tmp/$1
  LZ_PULSE_RUNTIME=$LZ_RUNTIME "$lz_root/scripts/audio-server" start >/dev/null
  lz_pids+=("$(cat "$LZ_RUNTIME/pulse/pid")" "$(cat "$LZ_RUNTIME/keepalive.pid")")
}

# lz_start_display: a virtual screen of 1920×1080 on a free display number, kept as it is when its last client
# leaves (a reset would refuse the next client for a moment); sets LZ_DISPLAY.
lz_start_display() {
  local file=$lz_tmp/display.$RANDOM
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
  lz_pids+=("$!")
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || { lz_note "Xvfb did not start"; return 1; }
  LZ_DISPLAY=:$(cat "$file")
}

# FAKETIME value (relative, whole seconds) that makes the wall clock show today's <HH:MM:SS> now.
lz_offset_to() {
  local offset=$(($(date -d "today $1" +%s) - $(date +%s)))
  if [ "$offset" -ge 0 ]; then echo "+$offset"; else echo "$offset"; fi
}

lz_faketime_lib() {
  local lib
  for lib in /usr/lib/*/faketime/libfaketime.so.1; do echo "$lib"; return; done
  lz_note "libfaketime not found (package faketime)"
  return 1
}

# lz_program_folder <bin dir> <name>: a copy of the program and its sounds, so its auto.ini and subject.txt stay
# apart from the build's; sets LZ_FOLDER.
lz_program_folder() {
  LZ_FOLDER=$lz_tmp/$2
  mkdir -p "$LZ_FOLDER"
  cp "$1"/lanzhong "$1"/*.wav "$LZ_FOLDER"/
}

# lz_free_port: a TCP port nothing listens on now (per /proc/net/tcp and tcp6), for a service started here.
lz_free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    awk -v p="$(printf ':%04X' "$port")" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 }
      END { exit !found }' /proc/net/tcp /proc/net/tcp6 || { echo "$port"; return; }
  done
}

# lz_launch <folder> <display> <runtime> [<fake time HH:MM:SS>] [VAR=value...]: starts the program through
# bench_startup, which waits for the main window; sets LZ_PID and LZ_STARTUP_MS.
lz_launch() {
  local folder=$1 display=$2 runtime=$3 fake=${4:-} out=$lz_tmp/launch.$RANDOM
  shift $(($# < 4 ? $# : 4))
  local env=(DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 "$@")
  if [ -n "$fake" ]; then
    env+=(LD_PRELOAD="$(lz_faketime_lib)" FAKETIME="$(lz_offset_to "$fake")" FAKETIME_DONT_FAKE_MONOTONIC=1)
  fi
  env "${env[@]}" "$LZ_BENCH_BIN/bench_startup" "$LZ_TITLE" "$folder/lanzhong" >"$out" 2>>"$lz_tmp/program.log"
  LZ_PID=$(sed -n 's/^pid: //p' "$out")
  LZ_STARTUP_MS=$(sed -n 's/^startup_ms: //p' "$out")
  lz_pids+=("$LZ_PID")
}

# Places on the main window (client coordinates): slot k's hour, minute and duration boxes, and the buttons.
lz_slot_y() { local tops=(55 114 175 237 300 362); echo $((105 + tops[$1 - 1] + 16)); }
LZ_HOUR_X=277 LZ_MINUTE_X=356 LZ_DURATION_X=611 LZ_BUTTON_Y=599
LZ_START_X=93 LZ_STOP_X=235 LZ_EXIT_X=664

lz_main_window() { DISPLAY=$2 xdotool search --onlyvisible --pid "$1" --name "$LZ_TITLE" 2>/dev/null | head -1; }

lz_click() { DISPLAY=$2 xdotool mousemove --window "$1" "$3" "$4" click 1; }

# lz_start_run <pid> <display> "<hour> <minute> <duration>"...: types the exams into slots 1, 2 ... and presses
# "启动"; fails unless the countdown screen then shows.
lz_start_run() {
  local pid=$1 display=$2 window k=0 exam
  shift 2
  window=$(lz_main_window "$pid" "$display")
  [ -n "$window" ] || { lz_note "no main window"; return 1; }
  for exam in "$@"; do
    k=$((k + 1))
    read -r hour minute duration <<<"$exam"
    local y
    y=$(lz_slot_y "$k")
    DISPLAY=$display xdotool mousemove --window "$window" "$LZ_HOUR_X" "$y" click 1 key ctrl+a type "$hour"
    DISPLAY=$display xdotool mousemove --window "$window" "$LZ_MINUTE_X" "$y" click 1 key ctrl+a type "$minute"
    DISPLAY=$display xdotool mousemove --window "$window" "$LZ_DURATION_X" "$y" click 1 key ctrl+a type "$duration"
  done
  lz_click "$window" "$display" "$LZ_START_X" "$LZ_BUTTON_Y"
  for _ in $(seq 50); do
    [ "$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" --name "$LZ_TITLE" 2>/dev/null | wc -l)" -ge 2 ] \
      && return 0
    sleep 0.1
  done
  lz_note "the run did not start (no countdown screen)"
  return 1
}

# lz_stop_and_exit <pid> <display>: "停止" then "退出" on the main window, raised over the countdown screen; waits
# up to a minute for the program to end.
lz_stop_and_exit() {
  local pid=$1 display=$2 window
  window=$(lz_main_window "$pid" "$display")
  DISPLAY=$display xdotool windowraise "$window"
  lz_click "$window" "$display" "$LZ_STOP_X" "$LZ_BUTTON_Y"
  sleep 0.5
  lz_click "$window" "$display" "$LZ_EXIT_X" "$LZ_BUTTON_Y"
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { lz_forget "$pid"; return 0; }
    sleep 0.1
  done
  lz_note "the program did not end after 退出"
  return 1
}

# CPU time of a process in clock ticks, and its resident memory in kB.
lz_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
lz_rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# lz_percentile <p> <file with one number a line>: nearest-rank percentile.
lz_percentile() {
  sort -g "$2" | awk -v p="$1" '{ v[NR] = $1 } END { if (NR == 0) { print "nan"; exit } r = int((p / 100) * NR + 0.999999); if (r < 1) r = 1; print v[r] }'
}
