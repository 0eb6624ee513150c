// What the browser suite and the figures share: the site served on 127.0.0.1
// by scripts/web/serve.py (stopped by its PID), and Debian's chromium,
// headless, driven by playwright-core.
import { spawn, execFileSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export async function serve(site = path.join(root, 'build-web/site')) {
  const child = spawn('python3', [path.join(root, 'scripts/web/serve.py'), site, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const m = /at (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (m) resolve(m[1]); else reject(new Error(`server said: ${line}`));
    });
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
  return {
    url,
    stop() {
      try { process.kill(child.pid, 'SIGTERM'); } catch { /* already gone */ }
    },
  };
}

// extraArgs: more of chromium's switches (e.g. a fake microphone).
export async function launch(extraArgs = []) {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  return chromium.launch({
    executablePath,
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required',
      ...extraArgs,
    ],
  });
}

// A fresh page at the site with a window big enough for the 1024 x 768 show;
// contextOptions (playwright's) add to or replace that, e.g. a screen's
// deviceScaleFactor.
export async function open(browser, url, setUp, contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  if (setUp) await setUp(page);
  await page.goto(url);
  await page.waitForSelector('#chooser:not([hidden])');
  return { page, context, problems };
}

export const nani = (page) => page.evaluate(() => ({ ...window.nani }));

export async function waitFor(page, predicate, arg, timeout = 10000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
}
