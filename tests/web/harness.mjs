// What the browser suite and the figures share: the site served on 127.0.0.1
// by scripts/web/serve.py (stopped by its PID), and Debian's chromium,
// headless, driven by playwright-core.
import { spawn, execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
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

// Bounded only to catch a hang: a busy machine may take its time.
export async function waitFor(page, predicate, arg, timeout = 30000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
}

// What the machine held back from the browser: the milliseconds every
// thread of every process started under this one waited, runnable, for a
// CPU (the kernel's /proc/PID/task/TID/schedstat); null where it keeps no
// such account. A check that needs the CPU (a frame rate, sound that keeps
// time) weighs a shortfall against the growth of this over its run.
export function cpuWaitMs() {
  const children = new Map();
  let pids;
  try { pids = readdirSync('/proc').filter((p) => /^\d+$/.test(p)); } catch { return null; }
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const ppid = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(pid);
    } catch { /* gone meanwhile */ }
  }
  let total = 0, found = false;
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        for (const tid of readdirSync(`/proc/${child}/task`)) {
          total += Number(readFileSync(`/proc/${child}/task/${tid}/schedstat`, 'utf8').split(' ')[1]);
          found = true;
        }
      } catch { /* gone meanwhile */ }
      visit(child);
    }
  };
  visit(String(process.pid));
  return found ? total / 1e6 : null;
}

// Thrown by a check that cannot decide on a machine this busy; the suite
// runs the case once more, and fails it when it is undecided again.
export class Undecided extends Error {}

// Before a case that could not decide runs once more: waits while more than
// half the time some task waits for a CPU (the kernel's pressure figure over
// the last 10 s), for up to a minute.
export async function waitForCalm() {
  for (let i = 0; i < 60; ++i) {
    let busy = 0;
    try { busy = Number(/^some avg10=([\d.]+)/m.exec(readFileSync('/proc/pressure/cpu', 'utf8'))[1]); } catch { return; }
    if (busy <= 50) return;
    await new Promise((r) => setTimeout(r, 1000));
  }
}
