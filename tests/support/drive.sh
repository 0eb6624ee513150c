# Sourced by every script that drives the program like a viewer on a
# virtual screen (DISPLAY set, by with_xvfb.sh or a screen of the script's
# own): starts it, waits for the chooser "Velvaron" and the show "nani",
# sends keys through XTEST (xdotool key without --window: they go where the
# focus is, as a keyboard's do), waits for the program to end and reads its
# stats line (NANI_STATS=1). The waits are bounded only to catch a hang: a
# busy machine may take its time, a hung program never ends them.
#
#   drive_start COMMAND...   starts it in the background, in $drive_dir
#                            (default: here); output to $drive_log
#   drive_window TITLE [S]   prints the id of the first window of exactly
#                            that title, waiting up to S seconds (60)
#   drive_focus TITLE [S]    true once that window has the keyboard focus
#   drive_xwininfo ID        xwininfo of that window; fails at once, saying
#                            so, when no id is given (xwininfo would wait
#                            for a click on a window instead, for ever)
#   drive_chooser [KEYS...]  the chooser's id in $drive_chooser_id, then KEYS
#   drive_show [S]           the show's window id in $drive_show_id
#   drive_keys KEYS...       keys, 50 ms apart
#   drive_exit [S]           waits for the end; its exit status in $drive_status
#   drive_running            true while it runs
#   drive_ended              true once it ended, its status in $drive_status
#   drive_program_pid        the program's own process id, while it runs
#   drive_stats              prints the stats line
#   drive_stat FIELD         one field of it (frames, seconds, fps, presents,
#                            refresh, pacing, spectrum, output-delay)
#   drive_stop               ends a program still running (for a trap)
#
# drive_visible=0 finds windows whether mapped or not (Wine maps its own
# late); drive_log and drive_dir may be set before drive_start, drive_poll
# (seconds between looks, 0.1) any time.

drive_log=${drive_log:-$PWD/log}
drive_dir=${drive_dir:-.}
drive_visible=${drive_visible:-1}
drive_poll=${drive_poll:-0.1}  # seconds between looks (a benchmark timing a window looks more often)
drive_job=""
drive_status=""
drive_chooser_id=""
drive_show_id=""

drive_start() {  # command...
  rm -f "$drive_log.status"
  drive_status=""
  (cd "$drive_dir" && "$@" > "$drive_log" 2>&1 < /dev/null; echo $? > "$drive_log.status") &
  drive_job=$!
}

# True while the program started last is running.
drive_running() { [ -n "$drive_job" ] && [ ! -s "$drive_log.status" ]; }

drive_program_pid() {
  local pid
  pid=$(ps -o pid= --ppid "$drive_job" 2> /dev/null | tr -d ' ' | head -1)
  echo "${pid:-$drive_job}"
}

drive_window() {  # title, seconds
  local id only=--onlyvisible end=$((SECONDS + ${2:-60}))
  [ "$drive_visible" = 1 ] || only=""
  while [ "$SECONDS" -le "$end" ]; do
    # The title, or the title and what is wrong with the music (the Windows
    # chooser says it there: "Velvaron — “F” cannot be played: …").
    id=$(xdotool search $only --name "^$1( — .*)?\$" 2> /dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    drive_running || return 1
    sleep "$drive_poll"
  done
  return 1
}

drive_focus() {  # title, seconds
  local end=$((SECONDS + ${2:-60}))
  while [ "$SECONDS" -le "$end" ]; do
    case "$(xdotool getwindowfocus getwindowname 2> /dev/null)" in "$1" | "$1 — "*) return 0 ;; esac
    sleep "$drive_poll"
  done
  return 1
}

drive_keys() { xdotool key --delay 50 "$@"; }

drive_xwininfo() {  # window id
  case ${1:-} in
    "" | 0 | 0x0) echo "drive_xwininfo: no window to look at" >&2; return 1 ;;
  esac
  timeout 60 xwininfo -id "$1"
}

drive_chooser() {  # keys...
  drive_chooser_id=$(drive_window Velvaron) || return 1
  [ "$drive_visible" = 1 ] || drive_focus Velvaron || return 1
  [ $# -gt 0 ] && drive_keys "$@"
  return 0
}

drive_show() {  # seconds
  drive_show_id=$(drive_window nani "${1:-60}")
}

# True once the program has ended, its exit status then in $drive_status.
drive_ended() {
  [ -s "$drive_log.status" ] || return 1
  [ -n "$drive_job" ] && wait "$drive_job" 2> /dev/null
  drive_status=$(cat "$drive_log.status")
  drive_job=""
  return 0
}

drive_exit() {  # seconds
  local end=$((SECONDS + ${1:-60}))
  while [ "$SECONDS" -le "$end" ]; do
    drive_ended && return 0
    sleep "$drive_poll"
  done
  drive_status=timeout
  return 1
}

drive_stats() { tr -d '\r' < "$drive_log" | grep -a '^nani: frames='; }

drive_stat() {  # field
  drive_stats | sed -nE "s/.* $1=([^ ]+).*/\1/p; s/^nani: $1=([^ ]+).*/\1/p" | head -1
}

drive_stop() {
  [ -n "$drive_job" ] || return 0
  pkill -P "$drive_job" 2> /dev/null
  kill "$drive_job" 2> /dev/null
  drive_job=""
  return 0
}
