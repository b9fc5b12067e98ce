#!/usr/bin/env bash
# Builds the library, tools, benchmarks and tests (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build -DKARVANE_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
