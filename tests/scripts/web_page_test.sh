#!/usr/bin/env bash
# The web page of `caradel serve` in headless Chromium, driven by
# puppeteer-core (tests/web/page_test.mjs): a Welsh sentence spoken from the
# page plays, is analysed and drawn. Skips (77) when Chromium is missing.
# puppeteer-core is installed into WORK_DIR/web-test on first use (npm; the
# version is pinned below) and the screenshot goes to
# WORK_DIR/test-artefacts/web-page.png.
# Usage: web_page_test.sh CARADEL VOICE_DIR WORK_DIR [SCREENSHOT_COPY]
set -uo pipefail
caradel="${1:?usage: web_page_test.sh CARADEL VOICE_DIR WORK_DIR [SCREENSHOT_COPY]}"
voice="${2:?}"
work="${3:?}"
mkdir -p "$work" && work="$(cd "$work" && pwd)"   # node wants whole paths
copy="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
puppeteer_version=24.43.1   # the newest line that runs on Node 18 (Debian's)

chromium="${CHROMIUM:-/usr/bin/chromium}"
if [[ ! -x "$chromium" ]]; then
  echo "SKIP: no Chromium at $chromium (apt-get install chromium, or set CHROMIUM)"
  exit 77
fi
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install nodejs npm)"; exit 1; }
done
[[ -x "$caradel" ]] || { echo "FAIL: no caradel program at $caradel"; exit 1; }
[[ -d "$voice" ]] || { echo "FAIL: no voice directory at $voice"; exit 1; }

modules="$work/web-test"
installed="$(node -p "require('$modules/node_modules/puppeteer-core/package.json').version" 2>/dev/null)"
if [[ "$installed" != "$puppeteer_version" ]]; then
  echo "installing puppeteer-core@$puppeteer_version into $modules"
  mkdir -p "$modules"
  if ! npm install --prefix "$modules" --no-audit --no-fund --loglevel=error \
        "puppeteer-core@$puppeteer_version" >"$modules/npm.log" 2>&1; then
    echo "FAIL: npm could not install puppeteer-core@$puppeteer_version:"
    tail -20 "$modules/npm.log"
    exit 1
  fi
fi

# The voice through the environment, as every caradel command reads it.
server="$(node -e 'console.log(JSON.stringify(process.argv.slice(1)))' \
           "$caradel" serve --port 0 --workers 2)"
CARADEL_VOICE_DIR="$voice" CHROMIUM="$chromium" exec node "$here/../web/page_test.mjs" "$server" "$modules" \
  "$work/test-artefacts/web-page.png" ${copy:+"$copy"}
