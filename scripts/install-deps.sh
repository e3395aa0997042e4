#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, only when some are missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config libgtk-3-dev libcairo2-dev libpango1.0-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libzip-dev libgtest-dev libgmock-dev
  libbenchmark-dev libpython3-dev clang
  # run time
  libicu72 libpython3.11 fonts-dejavu-core ca-certificates tar
  # tests
  xvfb xauth xdotool xclip imagemagick fonts-droid-fallback lldb-14 x11-xkb-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
