#!/usr/bin/env bash
# Makes sure the tools and libraries the build and the tests need are here.
# As root it installs what is missing with apt-get; otherwise it stops with
# one line saying what is missing.
set -euo pipefail

# dpkg-shlibdeps and file build the Debian package; mandoc and man (with
# groff) check the man page. tic makes the end-to-end tests' own terminals.
need_cmds=(cmake ninja g++ tmux pkill tic dpkg-shlibdeps file mandoc man)
need_pkgs=(cmake ninja-build g++ tmux procps ncurses-bin libncurses-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file mandoc man-db locales)

missing=()
for c in "${need_cmds[@]}"; do
  command -v "$c" >/dev/null 2>&1 || missing+=("$c")
done
[ -f /usr/include/ncursesw/ncurses.h ] || [ -f /usr/include/ncurses.h ] || missing+=(ncursesw-headers)
# nlohmann-json is header-only: the program needs it to build, not to run.
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json)
# The end-to-end tests make ISO-8859-1 and IBM437 locales from its sources.
[ -f /usr/share/i18n/charmaps/IBM437.gz ] && [ -f /usr/share/i18n/locales/en_US ] || missing+=(locales)
[ -d /usr/include/gtest ] || missing+=(googletest)
[ -d /usr/include/gmock ] || missing+=(googlemock)
[ -d /usr/include/benchmark ] || missing+=(google-benchmark)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "missing: ${missing[*]} (install: apt-get install ${need_pkgs[*]})" >&2
  exit 1
fi
echo "installing: ${need_pkgs[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=300 update -qq >/dev/null
apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${need_pkgs[@]}" >/dev/null
