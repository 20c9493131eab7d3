#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config clang-format lld
  firebird3.0-server firebird3.0-utils firebird-dev libboost-dev
  liblz4-dev lz4 libxxhash-dev libarchive-dev zip
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev procps libcli11-dev nlohmann-json3-dev
  python3 time man-db groff-base bsdextrautils
  libgtk-3-dev xvfb fonts-dejavu-core
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The packaged Firebird server would start itself as a system service listening
# on every address; the tests start a private one on 127.0.0.1 instead, so
# services are kept from starting while the packages install.
policy=/usr/sbin/policy-rc.d
made_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [ -n "$made_policy" ]; then $SUDO rm -f "$policy"; fi; }
trap cleanup EXIT
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
