#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, builds, then runs the program or the tests.
#   ./build.sh run    build and launch Velquor
#   ./build.sh test   build and run every test
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
packages=(cmake ninja-build g++ qt6-base-dev libjpeg62-turbo-dev libgtest-dev
          libbenchmark-dev fonts-ipafont-gothic qt6-translations-l10n
          desktop-file-utils appstream man-db dpkg-dev
          libpng-dev libtiff-dev libpoppler-cpp-dev pkg-config
          # The plot's Qt Charts; its CMake files need Qt's OpenGL ones, which
          # qt6-base-dev only recommends.
          qt6-charts-dev libqt6opengl6-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
build=${VELQUOR_BUILD_DIR:-build}

configure_and_build() {  # DIR [CMAKE ARGS...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    configure_and_build "$build"
    exec "$build/velquor"
    ;;
  test)
    # Every test twice: as built for use, then with AddressSanitizer and
    # UndefinedBehaviorSanitizer, where any report fails the run.
    configure_and_build "$build"
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")
    configure_and_build "$build-sanitize" -DVELQUOR_SANITIZE=ON
    (cd "$build-sanitize" &&
      QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs")
    ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
