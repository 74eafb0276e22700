# Shared by scripts/test: the mixer's NEON loops, built with Debian's cross
# compiler for 64-bit ARM and run under qemu-user. GoogleTest is built for
# ARM from Debian's own sources.
ARM_PACKAGES=(g++-aarch64-linux-gnu qemu-user googletest)

install_arm_dependencies() { install_packages "${ARM_PACKAGES[@]}"; }

# build_arm DIR: the player's tests for ARM in DIR, GoogleTest in DIR/gtest.
build_arm() {
  local dir=$1 toolchain=$PWD/cmake/aarch64-linux-gnu.cmake
  mkdir -p "$dir"
  if [ ! -f "$dir/gtest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    { cmake -S /usr/src/googletest -B "$dir/gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$dir/gtest/install" &&
      cmake --build "$dir/gtest" -j"$(jobs)" && cmake --install "$dir/gtest"; } >"$dir/gtest.log" 2>&1 || {
      tail -n 30 "$dir/gtest.log" >&2
      return 1
    }
  fi
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONVALA_BENCH=OFF \
    -DGTest_DIR="$dir/gtest/install/lib/cmake/GTest" >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
  cmake --build "$dir" -j"$(jobs)" --target player_tests_l player_tests_s >&2
}

# test_arm DIR SEED: the vector loops' tests of both players, whole and shuffled.
test_arm() {
  local dir=$1 seed=$2 v
  for v in l s; do
    echo "test: $dir/player_tests_$v (ARM, qemu-user), the vector loops" >&2
    qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/player_tests_$v" --gtest_filter='Forms/*' >&2 || return 1
    qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/player_tests_$v" --gtest_filter='Forms/*' --gtest_shuffle \
      --gtest_random_seed="$seed" >/dev/null || return 1
  done
}
