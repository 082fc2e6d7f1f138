# The checks the scripted tests of the tools share; sourced, with $TMP set.
failures=0

# The mesher's environment overrides and the runner's test hook would change every run.
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_exit <code> <name> <command...>: runs the command with its output in $TMP/<name>.out
# and $TMP/<name>.err.
expect_exit() {
  local code=$1 name=$2
  shift 2
  "$@" >"$TMP/$name.out" 2>"$TMP/$name.err"
  local got=$?
  if [ "$got" -ne "$code" ]; then
    fail "$name exited $got, expected $code"
    sed 's/^/  | /' "$TMP/$name.out" "$TMP/$name.err" | tail -20
  fi
}

# expect_line <file> <fixed text>: the file holds a line with this text.
expect_line() {
  grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"
}

# finish <name>: the script's exit status.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "$1: all cases passed"
  exit 0
}
