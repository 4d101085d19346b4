// The Caradel page: sends the text to /api/say and /api/analyse together,
// plays the audio, draws its waveform with each word marked where the
// audio's own timings start it, and lays out the analysis (phrases, words,
// syllables, phones with their target durations, tones).
// Plain script, no outside files: the page must work offline.
"use strict";

const $ = (id) => document.getElementById(id);
const form = $("form"), textBox = $("text"), speakButton = $("speak");
const statusLine = $("status"), audio = $("audio"), canvas = $("waveform");
const analysisArea = $("analysis"), waveWords = $("waveform-words");
let busy = false, audioUrl = null;

// ---- the sliders show their values -------------------------------------
const sliders = {
  rate:   (v) => v.toFixed(2) + "×",
  pitch:  (v) => (v > 0 ? "+" : "") + v + " hanner tôn / semitones",
  volume: (v) => v.toFixed(2) + "×",
};
for (const [id, show] of Object.entries(sliders)) {
  const input = $(id), out = $(id + "-value");
  const update = () => {
    const text = show(Number(input.value));
    out.textContent = text;
    input.setAttribute("aria-valuetext", text);
  };
  input.addEventListener("input", update);
  update();
}

// ---- status and state ----------------------------------------------------
function setState(state, message) {
  document.body.dataset.state = state;
  statusLine.textContent = message;
}

// The server reads text starting with <speak (or <?xml) as SSML, after any
// white space; the page says which it will be as it is typed.
const isSsml = (text) => /^[ \t\r\n]*(<speak|<\?xml)/.test(text);
const mode = $("mode");
function showMode() {
  mode.textContent = isSsml(textBox.value) ? "Darllenir fel SSML / Read as SSML"
                                           : "Darllenir fel testun plaen / Read as plain text";
}
textBox.addEventListener("input", showMode);
showMode();

// Reads the server's JSON error ({"error": "..."}), or says what came back.
async function errorOf(response, what) {
  let message = "";
  try {
    const body = await response.text();
    try { message = JSON.parse(body).error || body; } catch { message = body; }
  } catch { /* no body */ }
  return new Error(what + " (" + response.status + "): " + (message || response.statusText));
}

// ---- the WAV file: RIFF header parsed here, PCM 16-bit only --------------
function parseWav(buffer) {
  const view = new DataView(buffer);
  const tag = (at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1),
                                          view.getUint8(at + 2), view.getUint8(at + 3));
  if (buffer.byteLength < 12 || tag(0) !== "RIFF" || tag(8) !== "WAVE")
    throw new Error("nid WAV yw'r sain / the audio is not a WAV file");
  let format = null, at = 12;
  while (at + 8 <= buffer.byteLength) {
    const id = tag(at);
    let size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      if (size < 16 || body + 16 > buffer.byteLength)
        throw new Error("WAV: fmt chunk too short");
      format = {
        code: view.getUint16(body, true),
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === "data") {
      if (!format) throw new Error("WAV: data before fmt");
      // 1 = PCM, 0xFFFE = extensible (PCM assumed, as the voice writes it)
      if ((format.code !== 1 && format.code !== 0xfffe) || format.bits !== 16 ||
          format.channels < 1 || format.rate < 1)
        throw new Error("WAV: only 16-bit PCM is drawn (format " + format.code +
                        ", " + format.bits + " bits)");
      // A streamed file may leave the size open (0 or 0xFFFFFFFF): take the rest.
      if (size === 0 || size > buffer.byteLength - body) size = buffer.byteLength - body;
      const frames = Math.floor(size / (2 * format.channels));
      const samples = new Float32Array(frames);
      for (let i = 0; i < frames; i++) {
        let sum = 0;
        for (let c = 0; c < format.channels; c++)
          sum += view.getInt16(body + 2 * (i * format.channels + c), true);
        samples[i] = sum / format.channels / 32768;
      }
      return { rate: format.rate, samples, seconds: frames / format.rate };
    }
    at = body + size + (size & 1);  // chunks are padded to even lengths
  }
  throw new Error("WAV: no data chunk");
}

// ---- the analysis's target timings: the words' phones map onto the -------
// segments in order, for the table. Segments are {phone, end}; a segment
// starts where the one before ended.
// The pauses between words are segments no word names, and are stepped over.
function timeWords(doc) {
  const segs = Array.isArray(doc.segments) ? doc.segments : [];
  let next = 0;
  const timed = [];
  for (const phrase of doc.phrases || []) {
    for (const word of phrase.words || []) {
      const phones = [];
      for (const syl of word.syllables || [])
        for (const ph of syl.phones || []) {
          while (next < segs.length && segs[next].phone === "pau" && ph !== "pau") next++;
          if (next < segs.length) {
            const i = next++;
            phones.push({ phone: ph, seg: i, start: i > 0 ? Number(segs[i - 1].end) : 0,
                          end: Number(segs[i].end), syl });
          } else {
            phones.push({ phone: ph, start: null, end: null, syl });
          }
        }
      const known = phones.filter((p) => p.start !== null);
      timed.push({ word, phrase, phones, first: known.length ? known[0].seg : null,
                   start: known.length ? known[0].start : null,
                   end: known.length ? known[known.length - 1].end : null });
    }
  }
  const total = segs.length ? Number(segs[segs.length - 1].end) || 0 : 0;
  return { words: timed, total, segs };
}

