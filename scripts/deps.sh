#!/bin/sh
# Installs the Debian 12 packages Kivdex needs to build, run and test.
set -e
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PKGS="cmake g++ pkg-config make qt6-base-dev qt6-multimedia-dev libgl1-mesa-dev libusb-1.0-0-dev libgtest-dev libgmock-dev libbenchmark-dev clang qt6-translations-l10n srecord fonts-wqy-microhei"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
