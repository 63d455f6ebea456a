#!/usr/bin/env bash
# Installs the Debian packages Zelnor needs, only those that are missing, through sudo when not
# root. `install-deps.sh build` installs what building and running need; `install-deps.sh test`
# adds the test tools and the independent workbook readers that the tests use.
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxlsxwriter-dev libuchardet-dev libcli11-dev zlib1g-dev
  libharfbuzz-dev fontconfig libxcb1-dev
  fonts-dejavu-core
  fonts-crosextra-carlito
  fonts-droid-fallback
)
test_packages=(
  libgtest-dev libgmock-dev clang libclang-rt-14-dev clang-format git
  python3 python3-xlrd python3-openpyxl python3-olefile
  libreoffice-calc-nogui gnumeric poppler-utils python3-uno
  xauth xvfb
  time
  lintian bash-completion groff-base man-db strace
  debhelper devscripts dpkg-dev fakeroot appstream
)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == "test" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
