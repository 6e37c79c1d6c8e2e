#!/usr/bin/env bash
# Builds the benchmarks (never run in CI: their numbers belong in BENCHMARKS.md, not in a
# pass or fail), so that a change that breaks them is caught.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f /usr/include/benchmark/benchmark.h ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq libbenchmark-dev
fi
cmake -S . -B build-bench-ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRAN_WERROR=ON \
  -DZEPHRAN_BUILD_BENCHMARKS=ON -DZEPHRAN_BUILD_TESTS=OFF
cmake --build build-bench-ci -j"$(nproc)"
echo "bench_build: the benchmarks build"
