#!/usr/bin/env bash
# wine-prefix.sh up|down TEMPLATE PREFIX | template TEMPLATE
#   up:       make TEMPLATE once (wineboot, Windows 10), copy it to a fresh
#             PREFIX and start its wineserver persistent, so the tests share
#             one server;
#   down:     shut PREFIX's wineserver down;
#   template: only make TEMPLATE once (for worlds that copy it themselves).
set -euo pipefail
action=$1 template=$2 prefix=${3:-}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

make_template() {
  [ -f "$template/.qo-ready" ] && return
  rm -rf "$template"
  WINEPREFIX=$template wineboot -i >/dev/null 2>&1
  WINEPREFIX=$template wine winecfg -v win10 >/dev/null 2>&1
  WINEPREFIX=$template wineserver -w
  touch "$template/.qo-ready"
}

start_prefix() {
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  cp -a "$template" "$prefix"
  # Debian's Wine records its server directory here; a copy must not share it.
  rm -f "$prefix/wineserver" "$prefix/.qo-ready"
  # Detached from our output: ctest waits until every holder of its pipes exits.
  # Also start the prefix's own processes (services.exe and friends) here,
  # so that no test program's output pipe is inherited by them.
  WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1
  WINEPREFIX=$prefix wineboot </dev/null >/dev/null 2>&1
}

case $action in
  up)
    make_template
    # Wine's own start of a prefix fails now and then on a loaded machine
    # (wineboot ends before its start-up is done): start a fresh copy again.
    for attempt in 1 2 3; do
      start_prefix && exit 0
      echo "wine-prefix.sh: starting $prefix failed (attempt $attempt)" >&2
    done
    exit 1
    ;;
  template)
    make_template
    ;;
  down)
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 up|down TEMPLATE PREFIX | template TEMPLATE" >&2
    exit 2
    ;;
esac
