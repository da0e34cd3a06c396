# Steps the zip's and the setup's smoke tests share (sourced, not run). They
# expect `fail`, `$root` and `$work` of the script that sources them.

# run_apply_with_default_report FOLDER ADDRESS SUFFIX TERMINALS_CSV
# Runs `callbacksetup-cli.exe apply` in FOLDER, where config.ini is, against
# a stand-in terminal at ADDRESS, without --report: the report lands under
# its default name in FOLDER and holds the terminal's ok row.
run_apply_with_default_report() {
  local folder="$1" address="$2" suffix="$3" terminals="$4"
  python3 "$root/scripts/stand-in-terminal.py" "$address" "$work/apply-request-$suffix" \
    '{"result":1,"success":true,"msg":"apply smoke answer"}' >"$work/apply-terminal-$suffix.log" 2>&1 &
  local terminal=$!
  for _ in $(seq 100); do
    grep -q listening "$work/apply-terminal-$suffix.log" 2>/dev/null && break
    sleep 0.1
  done
  local before
  before="$(find "$folder" -maxdepth 1 -name 'callbacksetup-report-*.csv' | wc -l)"
  (cd "$folder" && wine callbacksetup-cli.exe apply --terminals "$(winepath -w "$terminals")" --settings task) \
    >"$work/apply-$suffix.log" 2>&1 || { kill "$terminal" 2>/dev/null; fail "apply in $folder failed: $(cat "$work/apply-$suffix.log")"; }
  wait "$terminal" || fail "the stand-in terminal of apply failed: $(cat "$work/apply-terminal-$suffix.log")"
  local report
  report="$(find "$folder" -maxdepth 1 -name 'callbacksetup-report-*.csv' -newer "$terminals" | LC_ALL=C sort | tail -n 1)"
  [ -n "$report" ] && [ "$(find "$folder" -maxdepth 1 -name 'callbacksetup-report-*.csv' | wc -l)" -gt "$before" ] ||
    fail "apply wrote no report under its default name in $folder: $(cat "$work/apply-$suffix.log")"
  grep -q "^$address,.*,task,ok," "$report" || fail "the default-named report has no ok task row: $(cat "$report")"
  [ ! -e "$report.partial" ] || fail "apply left $report.partial"
  rm -f "$report"  # the folder stays as the test found it
}

# check_guide FILE: the installers' guide is one page: its pictures inside,
# no script, nothing fetched from elsewhere.
check_guide() {
  local guide="$1"
  [ -s "$guide" ] || fail "no guide at $guide"
  grep -q '<h1 id=' "$guide" || fail "the guide has no title heading"
  grep -q 'src="data:image/png;base64,' "$guide" || fail "the guide's pictures are not inside it"
  ! grep -Eq '<script|<link |<iframe' "$guide" || fail "the guide holds a script or a link to another file"
  local outside
  outside="$(grep -Eo 'src="[^"]{0,12}' "$guide" | grep -v '^src="data:' || true)"
  [ -z "$outside" ] || fail "the guide reads pictures from outside itself: $outside"
}

# find_window SECONDS SEARCH_ARGS...: prints the first window that
# `xdotool search SEARCH_ARGS` finds within SECONDS; false when none. xdotool
# gives up a whole search when a window closes while it walks the window tree
# (BadWindow, as when the window before is still going away), so each search
# is tried again rather than trusted once.
find_window() {
  local seconds="$1" found=""
  shift
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found="$(xdotool search "$@" 2>/dev/null | head -n 1)" || true
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}
