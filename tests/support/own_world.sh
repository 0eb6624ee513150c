# Sourced by the wrappers the suites run under (with_xvfb.sh, with_pulse.sh)
# and by the suites' own scripts: the sound a test meets is the suite's own,
# whatever the machine has (a desktop's PulseAudio or PipeWire, ALSA's
# plugins, a user's .asoundrc). `own_world DIR` points the environment at
# a runtime folder in DIR (made here, removed with it by the caller), no
# sound server but one a wrapper starts there (with_pulse.sh: its world is
# kept when a wrapper runs inside it), and ALSA's configuration at the one
# in $NANI_ALSA_CONFIG, or else tests/support/alsa/null.conf (a null default
# device).
own_world() {  # dir
  local support
  support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
  export ALSA_CONFIG_PATH=${NANI_ALSA_CONFIG:-$support/alsa/null.conf}
  [ -n "${NANI_PULSE_PID:-}" ] && return 0
  mkdir -p "$1/runtime"
  chmod 700 "$1/runtime"
  export XDG_RUNTIME_DIR=$1/runtime
  # libpulse and PipeWire find their servers in the runtime folder; this one
  # names a socket that nobody listens on.
  export PULSE_SERVER=unix:$1/runtime/no-sound-server PULSE_RUNTIME_PATH=$1/runtime/pulse
  export PIPEWIRE_RUNTIME_DIR=$1/runtime
  unset PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
}
