#!/usr/bin/env bash
# The show's page in real browsers: builds build-web/ (tools/web/build.sh,
# seconds once libopenmpt for WebAssembly is cached), installs the locked
# puppeteer-core (npm ci), and runs show_test.mjs in Chromium and Firefox.
# Needs the native quorvanel-capture and quorvanel-web-reference of the build
# folder it runs from. Exit code 77 skips (no node, no browser).
set -uo pipefail

src=${QUORVANEL_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
build=${QUORVANEL_BUILD_DIR:-$PWD}
web=${QUORVANEL_WEB_DIR:-$src/build-web}
here=$src/tests/web

command -v node >/dev/null || { echo "web e2e: no node: skipped"; exit 77; }
command -v npm >/dev/null || { echo "web e2e: no npm: skipped"; exit 77; }
[ -x /usr/bin/chromium ] || [ -x /usr/bin/firefox-esr ] || { echo "web e2e: neither chromium nor firefox-esr: skipped"; exit 77; }
for tool in quorvanel-capture quorvanel-web-reference; do
  [ -x "$build/$tool" ] || { echo "web e2e: $build/$tool is missing: skipped"; exit 77; }
done

bash "$src/tools/web/build.sh" "$web" || { echo "web e2e: the web build failed"; exit 1; }
if [ ! -d "$here/node_modules/puppeteer-core" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --no-audit --no-fund >/dev/null) || { echo "web e2e: npm ci failed"; exit 1; }
fi
browsers=()
[ -x /usr/bin/chromium ] || echo "web e2e: chromium is missing: its checks are skipped"
[ -x /usr/bin/firefox-esr ] || echo "web e2e: firefox-esr is missing: its checks are skipped"
# Headless Chromium plays into a simulated output of its own. Firefox needs a
# real one: it plays by ALSA into the tests' private PipeWire null sink
# (tests/e2e/sound_path.sh); without that path it plays silent and its sound
# checks skip, saying why.
status=0
run() { node "$here/show_test.mjs" --web "$web" --build "$build" --browser "$1" --shots "$build/web-shots"; }
if [ -x /usr/bin/chromium ]; then
  run chromium || status=1
fi
if [ -x /usr/bin/firefox-esr ]; then
  if bash "$src/tests/e2e/sound_path.sh" check 2>/dev/null; then
    path=$(mktemp -d "${TMPDIR:-/tmp}/quorvanel-web-sound.XXXXXX")
    export -f run
    export here web build
    QUORVANEL_WEB_ALSA=1 bash "$src/tests/e2e/sound_path.sh" run "$path" -- bash -c 'run firefox' || status=1
    rm -rf "$path"
  else
    echo "web e2e: no private sound path here (tests/e2e/sound_path.sh check): Firefox plays silent"
    run firefox || status=1
  fi
fi
exit $status
