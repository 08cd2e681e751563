#!/usr/bin/env bash
# Makes a Debian 12 machine ready to build and test the program.
# Quick when everything is already there: it only installs what is missing.
set -euo pipefail

DEPS_PREFIX="${TONVIX_DEPS:-/opt/tonvix-deps}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake ninja-build pkg-config git dpkg-dev ca-certificates ccache
  qtbase5-dev qtbase5-dev-tools libqt5charts5-dev libqt5svg5-dev
  libopencv-dev libqcustomplot-dev libssl-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
  xvfb xauth fonts-wqy-microhei
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    $SUDO apt-get update -q
    apt_updated=1
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# cJSON with its JSON pointer/patch utilities. Debian's binary package leaves the
# utilities out, so build them from Debian's own source package, outside the repository.
if [ ! -f "$DEPS_PREFIX/include/cjson/cJSON_Utils.h" ] || [ ! -f "$DEPS_PREFIX/lib/libcjson_utils.a" ]; then
  echo "setup: building cJSON with cJSON_Utils into $DEPS_PREFIX"
  src_list=/etc/apt/sources.list.d/tonvix-deb-src.sources
  if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # Take the archive the machine already uses for binaries, from its own sources only.
    # The distribution's own files first, then any other configured source.
    uri=""
    for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list \
             /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      case "$f" in
        *.sources) uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i ~ /^https?:/ && $i !~ /security/) {print $i; exit}}' "$f") ;;
        *) uri=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^https?:/) {print $i; exit}}' "$f") ;;
      esac
      [ -n "$uri" ] && break
    done
    if [ -z "$uri" ]; then
      echo "setup: no package archive is configured in /etc/apt/sources.list or /etc/apt/sources.list.d/;" >&2
      echo "setup: add the machine's archive there (or a deb-src line), then run this again." >&2
      exit 1
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$codename" | $SUDO tee "$src_list" >/dev/null
    apt_updated=0
  fi
  apt_update
  work=$(mktemp -d)
  (
    cd "$work"
    apt-get source -q cjson
    srcdir=$(find . -maxdepth 1 -type d -name 'cjson-*' | head -n 1)
    cmake -S "$srcdir" -B build -G Ninja \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" \
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
      -DENABLE_CJSON_UTILS=ON -DENABLE_CJSON_TEST=OFF \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_SHARED_AND_STATIC_LIBS=OFF \
      -DENABLE_CUSTOM_COMPILER_FLAGS=OFF
    cmake --build build
    $SUDO cmake --install build
  )
  rm -rf "$work"
fi
echo "setup: ready (cJSON in $DEPS_PREFIX)"

# Public test pictures and spectral data, taken from Debian's packages without
# installing them: the sample photographs and chessboards of opencv-doc, the
# illuminants and colour-matching functions of colord-data.
DATA_DIR="$DEPS_PREFIX/data"
fetch_package_data() {
  local package=$1 member=$2 target=$3
  if [ -f "$target/.complete" ]; then return; fi
  echo "setup: extracting $member of $package into $target"
  local work
  work=$(mktemp -d)
  chmod 755 "$work"   # apt's download user writes here
  (
    cd "$work"
    apt-get download -q "$package" || { apt_update; apt-get download -q "$package"; }
    dpkg-deb -x ./"$package"_*.deb extracted
    $SUDO mkdir -p "$target"
    $SUDO cp -r extracted/"$member"/. "$target"/
    $SUDO touch "$target/.complete"
  )
  rm -rf "$work"
}
fetch_package_data opencv-doc usr/share/doc/opencv-doc/examples/data "$DATA_DIR/opencv"
fetch_package_data colord-data usr/share/colord "$DATA_DIR/colord"
echo "setup: test data in $DATA_DIR"
