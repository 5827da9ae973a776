# Shared by the scripts: configure a build folder with clang 19, Ninja and ccache.
ravolin_configure() {
  local build_dir="$1" build_type="$2"
  shift 2
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    # CI builds a fresh clone in another folder: relative paths keep its cache hits.
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DCMAKE_CXX_COMPILER=clang++-19 \
    "${launcher[@]}" "$@" >/dev/null
}

# The test build: every test program and benchmark links the whole app, so full debug
# information would take several GB. Compressed line tables keep file and line in
# backtraces at a fraction of that.
ravolin_configure_tests() {
  local build_dir="$1"
  shift
  ravolin_configure "$build_dir" Debug "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -gz=zlib" "$@"
}
