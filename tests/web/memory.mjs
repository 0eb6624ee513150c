// The page's memory over repeated runs, in headless chromium: N runs (the
// chooser, Tab Space Enter for a windowed show, a second of it, Esc, "Start
// again"), then N chooser cancels; prints the renderer's resident memory (the
// sum over chromium's renderer processes, from /proc) and the JavaScript heap
// every EVERY. `node tests/web/memory.mjs [RUNS [EVERY [SITE]]]` (default 200, 50 and
// build-web/site).
import { readdirSync, readFileSync } from 'node:fs';
import { serve, launch, open, waitFor } from './harness.mjs';

const runs = Number(process.argv[2] || 200);
const every = Number(process.argv[3] || 50);

// Processes below `root`, by their parent links in /proc.
function descendants(root) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const found = [];
  for (const [pid] of parent) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) { found.push(pid); break; }
  }
  return found;
}

function rendererMb() {
  let kb = 0;
  for (const pid of descendants(process.pid)) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      kb += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch { /* gone */ }
  }
  return kb / 1024;
}

async function report(page, what, n) {
  // What is still held after a full collection, not what waits for one.
  const heap = await page.evaluate(() => { window.gc(); return performance.memory.usedJSHeapSize / 1048576; });
  console.log(`${what} ${n}: renderer ${rendererMb().toFixed(0)} MB, JavaScript heap ${heap.toFixed(1)} MB`);
}

const server = await serve(process.argv[4]);
const browser = await launch(['--enable-precise-memory-info', '--js-flags=--expose-gc']);
try {
  const { page } = await open(browser, server.url);
  await report(page, 'runs', 0);
  for (let i = 1; i <= runs; ++i) {
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.nani.frames > 30, null, 20000);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.nani.status !== null, null, 20000);
    await page.click('#again');
    await page.waitForSelector('#chooser:not([hidden])');
    if (i % every === 0) await report(page, 'runs', i);
  }
  for (let i = 1; i <= runs / 2; ++i) {
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.nani.status !== null, null, 20000);
    await page.click('#again');
    await page.waitForSelector('#chooser:not([hidden])');
    if (i % every === 0) await report(page, 'cancels', i);
  }
} finally {
  await browser.close();
  server.stop();
}
