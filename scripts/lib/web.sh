# Shared by scripts/web and scripts/test: the browser build with Debian's
# emscripten, and the browser tests with Debian's Chromium.
WEB_PACKAGES=(emscripten nodejs node-ws chromium python3 googletest)

# Debian's Node does not look in the folder where Debian puts its JavaScript
# modules; emscripten's optimiser needs acorn from there, the tests need ws.
web_node_path() {
  local d
  for d in /usr/share/nodejs /usr/lib/nodejs /usr/share/javascript; do
    [ -d "$d/acorn" ] && { echo "$d"; return 0; }
  done
  echo /usr/share/nodejs
}

install_web_dependencies() { install_packages "${WEB_PACKAGES[@]}"; }

# build_web DIR: the page in DIR/page.
build_web() {
  local dir=$1
  export NODE_PATH
  NODE_PATH=$(web_node_path)
  # Emscripten keeps its compiled system libraries in a cache, which must be writable.
  if [ "$(id -u)" -ne 0 ] && [ -z "${EM_CACHE:-}" ]; then export EM_CACHE="$HOME/.cache/tonvala-emscripten"; fi
  mkdir -p "$dir"
  emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log" >&2
    return 1
  }
  cmake --build "$dir" -j"$(jobs)" >&2
}

# test_web WEB_DIR NATIVE_DIR [SCREENSHOT_DIR]: the mixer's loops under Node,
# then the page in headless Chromium against the native programs; with
# SCREENSHOT_DIR it leaves pictures of the page at a desktop's and a phone's
# size there.
test_web() {
  local status=0 v
  # The mixer's SIMD128 loops against the portable ones, whole and shuffled.
  for v in l s; do
    echo "test: $1/tests/vector_loops_test_$v.js (Node), the vector loops" >&2
    node "$1/tests/vector_loops_test_$v.js" >/dev/null || status=1
    node "$1/tests/vector_loops_test_$v.js" --gtest_shuffle >/dev/null || status=1
  done
  NODE_PATH=$(web_node_path) node tests/web/browser_test.cjs "$1/page" "$2" || status=1
  NODE_PATH=$(web_node_path) node tests/web/page_test.cjs "$1/page" "$2" ${3:+"$3"} || status=1
  return $status
}
