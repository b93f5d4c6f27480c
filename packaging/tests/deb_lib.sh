# Shared by the package checks (sourced). build_deb CPACK CONFIG DIR builds
# the package from the build tree into DIR with CPack and prints the path
# of the .deb; the build's own package directory is left alone.
# need_tools TOOL... exits 77 (skipped) naming the first one missing.

need_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "skipped: $tool is not installed (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

build_deb() {
  if ! (cd "$3" && "$1" --config "$2" -B "$3" >"$3/cpack.log" 2>&1); then
    cat "$3/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    return 1
  fi
  set -- "$3"/zelmor-agent_*.deb
  if [ ! -f "$1" ]; then
    echo "FAIL: cpack wrote no zelmor-agent_*.deb" >&2
    return 1
  fi
  echo "$1"
}

fail() {
  echo "FAIL: $*"
  exit 1
}
