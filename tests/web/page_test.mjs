// The web page of `caradel serve` in a real browser: a Welsh sentence typed
// and spoken with the keyboard gives audio of the length the server reports,
// the analysis with the sentence's words, a waveform with a mark at each
// word's start in the audio's own timings and those starts listed,
// and bad SSML gives the server's own message in the status line.
//
// Usage: node page_test.mjs SERVER_COMMAND_JSON PUPPETEER_DIR SCREENSHOT [COPY]
//   SERVER_COMMAND_JSON  the server's argv as a JSON array, e.g.
//                        ["build/bin/caradel","serve","--port","0","--workers","2"]
//   PUPPETEER_DIR        the directory whose node_modules holds puppeteer-core
//   SCREENSHOT           where the picture of the spoken page goes
// The browser is $CHROMIUM or /usr/bin/chromium.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

const [serverJson, puppeteerDir, screenshot, copy] = process.argv.slice(2);
if (!serverJson || !puppeteerDir || !screenshot) {
  console.error("usage: node page_test.mjs SERVER_COMMAND_JSON PUPPETEER_DIR SCREENSHOT [COPY]");
  process.exit(2);
}
const SENTENCE = "Mae'r tywydd yn braf heddiw.";
const WORDS = ["tywydd", "braf", "heddiw"];

let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? "ok   " : "FAIL ") + what + (ok || detail === undefined ? "" : "\n     " + detail));
  if (!ok) failures++;
  return ok;
}

// The server prints "caradel: serving on http://HOST:PORT/" as its first
// line on stderr; everything it prints is kept for the report on failure.
function startServer(argv) {
  const child = spawn(argv[0], argv.slice(1), { stdio: ["ignore", "inherit", "pipe"] });
  let log = "";
  const url = new Promise((resolve, reject) => {
    let first = null;
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const nl = log.indexOf("\n");
      if (first === null && nl >= 0) {
        first = log.slice(0, nl);
        const m = /^caradel: serving on (http:\/\/\S+?)\/?$/.exec(first);
        if (m) resolve(m[1] + "/");
        else reject(new Error("the server's first line is not \"caradel: serving on URL\": " + first));
      }
    });
    child.on("error", (e) => reject(new Error("cannot start " + argv[0] + ": " + e.message)));
    child.on("exit", (code, signal) =>
      reject(new Error("the server stopped before serving (" + (signal || "exit " + code) + "):\n" + log)));
  });
  return { child, url, log: () => log };
}

function stopServer(server) {
  return new Promise((resolve) => {
    if (server.child.exitCode !== null || server.child.signalCode !== null) return resolve();
    server.child.on("exit", () => resolve());
    server.child.kill("SIGTERM");
  });
}

// Waits for the page to settle in one of the states; if the browser gives up
// waiting (a hung page), says where the page stood.
async function settle(page, states) {
  try {
    await page.waitForFunction((s) => s.includes(document.body.dataset.state), { timeout: 0 }, states);
  } catch (e) {
    const where = await page.evaluate(() => document.body.dataset.state + ", status: " +
      document.getElementById("status").textContent).catch(() => "unknown");
    throw new Error("the page never reached " + states.join(" or ") + " (state " + where + "): " + e.message);
  }
  return page.evaluate(() => document.body.dataset.state);
}

const require = createRequire(join(resolve(puppeteerDir), "package.json"));
const puppeteer = (await import(require.resolve("puppeteer-core"))).default;

