#!/usr/bin/env bash
# Sets everything up and runs every test: the packages, a normal build and
# its tests, then an AddressSanitizer + UndefinedBehaviorSanitizer build and
# its tests, and the extra suites in scripts/ci.d/ (fuzzing, the browser, the
# Debian package, Windows under Wine). Where the machine has four cores or
# more, the sanitizer stage and the extra suites run side by side (each
# stage's output is printed whole when it ends); with fewer, one after
# another. Every stage runs even when one before it failed, unless it needs
# what failed. The last lines are one summary: each stage, its passed and
# failed counts and its time; the exit status is non-zero when any failed.
#
#   --quick    for the edit-test loop: builds only what the unit tests need
#              (ctest label "unit"; the others are "tool", "show", "gui" and
#              "model") and runs them
#   --serial   the stages one after another whatever the cores
#
# NANI_TEST_SKIP="40-package ..." leaves the named extra suites out; the
# summary names them. Every stage's output is kept in build-logs/.
set -uo pipefail
cd "$(dirname "$0")/.."
quick=0
serial=0
for arg in "$@"; do
  case $arg in
    --quick) quick=1 ;;
    --serial) serial=1 ;;
    *) echo "test.sh: unknown option '$arg' (only --quick and --serial)" >&2; exit 2 ;;
  esac
done
cores=$(nproc)
[ "$cores" -ge 4 ] || serial=1
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"
began=$SECONDS
stages=()

# Runs one stage, its output into build-logs/NAME.log (and here as it comes
# when $show is 1); its status, time and counts kept for the summary.
show=1
stage() {  # name, command...
  local name=$1 start=$SECONDS status
  shift
  stages+=("$name")
  echo "== $name"
  if [ "$show" = 1 ]; then
    "$@" 2>&1 | tee "$logs/$name.log"
    status=${PIPESTATUS[0]}
  else
    "$@" > "$logs/$name.log" 2>&1
    status=$?
  fi
  echo "$status $((SECONDS - start))" > "$logs/$name.result"
  [ "$status" = 0 ] || echo "== $name FAILED (status $status; its output: $logs/$name.log)"
  return "$status"
}
# A stage that cannot run because one it needs failed.
not_run() {  # name, why
  stages+=("$1")
  echo "not run: $2" > "$logs/$1.log"
  echo "- 0 $2" > "$logs/$1.result"
}

# Passed and failed counts in a stage's output: ctest's closing line, and
# the "N passed, N failed" lines of the other suites; tests run twice
# because they could not decide under load are counted apart.
counts() {  # log → "passed failed retried"
  awk '/tests passed, [0-9]+ tests? failed out of/ {
         for (i = 1; i <= NF; ++i) if ($i == "of") total = $(i + 1)
         for (i = 1; i <= NF; ++i) if ($(i + 1) ~ /^tests?$/ && $(i + 2) == "failed") bad = $i
         p += total - bad; f += bad; seen = 1 }
       /^(ok|FAIL)? *[0-9]+ passed, [0-9]+ failed$/ { p += $(NF - 3); f += $(NF - 1); seen = 1 }
       /undecided under load/ { r++ }
       END { if (seen) print p, f, r + 0; else print "-", "-", r + 0 }' "$1"
}

summary() {
  local name status time why passed failed retried verdict bad=0
  echo
  echo "== summary ($cores cores$([ "$serial" = 1 ] && echo ", one stage at a time"))"
  printf '%-22s %-8s %7s %7s %8s\n' stage result passed failed time
  for name in "${stages[@]}"; do
    read -r status time why < "$logs/$name.result"
    read -r passed failed retried < <(counts "$logs/$name.log")
    case $status in
      0) verdict=ok ;;
      -) verdict="not run" bad=1 ;;
      skip) verdict=skipped ;;
      *) verdict=FAILED bad=1 ;;
    esac
    [ "$status" = skip ] || [ "$status" = - ] || why=""
    [ "$retried" -gt 0 ] && why="${why:+$why; }$retried undecided under load, run again"
    printf '%-22s %-8s %7s %7s %6d s%s\n' "$name" "$verdict" "$passed" "$failed" "${time:-0}" "${why:+  ($why)}"
  done
  printf '%-22s %-8s %7s %7s %6d s\n' total "$([ "$bad" = 0 ] && echo ok || echo FAILED)" "" "" $((SECONDS - began))
  return "$bad"
}

stage packages bash scripts/deps.sh || { summary; exit 1; }

if [ "$quick" = 1 ]; then
  # Only the unit tests' programs (tests/CMakeLists.txt: nani_unit_test).
  unit_build() {
    cmake -S . -B build -G Ninja > /dev/null && ninja -C build ${NANI_JOBS:+-j "$NANI_JOBS"} unit-tests
  }
  stage build unit_build || { not_run tests "the build failed"; summary; exit 1; }
  stage tests bash -c "cd build && ctest --output-on-failure -j$cores -L unit"
  summary
  exit $?
fi

built=1
stage build bash scripts/build.sh build || built=0
if [ "$built" = 1 ]; then
  stage tests bash -c "cd build && ctest --output-on-failure -j$cores"
else
  not_run tests "the build failed"
fi

sanitized() {
  local ok=1
  stage sanitizer-build bash scripts/build.sh build-san -DNANI_SANITIZE=ON -DNANI_BENCH=OFF || ok=0
  if [ "$ok" = 1 ]; then
    stage sanitizer-tests bash -c "cd build-san && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$jobs"
  else
    not_run sanitizer-tests "the sanitizer build failed"
  fi
}
# The extra suites use the normal build's tools.
suite() {  # script
  local name
  name=$(basename "$1" .sh)
  if [[ " ${NANI_TEST_SKIP:-} " == *" $name "* ]]; then
    stages+=("$name")
    echo "skipped" > "$logs/$name.log"
    echo "skip 0 NANI_TEST_SKIP" > "$logs/$name.result"
  elif [ "$built" = 0 ]; then
    not_run "$name" "the build failed"
  else
    stage "$name" bash "$1"
  fi
}

suites=(scripts/ci.d/*.sh)
if [ "$serial" = 1 ]; then
  jobs=$cores
  sanitized
  for s in "${suites[@]}"; do suite "$s"; done
else
  # Side by side: each stage's output printed whole when it ends; the
  # sanitizer build and tests share the cores with the suites.
  export NANI_JOBS=$(((cores + 1) / 2))
  jobs=$NANI_JOBS
  show=0
  pids=()
  names=()
  (sanitized) & pids+=($!) names+=(sanitizer-build sanitizer-tests)
  for s in "${suites[@]}"; do
    (suite "$s") & pids+=($!) names+=("$(basename "$s" .sh)")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  # The stages of the subshells, in order, printed whole.
  for name in "${names[@]}"; do
    stages+=("$name")
    echo "== $name (its output)"
    cat "$logs/$name.log"
  done
fi
summary
