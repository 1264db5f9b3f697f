# Shared by tools/build and tools/test.
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# QX_JOBS overrides the parallel job count (builds and ctest). The builds nested in a build (the
# profile-training one of a Release build) run "cmake --build" too, which takes the count from
# CMAKE_BUILD_PARALLEL_LEVEL.
jobs="${QX_JOBS:-$(nproc 2>/dev/null || echo 4)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# configure DIR ARGS...: configure once, or again when the generator is unchanged
configure() {
  local dir="$1"; shift
  cmake -S "$top" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@"
}
