#!/usr/bin/env bash
# Times a first start as a new user meets it: `make run` on a fresh clone, from the
# command to the program's first window on a private Xvfb server. The compiler cache is
# switched off so that every source is really compiled; the Debian packages are expected
# to be installed already (install-deps then only checks them).
#
#   bench/first_start.sh [REPOSITORY [BRANCH]]      (default: this repository, its HEAD)
#
# Prints the seconds to the first window and the load average before and after, since
# the figure depends on what else the machine is compiling.
set -euo pipefail
repo=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
branch=${2:-}
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "first_start: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kanora-first-start.XXXXXX)
xvfb_pid=""
make_pid=""
cleanup() {
  [ -n "$make_pid" ] && kill -- "-$make_pid" 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q ${branch:+-b "$branch"} "$repo" "$work/kanora"

unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CCACHE_DIR CCACHE_BASEDIR
export CCACHE_DISABLE=1

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$work/display" 2> /dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "first_start: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" JACK_NO_START_SERVER=1
export KANORA_PROMPT_LOG="$work/prompts.log"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s.%N)
# A process group of its own, so that the program started by make ends with it.
setsid make -C "$work/kanora" run > "$work/make.log" 2>&1 &
make_pid=$!
# Polled rather than waited for with --sync, so that a failed build ends the wait.
until xdotool search --onlyvisible --name '^Kanora$' > /dev/null 2>&1; do
  if ! kill -0 "$make_pid" 2> /dev/null; then
    echo "first_start: make ended without a window; the end of its output:" >&2
    tail -n 30 "$work/make.log" >&2
    exit 1
  fi
  sleep 0.2
done
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
built=$(grep -c 'Building CXX object' "$work/make.log" || true)
printf 'first_start seconds=%.1f compiled_sources=%s load_before=%s load_after=%s cores=%s\n' \
  "$(awk "BEGIN { print $end - $start }")" "$built" "$load_before" "$load_after" "$(nproc)"
