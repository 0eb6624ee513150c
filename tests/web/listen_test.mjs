// Listening in headless chromium: the page's two buttons, a microphone that
// chromium fakes from a tone file, a refused permission, and a browser that
// cannot share a tab. (Headless chromium never answers a tab-sharing request,
// so that path is not driven here; its refusal is the microphone's code.) Prints one line per
// case and "N passed, N failed" last; exits non-zero on any failure.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { serve, launch, open, nani, waitFor } from './harness.mjs';

function check(ok, what) { if (!ok) throw new Error(what); }

// A 30 s sine of 2343.75 Hz, amplitude 0.5: at 48 kHz the centre of bin 100.
const scratch = mkdtempSync(path.join(tmpdir(), 'nani-listen-'));
const toneHz = 2343.75;
const tone = path.join(scratch, 'tone.wav');
execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
  `sine=frequency=${toneHz}:duration=30:sample_rate=48000`, '-af', 'volume=4', '-ac', '2', tone]);

async function startWindowed(page) {
  await page.focus('#box1000');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.nani.frames > 0);
}

const cases = [];
const test = (name, browser, fn, setUp) => cases.push({ name, browser, fn, setUp });

test('"Listen to a microphone": the page names it, and the spectrum peaks at its tone', 'allowed', async ({ page }) => {
  check(await page.isVisible('#listen-mic'), 'no microphone button');
  check(await page.isVisible('#listen-tab'), 'no tab button where chromium offers tab sharing');
  await page.click('#listen-mic');
  await waitFor(page, () => /^Listening to the microphone “.+” instead of the music\.$/.test(
    document.getElementById('listen-state').textContent));
  await startWindowed(page);
  await waitFor(page, () => window.nani.listening && window.nani.spectrumActive);
  // The input's own rate decides which bin the tone falls in.
  const rate = await page.evaluate(() => window.nani.listenRate);
  const bin = Math.round((toneHz * 2048) / rate);
  await waitFor(page, (b) => window.nani.peakBin === b && window.nani.peak > 0.1, bin)
    .catch(async () => { throw new Error(`peak at bin ${(await nani(page)).peakBin}, not ${bin} (rate ${rate})`); });
  const n = await nani(page);
  check(n.audio === 'none', `the track's output is ${n.audio}: something plays`);
  console.log(`     rate ${rate} Hz, peak ${n.peak.toFixed(3)} at bin ${n.peakBin}`);
});

test('"Stop listening": the microphone is let go, and the show plays the music again', 'allowed', async ({ page }) => {
  check(!(await page.isVisible('#listen-stop')), 'a stop button before listening');
  await page.click('#listen-mic');
  await waitFor(page, () => /^Listening to the microphone/.test(document.getElementById('listen-state').textContent));
  check(await page.isVisible('#listen-stop'), 'no stop button while listening');
  await page.click('#listen-stop');
  await waitFor(page, () => document.getElementById('listen-state').textContent === '' &&
    document.getElementById('listen-stop').hidden);
  await startWindowed(page);
  await waitFor(page, () => window.nani.spectrumActive && window.nani.heard > 0.5, null, 15000);
  const n = await nani(page);
  check(n.listening === null, `it still listens to ${n.listening}`);
  check(n.audio === 'running', `the track's output is ${n.audio}`);
});

test('a refused microphone: the page says so, and the show still starts with the track', 'refused', async ({ page }) => {
  await page.click('#listen-mic');
  await waitFor(page, () => document.getElementById('listen-state').textContent ===
    'Listening to the microphone was not allowed: the show plays the music.');
  await startWindowed(page);
  await waitFor(page, () => window.nani.spectrumActive && window.nani.heard > 0.5);
  check((await nani(page)).listening === null, 'it listens to something');
});

test('a browser that cannot share a tab: no tab button, and the page says why', 'refused', async ({ page }) => {
  check(await page.isVisible('#listen-mic'), 'no microphone button');
  check(!(await page.isVisible('#listen-tab')), 'a tab button that cannot work');
  const said = await page.textContent('#listen-state');
  check(said === 'This browser cannot share a tab’s sound; a microphone it can.', `the page says "${said}"`);
}, (page) => page.addInitScript(() => { delete MediaDevices.prototype.getDisplayMedia; }));

test('?start&listen=mic: no chooser, and the show follows the microphone', 'allowed', async ({ page }) => {
  await page.goto(`${server.url}?start&listen=mic`);
  await waitFor(page, () => window.nani.listening && window.nani.spectrumActive, null, 10000);
  check(await page.isHidden('#chooser'), 'the chooser is up');
  const n = await nani(page);
  check(n.audio === 'none', `the track's output is ${n.audio}: something plays`);
  check(/^the microphone “.+”$/.test(n.listening), `listening to ${n.listening}`);
});

test('?start&listen=mic refused: the show starts all the same, with the track', 'refused', async ({ page }) => {
  await page.goto(`${server.url}?start&listen=mic`);
  await waitFor(page, () => window.nani.spectrumActive && window.nani.frames > 0, null, 15000);
  check(await page.isHidden('#chooser'), 'the chooser is up');
  check((await nani(page)).listening === null, 'it listens to something');
});

const server = await serve();
const browsers = {
  // A microphone fed from the tone file, allowed at once.
  allowed: await launch(['--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${tone}`,
    '--use-fake-ui-for-media-stream']),
  // Every request for a device or a screen is refused.
  refused: await launch(['--use-fake-device-for-media-stream', '--deny-permission-prompts']),
};
let passed = 0, failed = 0;
try {
  for (const c of cases) {
    const { page, context, problems } = await open(browsers[c.browser], server.url, c.setUp);
    try {
      await c.fn({ page, context });
      check(problems.length === 0, `page errors: ${problems.join('; ')}`);
      ++passed;
      console.log(`ok   ${c.name}`);
    } catch (e) {
      ++failed;
      console.log(`FAIL ${c.name}\n     ${e.message.split('\n')[0]}`);
      await page.screenshot({ path: `/tmp/nani-listen-fail-${passed + failed}.png` }).catch(() => {});
    } finally {
      await context.close();
    }
  }
} finally {
  for (const b of Object.values(browsers)) await b.close();
  server.stop();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
