// Figures of the browser build, measured in headless chromium (no pass or
// fail): the median work of a frame (key check, spectrum, render, colour
// conversion and draw), the time from OK to the first frame, and the gzipped
// size of nani.wasm + nani.js. With a folder argument it also saves
// screenshots of the chooser, the running show and the end page there.
//   node tests/web/figures.mjs [SCREENSHOT_DIR]
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { serve, launch, open, nani, waitFor, root } from './harness.mjs';

const shots = process.argv[2];
const site = path.join(root, 'build-web/site');
const gz = (f) => gzipSync(readFileSync(path.join(site, f)), { level: 9 }).length;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const server = await serve();
const browser = await launch();
try {
  const work = [], first = [];
  for (let run = 0; run < 3; ++run) {
    const { page, context } = await open(browser, server.url);
    if (shots && run === 0) await page.screenshot({ path: path.join(shots, 'chooser.png') });
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.nani.frames > 300, null, 30000);
    const n = await nani(page);
    work.push(n.frameMs);
    first.push(n.firstFrameMs);
    if (shots && run === 0) await page.screenshot({ path: path.join(shots, 'show.png') });
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.nani.status !== null);
    if (shots && run === 0) await page.screenshot({ path: path.join(shots, 'end.png') });
    console.log(`run ${run + 1}: frame work median ${n.frameMs.toFixed(2)} ms over the last 240 frames, ` +
      `OK to first frame ${n.firstFrameMs.toFixed(0)} ms, ${n.fps.toFixed(1)} frames/s`);
    await context.close();
  }
  console.log(`frame work (render + conversion + draw, with key check and spectrum): median of runs ${median(work).toFixed(2)} ms`);
  console.log(`OK to first frame: median of runs ${median(first).toFixed(0)} ms`);
  console.log(`gzipped: nani.wasm ${gz('nani.wasm')} B + nani.js ${gz('nani.js')} B = ${((gz('nani.wasm') + gz('nani.js')) / 1024).toFixed(1)} KiB`);
} finally {
  await browser.close();
  server.stop();
}
