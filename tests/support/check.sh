# Sourced by the shell test suites: `check NAME COMMAND...` runs one check and
# counts it; `check_summary` prints the closing "N passed, N failed" line and
# fails when any check did.
passed=0
failed=0
check() {  # name, command...
  local name=$1
  shift
  if "$@"; then
    echo "ok   $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}
check_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