const server = startServer(JSON.parse(serverJson));
let browser = null;
try {
  const base = await server.url;
  console.log("     server at " + base);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // root in a container has no sandbox; there is no sound card either
    args: ["--no-sandbox", "--mute-audio", "--autoplay-policy=no-user-gesture-required"],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  // Nothing on the page may go wrong quietly, nor reach outside the server.
  const pageErrors = [], outside = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  // (the browser logs every answer of 400 and over; the API's are expected)
  page.on("console", (m) => {
    if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) pageErrors.push(m.text());
  });
  page.on("response", (r) => {
    if (r.status() >= 400 && !new URL(r.url()).pathname.startsWith("/api/"))
      pageErrors.push(r.status() + " for " + r.url());
  });
  page.on("request", (r) => {
    if (!r.url().startsWith(base) && !r.url().startsWith("blob:") && !r.url().startsWith("data:"))
      outside.push(r.url());
  });
  const says = [];
  page.on("response", (r) => { if (new URL(r.url()).pathname === "/api/say") says.push(r); });

  const opened = await page.goto(base, { waitUntil: "load" });
  check(opened.ok(), "GET / serves the page", "status " + opened.status());

  // Every control is labelled.
  const unlabelled = await page.evaluate(() =>
    ["text", "rate", "pitch", "volume", "speak"].filter((id) => {
      const e = document.getElementById(id);
      if (!e) return true;
      if (e.tagName === "BUTTON") return !e.textContent.trim();
      return !document.querySelector('label[for="' + id + '"]');
    }));
  check(unlabelled.length === 0, "every control is there with a label", "missing: " + unlabelled.join(", "));

  // The page's own WAV reader, on files a writer may make: chunks before the
  // data, an odd-sized chunk and its pad byte, a size left open by a stream,
  // and what it must refuse.
  const wavCases = await page.evaluate(() => {
    const chunk = (id, bytes) => {
      const b = new Uint8Array(8 + bytes.length + (bytes.length & 1));
      b.set([...id].map((c) => c.charCodeAt(0)), 0);
      new DataView(b.buffer).setUint32(4, bytes.length, true);
      b.set(bytes, 8);
      return b;
    };
    const fmt = (code, channels, bits) => {
      const b = new Uint8Array(16), v = new DataView(b.buffer);
      v.setUint16(0, code, true); v.setUint16(2, channels, true); v.setUint32(4, 8000, true);
      v.setUint32(8, 8000 * channels * bits / 8, true); v.setUint16(12, channels * bits / 8, true);
      v.setUint16(14, bits, true);
      return b;
    };
    const pcm = (...xs) => new Uint8Array(new Int16Array(xs).buffer);
    const file = (tag, ...chunks) => {
      const body = chunks.reduce((n, c) => n + c.length, 4);
      const b = new Uint8Array(8 + body), v = new DataView(b.buffer);
      b.set([..."RIFF"].map((c) => c.charCodeAt(0)), 0); v.setUint32(4, body, true);
      b.set([...tag].map((c) => c.charCodeAt(0)), 8);
      let at = 12;
      for (const c of chunks) { b.set(c, at); at += c.length; }
      return b;
    };
    // the data chunk is the last 12 bytes: its size field 8 from the end
    const open = (b) => { new DataView(b.buffer).setUint32(b.length - 8, 0xffffffff, true); return b; };
    const cases = {
      "plain": file("WAVE", chunk("fmt ", fmt(1, 1, 16)), chunk("data", pcm(16384, -16384))),
      "odd chunk first": file("WAVE", chunk("LIST", new Uint8Array(3)), chunk("fmt ", fmt(1, 1, 16)),
                              chunk("data", pcm(16384, -16384))),
      "stereo": file("WAVE", chunk("fmt ", fmt(1, 2, 16)), chunk("data", pcm(16384, 0, -16384, 0))),
      "open size": open(file("WAVE", chunk("fmt ", fmt(1, 1, 16)), chunk("data", pcm(16384, -16384)))),
      "8-bit": file("WAVE", chunk("fmt ", fmt(1, 1, 8)), chunk("data", new Uint8Array(2))),
      "float": file("WAVE", chunk("fmt ", fmt(3, 1, 16)), chunk("data", pcm(0, 0))),
      "no data": file("WAVE", chunk("fmt ", fmt(1, 1, 16))),
      "not WAVE": file("AVI ", chunk("fmt ", fmt(1, 1, 16)), chunk("data", pcm(0, 0))),
      "cut short": file("WAVE", chunk("fmt ", fmt(1, 1, 16))).slice(0, 30),
    };
    const out = {};
    for (const [name, bytes] of Object.entries(cases)) {
      try {
        const w = parseWav(bytes.buffer);
        out[name] = [...w.samples].join(" ") + " @" + w.rate;
      } catch (e) { out[name] = "refused"; }
    }
    return out;
  });
  const wavWanted = { "plain": "0.5 -0.5 @8000", "odd chunk first": "0.5 -0.5 @8000",
                      "stereo": "0.25 -0.25 @8000", "open size": "0.5 -0.5 @8000",
                      "8-bit": "refused", "float": "refused", "no data": "refused",
                      "not WAVE": "refused", "cut short": "refused" };
  for (const [name, want] of Object.entries(wavWanted))
    check(wavCases[name] === want, "the page's WAV reader: " + name + " gives " + want, "got " + wavCases[name]);

  // Word times from a reviewed analysis: every word starts where the segment
  // before its first phone ends, the pause at the start stepped over, and
  // the four words of "£25" follow on from each other.
  const statement = JSON.parse(readFileSync(join(here, "../data/analyse/statement.json"), "utf8"));
  const starts = await page.evaluate((doc) =>
    timeWords(doc).words.map((t) => t.word.word + " " + t.start), statement);
  check(starts.join(", ") === "mae'r 0.05, tocyn 0.336, yn 0.676, costio 0.832, pum 1.25, " +
                              "punt 1.511, ar 1.776, hugain 1.917",
        "the page times the words of statement.json from its segments", starts.join(", "));

  // Type the sentence, then reach Speak with Tab and press it with Enter.
  await page.click("#text", { clickCount: 3 });
  await page.$eval("#text", (t) => { t.value = ""; });
  await page.type("#text", SENTENCE);
  const order = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press("Tab");
    const id = await page.evaluate(() => document.activeElement && document.activeElement.id);
    order.push(id);
    if (id === "speak") break;
  }
  check(order.join(" ") === "rate pitch volume speak",
        "Tab goes from the text through rate, pitch and volume to Speak", "went: " + order.join(" "));
  await page.focus("#speak");
  await page.keyboard.press("Enter");
  const state = await settle(page, ["spoken", "error"]);
  const statusText = await page.$eval("#status", (e) => e.textContent);
  if (check(state === "spoken", "Speak ends in the \"spoken\" state", "state " + state + ", status: " + statusText)) {
    // The audio is as long as the server says it is.
    const audio = await page.$eval("#audio", (a) => ({ duration: a.duration, src: a.src }));
    const said = says[says.length - 1];
    const header = said ? Number(said.headers()["x-caradel-duration"]) : NaN;
    check(said && said.request().method() === "POST", "the page POSTs to /api/say");
    check(audio.src.startsWith("blob:"), "the audio plays from a blob URL", audio.src);
    check(Number.isFinite(header) && header > 0, "/api/say reports X-Caradel-Duration",
          said ? JSON.stringify(said.headers()) : "no /api/say response");
    check(Number.isFinite(audio.duration) && Math.abs(audio.duration - header) <= 0.2 * header,
          "the audio lasts as long as X-Caradel-Duration (within 20%)",
          "audio " + audio.duration + " s, header " + header + " s");

    // The analysis shows the sentence's words, each in its own row.
    const analysis = await page.$eval("#analysis", (e) => ({
      text: e.innerText.toLowerCase(),
      rows: [...e.querySelectorAll("tbody tr")].map((r) => r.cells[0].textContent.toLowerCase()),
    }));
    const missing = WORDS.filter((w) => !analysis.rows.includes(w));
    check(missing.length === 0, "the analysis shows tywydd, braf and heddiw",
          "missing " + missing.join(", ") + "; rows: " + analysis.rows.join(" | "));
    check(/\d+ ms/.test(analysis.text), "the analysis gives phone durations in ms");
    check(/tone: [a-z]/.test(analysis.text), "the analysis gives the phrase tone");

    // The waveform is drawn, with one mark per word along its foot.
    const canvas = await page.$eval("#waveform", (c) => {
      const g = c.getContext("2d"), { data } = g.getImageData(0, 0, c.width, c.height);
      const at = (x, y) => data.subarray(4 * (y * c.width + x), 4 * (y * c.width + x) + 3);
      // the waveform is the only blue there is: a column of sound holds
      // several blue pixels, one of silence at most a line
      let loud = 0;
      for (let x = 0; x < c.width; x++) {
        let blue = 0;
        for (let y = 0; y < c.height; y++) {
          const [r, gr, b] = at(x, y);
          if (b > 120 && r < 80) blue++;
        }
        if (blue >= 4) loud++;
      }
      // marks are the only red there is: runs of red columns on the bottom
      // row, each at its first column
      let marks = 0, inMark = false;
      const xs = [];
      for (let x = 0; x < c.width; x++) {
        const [r, gr, b] = at(x, c.height - 1);
        const red = r > 120 && gr < 80 && b < 80;
        if (red && !inMark) marks++, xs.push(x);
        inMark = red;
      }
      return { loud, width: c.width, marks, xs };
    });
    check(canvas.loud > canvas.width / 50, "the waveform is drawn on the canvas",
          canvas.loud + " of " + canvas.width + " columns show sound");
    check(canvas.marks === analysis.rows.length, "the waveform marks the start of every word",
          canvas.marks + " marks for " + analysis.rows.length + " words");

    // The marks and the listed starts are the audio's timings: the page's
    // own request asked again gives the same (the voice is deterministic).
    const asked = said ? JSON.parse(said.request().postData() || "{}") : {};
    check(asked.format === "json", "the page asks /api/say for JSON", JSON.stringify(asked));
    const again = await fetch(base + "api/say", { method: "POST", headers: { "Content-Type": "application/json" },
                                                  body: JSON.stringify(asked) });
    const spoken = await again.json();
    const words = spoken.timings.words, duration = spoken.duration;
    const wanted = words.map((w) => Math.min(canvas.width - 1, Math.round((w.start / duration) * canvas.width)));
    check(canvas.xs.length === wanted.length && canvas.xs.every((x, i) => Math.abs(x - wanted[i]) <= 2),
          "each mark is at its word's start in the timings, start / duration of the width",
          "marks at " + canvas.xs.join(" ") + ", starts at " + wanted.join(" "));
    const listed = await page.$eval("#waveform-words", (e) => e.textContent);
    const starts = [...listed.matchAll(/(\S+) (\d+\.\d+) s/g)].map((m) => ({ word: m[1], start: Number(m[2]) }));
    check(starts.length === words.length &&
          starts.every((s, i) => s.word === words[i].word && Math.abs(s.start - words[i].start) <= 0.0005),
          "the listed word starts are the timings' words and starts",
          "listed: " + listed + "; timings: " + words.map((w) => w.word + " " + w.start).join(", "));

    mkdirSync(dirname(screenshot), { recursive: true });
    await page.screenshot({ path: screenshot, fullPage: true });
    console.log("     screenshot: " + screenshot);
    if (copy) {
      mkdirSync(dirname(copy), { recursive: true });
      copyFileSync(screenshot, copy);
    }
  }

  // Bad SSML: the server's message, with its place, reaches the status line.
  await page.$eval("#text", (t) => { t.value = "<speak>Bore da <break time=\"1s\"></speak>"; });
  await page.click("#speak");
  await settle(page, ["error"]);
  const badStatus = await page.$eval("#status", (e) => e.textContent);
  check(/line \d+, column \d+/.test(badStatus), "bad SSML shows the server's message with its place",
        "status: " + badStatus);

  check(pageErrors.length === 0, "the page logs no errors", pageErrors.join("\n     "));
  check(outside.length === 0, "the page fetches nothing from outside the server", outside.join(" "));
} catch (e) {
  // our own failures say enough; a fault in the test itself shows its stack
  const own = e instanceof Error && !(e instanceof TypeError || e instanceof ReferenceError);
  check(false, "the page test ran to its end", own ? e.message : (e && e.stack) || String(e));
} finally {
  if (browser) await browser.close();
  await stopServer(server);
}
if (failures) {
  console.log(failures + " check(s) failed; the server said:\n" + server.log().split("\n").slice(-15).join("\n"));
  process.exit(1);
}
console.log("all checks passed");