// ---- the analysis area ------------------------------------------------------
function el(name, attrs, ...children) {
  const node = document.createElement(name);
  for (const [k, v] of Object.entries(attrs || {})) node.setAttribute(k, v);
  for (const c of children) node.append(c);
  return node;
}
const ms = (s) => Math.round(s * 1000);

function renderAnalysis(doc, timing) {
  analysisArea.replaceChildren();
  const phrases = doc.phrases || [];
  if (!phrases.length) {
    analysisArea.append(el("p", {}, "Dim geiriau / No words"));
    return;
  }
  let w = 0;
  phrases.forEach((phrase, n) => {
    const box = el("section", { class: "phrase", "aria-labelledby": "phrase-" + n });
    box.append(el("h3", { id: "phrase-" + n },
      "Ymadrodd " + (n + 1) + " / Phrase " + (n + 1) + " — tôn / tone: " + (phrase.tone || "–") +
      ", toriad / break: " + (phrase.break || "–")));
    const table = el("table", {},
      el("caption", { class: "note" }, "Geiriau ymadrodd " + (n + 1) + " / Words of phrase " + (n + 1)),
      el("thead", {}, el("tr", {},
        el("th", { scope: "col" }, "Gair / Word"),
        el("th", { scope: "col" }, "Tocyn / Token"),
        el("th", { scope: "col" }, "Sillafau / Syllables"),
        el("th", { scope: "col" }, "Seiniau (ms) / Phones (ms)"))));
    const body = el("tbody");
    for (const word of phrase.words || []) {
      const t = timing.words[w++];
      const syllables = el("td");
      (word.syllables || []).forEach((syl, k) => {
        if (k) syllables.append(" · ");
        const text = (syl.phones || []).join(" ");
        const span = el("span", syl.stress ? { class: "stressed" } : {}, text);
        if (syl.stress) span.setAttribute("title", "acennog / stressed");
        syllables.append(span);
        if (syl.stress) syllables.append(el("span", { class: "sr" }, " (acennog / stressed)"));
        if (syl.endtone) syllables.append(" [tôn / tone " + syl.endtone + "]");
      });
      const phones = el("td");
      for (const p of (t ? t.phones : [])) {
        phones.append(el("span", { class: "ph" }, el("b", {}, p.phone),
          " " + (p.start === null ? "?" : ms(p.end - p.start)) + " ms"));
      }
      // the punctuation belongs to the token the word came from
      const wordCell = el("th", { scope: "row" }, word.word || "");
      const token = el("td", {}, (word.token || "") + (word.punc || ""));
      body.append(el("tr", {}, wordCell, token, syllables, phones));
    }
    table.append(body);
    box.append(table);
    analysisArea.append(box);
  });
}

// ---- the audio from /api/say's JSON: its WAV is base64 --------------------
function unbase64(text) {
  const chars = atob(text), bytes = new Uint8Array(chars.length);
  for (let i = 0; i < chars.length; i++) bytes[i] = chars.charCodeAt(i);
  return bytes.buffer;
}

