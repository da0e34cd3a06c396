# Sourced by test-sanitizers.sh and fuzz.sh: the clang build both share.
#
# configure_instrumented BUILD_DIR COMPILE_FLAGS LINK_FLAGS [CMAKE_ARGS...]
# configures BUILD_DIR for a build with the given sanitizer flags: line tables
# for readable reports, Boost's assertions on (through the handler in
# tests/sanitizers), and every report fatal. OPTIMIZE (default -O1) sets the
# optimisation level. A unity build: the files of a target are compiled in
# batches, so the heavy headers are read once a batch; the plain build of
# scripts/test.sh still compiles each file on its own.
configure_instrumented() {
  local build="$1" compile_flags="$2" link_flags="$3"
  shift 3
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${ASAN_EXTRA_OPTIONS:+:$ASAN_EXTRA_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCALLBACKSETUP_BOOST_ASSERT_HANDLER=ON -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="${OPTIMIZE:--O1} -gline-tables-only" \
    -DCMAKE_CXX_FLAGS="$compile_flags -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
    "$@" >/dev/null
}
