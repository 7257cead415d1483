#!/bin/sh
# Installs what is needed, builds the two programs and starts one.
#   scripts/run.sh            the Chinese edition (kivdex) on the simulated programmer
#   scripts/run.sh en         the English edition (kivdex-en) on the simulated programmer
#   scripts/run.sh usb        the Chinese edition on a real programmer over USB
#   scripts/run.sh en usb     the English edition on a real programmer over USB
# The simulated programmer is a Kiv 4590 unless KIVDEX_SIMULATE names another
# model; a real programmer needs its USB ids (KIVDEX_USB_IDS=vvvv:pppp or the
# program folder's usb-ids.conf, see README).
set -e
cd "$(dirname "$0")/.."
program=kivdex
usb=
for arg in "$@"; do
  case "$arg" in
    en) program=kivdex-en ;;
    usb) usb=1 ;;
    *) echo "usage: sh scripts/run.sh [en] [usb]" >&2; exit 2 ;;
  esac
done
sh scripts/deps.sh
# The Chinese texts need a CJK font on the desktop, and Qt's own dialogs
# their Chinese translations.
for p in fonts-wqy-microhei qt6-translations-l10n; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    if [ "$(id -u)" = "0" ]; then SUDO=""; else SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "$p"
  fi
done
# Only the two programs (and the data they read), not the tests and
# benchmarks: configured without them, no GoogleTest or Google Benchmark is
# looked for.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVDEX_BUILD_TESTS=OFF -DKIVDEX_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target kivdex kivdex-en
if [ -n "$usb" ]; then
  unset KIVDEX_SIMULATE
  exec "build/app/$program"
fi
KIVDEX_SIMULATE="${KIVDEX_SIMULATE:-4590}" exec "build/app/$program"