// ---- the waveform -------------------------------------------------------------
// words: the audio's timings, {word, start, end} in seconds; each is marked
// at start / seconds of the width.
function drawWaveform(wav, words, seconds) {
  const dpr = window.devicePixelRatio || 1;
  const width = Math.max(300, Math.round((canvas.clientWidth || 960) * dpr));
  const height = Math.round(200 * dpr);
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");
  const top = 26 * dpr, mid = top + (height - top) / 2, amp = (height - top) / 2 - 2 * dpr;
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, width, height);
  g.strokeStyle = "#bbbbbb";
  g.lineWidth = 1;
  g.beginPath(); g.moveTo(0, mid); g.lineTo(width, mid); g.stroke();

  // one min/max bar per pixel column
  const s = wav.samples, per = s.length / width;
  g.fillStyle = "#0b4f9c";
  for (let x = 0; x < width; x++) {
    const from = Math.floor(x * per), to = Math.max(from + 1, Math.floor((x + 1) * per));
    let lo = 0, hi = 0;
    for (let i = from; i < to && i < s.length; i++) {
      if (s[i] < lo) lo = s[i];
      if (s[i] > hi) hi = s[i];
    }
    g.fillRect(x, mid - hi * amp, 1, Math.max(1, (hi - lo) * amp));
  }

  const xOf = (t) => Math.round((t / seconds) * width);
  g.font = Math.round(13 * dpr) + "px system-ui, sans-serif";
  g.textBaseline = "top";
  const said = [];
  let lastLabelEnd = -Infinity, row = 0;
  for (const t of words) {
    const start = Number(t.start);
    if (!(seconds > 0) || !Number.isFinite(start)) continue;
    const x = Math.min(width - 1, xOf(start));
    g.strokeStyle = "#b00020";
    g.lineWidth = Math.max(1, dpr);
    g.beginPath(); g.moveTo(x + 0.5, top - 4 * dpr); g.lineTo(x + 0.5, height); g.stroke();
    const label = String(t.word);
    const w = g.measureText(label).width;
    row = x < lastLabelEnd ? 1 - row : 0;   // stagger labels that would overlap
    g.fillStyle = "#000000";
    g.fillText(label, x + 3 * dpr, row ? 13 * dpr : 1 * dpr);
    if (!row) lastLabelEnd = x + w + 6 * dpr;
    said.push(label + " " + start.toFixed(3) + " s");
  }
  canvas.setAttribute("aria-label", "Tonffurf / Waveform, " + wav.seconds.toFixed(2) +
                      " eiliad / seconds");
  waveWords.textContent = said.length
    ? "Dechrau'r geiriau / Word starts: " + said.join(", ") : "";
}

// ---- speaking -----------------------------------------------------------------
function audioReady() {
  return new Promise((resolve) => {
    if (audio.readyState >= 1) return resolve();
    const done = () => {
      audio.removeEventListener("loadedmetadata", done);
      audio.removeEventListener("error", done);
      resolve();
    };
    audio.addEventListener("loadedmetadata", done);
    audio.addEventListener("error", done);
  });
}

async function speak() {
  if (busy) return;
  const text = textBox.value;
  if (!text.trim()) {
    setState("error", "Does dim testun / There is no text");
    textBox.focus();
    return;
  }
  busy = true;
  speakButton.setAttribute("aria-disabled", "true");
  setState("working", "Wrthi'n siarad… / Speaking…");
  const request = { text, rate: Number($("rate").value), pitch: Number($("pitch").value),
                    volume: Number($("volume").value), format: "json" };
  try {
    const [said, analysed] = await Promise.allSettled([
      fetch("api/say", { method: "POST", headers: { "Content-Type": "application/json" },
                         body: JSON.stringify(request) })
        .then(async (r) => {
          if (!r.ok) throw await errorOf(r, "Siarad / Speak");
          return r.json();
        }),
      fetch("api/analyse?text=" + encodeURIComponent(text))
        .then(async (r) => {
          if (!r.ok) throw await errorOf(r, "Dadansoddi / Analyse");
          return r.json();
        }),
    ]);
    if (said.status === "rejected") throw said.reason;
    const spoken = said.value;
    if (typeof spoken.audio !== "string" || !spoken.timings || !Array.isArray(spoken.timings.words))
      throw new Error("Siarad / Speak: the answer has no audio or no timings");
    const bytes = unbase64(spoken.audio);
    const wav = parseWav(bytes);
    if (audioUrl) URL.revokeObjectURL(audioUrl);
    audioUrl = URL.createObjectURL(new Blob([bytes], { type: "audio/wav" }));
    audio.src = audioUrl;
    // Without the analysis the audio still plays and its waveform is drawn.
    const doc = analysed.status === "fulfilled" ? analysed.value : { phrases: [], segments: [] };
    const timing = timeWords(doc);
    if (analysed.status === "fulfilled") renderAnalysis(doc, timing);
    else analysisArea.replaceChildren(el("p", {}, analysed.reason.message));
    const seconds = Number(spoken.duration) > 0 ? Number(spoken.duration) : wav.seconds;
    drawWaveform(wav, spoken.timings.words, seconds);
    await audioReady();
    if (analysed.status === "rejected") {
      setState("error", "Mae'r sain yn barod, ond methodd y dadansoddiad / The audio is ready, " +
               "but the analysis failed: " + analysed.reason.message);
    } else {
      const words = spoken.timings.words.length;
      setState("spoken", "Barod / Ready: " + seconds.toFixed(2) + " eiliad / seconds, " +
               words + " gair / " + (words === 1 ? "word" : "words"));
    }
    audio.play().catch(() => { /* autoplay refused: the controls are there */ });
  } catch (err) {
    setState("error", "Gwall / Error: " + (err && err.message ? err.message : String(err)));
  } finally {
    busy = false;
    speakButton.removeAttribute("aria-disabled");
  }
}

form.addEventListener("submit", (e) => { e.preventDefault(); speak(); });
// Ctrl+Enter (or Cmd+Enter) in the text box speaks too.
textBox.addEventListener("keydown", (e) => {
  if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) { e.preventDefault(); speak(); }
});
