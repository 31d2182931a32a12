#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks, then builds and runs the program or the tests.
#   ./build.sh run    install, build and launch Velquor
#   ./build.sh test   install, build and run every test
#   ./build.sh deps   install only: the build tools, the libraries, and what the package
#                     commands in README.md and the tests use; nothing is built
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  echo "usage: $0 [run|test|deps]" >&2
  echo "  run   install what is missing, build, and launch the program" >&2
  echo "  test  install what is missing, build, and run every test (twice: as built, then" >&2
  echo "        with the sanitizers)" >&2
  echo "  deps  install what is missing and nothing else, before building by hand or" >&2
  echo "        building the Debian package with the commands in README.md" >&2
}

mode=${1:-run}
case "$mode" in
  run | test | deps) ;;
  *)
    usage
    exit 2
    ;;
esac

packages=(cmake ninja-build g++ qt6-base-dev libjpeg62-turbo-dev libgtest-dev
          libbenchmark-dev fonts-ipafont-gothic qt6-translations-l10n
          libpng-dev libtiff-dev libpoppler-cpp-dev pkg-config
          # The project file: a ZIP container, the source's SHA-256.
          libzip-dev libssl-dev zlib1g-dev nlohmann-json3-dev
          # The automatic set-up reads tick labels with Tesseract and its English data;
          # its tests draw their charts in these fonts.
          libtesseract-dev tesseract-ocr-eng fonts-dejavu-core fonts-urw-base35
          # The plot's Qt Charts; its CMake files need Qt's OpenGL ones, which
          # qt6-base-dev only recommends.
          qt6-charts-dev libqt6opengl6-dev
          # The Debian package: CPack finds the libraries' packages with
          # dpkg-shlibdeps, which it only runs once `file` has told it which
          # installed files are programs; gzip packs the manual pages and the
          # changelog, binutils strips the programs.
          dpkg-dev file gzip binutils
          # The install and package tests check the desktop entry, the AppStream
          # metadata and the manual pages with the tools a distribution uses.
          desktop-file-utils appstream man-db
          # Rebuilds, in any build folder of this tree, take unchanged objects
          # from the cache.
          ccache
          # locale-gen, for the decimal-comma locale below.
          locales)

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

# The number tests switch to a locale with a decimal comma to show that the texts keep ".";
# Debian installs none by default.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  locale_sudo=()
  [ "$(id -u)" -eq 0 ] || locale_sudo=(sudo)
  if grep -qE '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${locale_sudo[@]}" sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | "${locale_sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${locale_sudo[@]}" locale-gen
fi

[ "$mode" = deps ] && exit 0

jobs=$(nproc 2>/dev/null || echo 2)
build=${VELQUOR_BUILD_DIR:-build}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths under the tree are hashed relative to it, and the build folder is left out of
  # the hash, so build/, the package test's build-pkg/ and a fresh clone elsewhere share
  # objects. Every build folder sits directly in the tree, so the relative source paths
  # in the debug information lead to the same files from any of them.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

configure_and_build() {  # DIR [CMAKE ARGS...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher[@]+"${launcher[@]}"} "$@"
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  run)
    configure_and_build "$build"
    exec "$build/velquor"
    ;;
  test)
    # Every test twice: as built for use, then with AddressSanitizer and
    # UndefinedBehaviorSanitizer, where any report fails the run. The Debian package
    # is built (by the README's own command, in build-pkg/) and checked in the first
    # run only.
    configure_and_build "$build"
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")
    configure_and_build "$build-sanitize" -DVELQUOR_SANITIZE=ON
    (cd "$build-sanitize" &&
      QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs")
    ;;
esac
