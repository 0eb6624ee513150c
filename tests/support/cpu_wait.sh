# Sourced by the shell suites. What the machine held back from a program:
# the time its threads spent runnable but waiting for a CPU, from the
# kernel's own account (/proc/PID/task/TID/schedstat, second field). A check
# whose outcome depends on the program getting the CPU when it asked (a frame
# rate, sound without a gap) weighs what it saw against this: a shortfall
# that the waiting explains cannot be decided on a busy machine, one it does
# not is the program's fault.

# Prints the milliseconds the program's threads waited for a CPU so far:
# the main thread's with "main", the longest of the others' with "others",
# all of them summed with "all". Prints nothing where the kernel keeps no
# such account (or the program is gone).
cpu_wait_ms() {  # pid main|others|all
  local pid=$1 which=$2 task tid wait most=0 sum=0 found=0
  for task in /proc/"$pid"/task/*; do
    [ -r "$task/schedstat" ] || continue
    tid=${task##*/}
    case $which in
      main) [ "$tid" = "$pid" ] || continue ;;
      others) [ "$tid" != "$pid" ] || continue ;;
    esac
    read -r _ wait _ < "$task/schedstat" || continue
    found=1
    [ "$wait" -gt "$most" ] && most=$wait
    sum=$((sum + wait))
  done
  [ "$found" = 1 ] || return 0
  if [ "$which" = all ]; then echo $((sum / 1000000)); else echo $((most / 1000000)); fi
}

# A test that cannot decide says why on standard error and exits with 75;
# tests/support/retry_undecided.sh runs it once more.
undecided() {
  echo "UNDECIDED: $*" >&2
  exit 75
}

# The share of the last 10 s in which some task waited for a CPU (the
# kernel's pressure figure, in %); empty where the kernel keeps none.
cpu_pressure() { awk '/^some/ {split($2, a, "="); print int(a[2])}' /proc/pressure/cpu 2> /dev/null; }

# Before a case that could not decide runs once more: waits while more than
# half the time some task waits for a CPU, for up to a minute.
wait_for_calm() {
  local _ busy
  for _ in $(seq 60); do
    busy=$(cpu_pressure)
    [ "${busy:-0}" -le 50 ] && return 0
    sleep 1
  done
  return 0
}
