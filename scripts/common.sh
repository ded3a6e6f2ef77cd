# Shared by scripts/run and scripts/test: the packages Kestrune needs on Debian 12, installed when
# missing (through sudo when not root), and the build helpers.
set -euo pipefail

KESTRUNE_SOURCE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KESTRUNE_JOBS="${KESTRUNE_JOBS:-$(nproc 2>/dev/null || echo 2)}"

KESTRUNE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qcoro-qt6-dev libplist-dev libplist-utils
    qt6-image-formats-plugins qt6-svg-dev libqt6svg6
    libcanberra-dev sound-theme-freedesktop libglib2.0-dev libglib2.0-bin
    adwaita-icon-theme fonts-dejavu-core fonts-noto-color-emoji
    xvfb xauth dbus trash-cli openssl
)

# What only the tests need: clang for the fuzz targets; nss_wrapper gives the authorisation helper's
# tests a user whose home in the password database is a temporary folder; the end-to-end flows
# (tests/e2e) drive the real program under openbox through the accessibility bus (at-spi2-core,
# python3-pyatspi), type with xdotool and take screenshots of failures with python3-pil.
KESTRUNE_TEST_PACKAGES=(clang-14 libclang-rt-14-dev clang-format-14 libnss-wrapper
    openbox at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-pil xdotool)

kestrune_missing_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    echo "${missing[@]:-}"
}

kestrune_install_packages() {
    local missing
    missing="$(kestrune_missing_packages "$@")"
    [ -z "$missing" ] && return 0
    echo "Installing: $missing"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    # shellcheck disable=SC2086
    "${sudo[@]}" apt-get install -y --no-install-recommends $missing
}

# kestrune_build BUILD_DIR [cmake options...]
kestrune_build() {
    local build_dir="$1"
    shift
    cmake -S "$KESTRUNE_SOURCE_DIR" -B "$build_dir" -G Ninja "$@"
    cmake --build "$build_dir" --parallel "$KESTRUNE_JOBS"
}

# Fails, naming the files, when a source file differs from what .clang-format makes of it.
kestrune_check_format() {
    local files=()
    if git -C "$KESTRUNE_SOURCE_DIR" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        mapfile -t files < <(git -C "$KESTRUNE_SOURCE_DIR" ls-files '*.cpp' '*.h')
    else
        mapfile -t files < <(cd "$KESTRUNE_SOURCE_DIR" && find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')
    fi
    (cd "$KESTRUNE_SOURCE_DIR" && clang-format-14 --dry-run --Werror "${files[@]}")
}
