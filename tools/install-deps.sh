#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need, and only those that are missing.
# Safe to run again: a machine that has everything makes no apt call at all.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libsdl2-dev libglew-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libxml2-dev libpugixml-dev
    libcollada-dom-dev libboost-filesystem-dev
    libgl1-mesa-dri libglu1-mesa-dev mesa-utils
    xvfb xauth xdotool x11-utils x11-apps imagemagick
    libgtest-dev libbenchmark-dev libassimp-dev
    clang libclang-rt-14-dev valgrind
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
