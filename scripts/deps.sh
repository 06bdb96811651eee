#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# Installing needs root: run as root, or have sudo.
set -euo pipefail
packages=(g++ clang clang-format cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpugixml-dev fuzzylite libfuzzylite-dev libclang-rt-14-dev locales
          liberfa-dev libgeographiclib-dev nlohmann-json3-dev python3-sgp4 python3-skyfield
          python3-numpy libcairo2-dev libshp-dev gdal-bin gnuplot-doc
          pybind11-dev python3-dev python3-pytest python3-matplotlib
          libtomlplusplus-dev python3-distributed
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
          libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libjpeg-dev xplanet-images
          libtinygltf-dev libglfw3-dev xvfb libboost-dev libssl-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
