#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config clang-format
  firebird3.0-server firebird3.0-utils firebird-dev
  liblz4-dev lz4 libxxhash-dev libarchive-dev zip
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev procps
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
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The packaged server starts itself as a service where a service manager runs;
# the tests start a private one of their own, so the system one is not needed.
