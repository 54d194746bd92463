#!/usr/bin/env bash
# Builds the engine and its test suite and runs every test twice: a plain optimised build, then a build
# under AddressSanitizer and UndefinedBehaviorSanitizer (TARN_TEST_SANITIZE=0 skips it). After the plain run,
# every document the project has is imported through both document readers and compared
# (tools/compare-readers.sh; both readers are required here), and the plain build is installed into a temporary
# prefix that examples/ is built against and run from (tools/test-install.sh). In between, the demo
# runs briefly under valgrind's memcheck (TARN_TEST_VALGRIND=0 skips it) and every fuzz target runs for
# TARN_TEST_FUZZ_SECONDS seconds (default 30; 0 skips them) so regressions surface. Tests that
# draw run against Mesa's software OpenGL under a private Xvfb server started here; audio runs on SDL's
# dummy driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${TARN_BUILD_DIR:-$root/build}"
build_asan="${TARN_ASAN_BUILD_DIR:-$root/build-asan}"
jobs="$(nproc)"

source tools/script_support.sh
bash tools/install-deps.sh

configure_and_build()
{
    local dir="$1"
    shift
    configure_build "$dir" "$@"
    cmake --build "$dir" -j "$jobs"
}

start_xvfb
trap stop_xvfb EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

echo "== plain build"
configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_COLLADA_DOM=ON
TARN_BUILD_DIR="$build" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

echo "== the two document readers compared"
TARN_BUILD_DIR="$build" bash tools/compare-readers.sh

echo "== installed, and the example built against the installed package"
TARN_BUILD_DIR="$build" bash tools/test-install.sh

if [ "${TARN_TEST_VALGRIND:-1}" != "0" ]; then
    echo "== demo under valgrind memcheck"
    TARN_BUILD_DIR="$build" TARN_VALGRIND_SECONDS=20 bash tools/run-valgrind.sh
fi

if [ "${TARN_TEST_FUZZ_SECONDS:-30}" != "0" ]; then
    echo "== fuzz targets, ${TARN_TEST_FUZZ_SECONDS:-30}s each"
    bash tools/run-fuzz.sh "${TARN_TEST_FUZZ_SECONDS:-30}"
fi

if [ "${TARN_TEST_SANITIZE:-1}" != "0" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    configure_and_build "$build_asan" -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_BUILD_BENCH=OFF \
        -DTARN_COLLADA_DOM=ON
    # intercept_tls_get_addr=0: LeakSanitizer's thread tracer otherwise trips now and then over the GL driver's
    # dynamic thread-local storage and crashes instead of reporting.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
    TARN_BUILD_DIR="$build_asan" ctest --test-dir "$build_asan" --output-on-failure -j "$jobs" --timeout 900
fi
