// The show in headless chromium, served from 127.0.0.1: the chooser, the ways
// out, the picture, the keys, the sound and its spectrum, a visitor's file, a
// display failure and a hidden tab. Prints one line per case and
// "N passed, N failed" last; exits non-zero on any failure. An argument runs
// only the cases whose names hold it.
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { root, serve, launch, open, nani, waitFor, cpuWaitMs, Undecided } from './harness.mjs';

const cases = [];
const test = (name, fn, setUp, contextOptions) => cases.push({ name, fn, setUp, contextOptions });
function check(ok, what) { if (!ok) throw new Error(what); }

const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
const ended = (page) => waitFor(page, () => window.nani.status !== null);
const endText = (page) => page.textContent('#end-text');

// Starts a windowed show from the chooser: Tab to "fullscreen", Space, Enter.
async function startWindowed(page) {
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.nani.frames > 0);
}

// Counts the canvas's colours: how many pixels are lit, and the commonest lit colour.
const picture = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const counts = new Map();
  let lit = 0;
  for (let i = 0; i < d.length; i += 4) {
    const rgb = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    if (rgb === 0) continue;
    ++lit;
    counts.set(rgb, (counts.get(rgb) || 0) + 1);
  }
  let commonest = 0, most = 0;
  for (const [rgb, n] of counts) if (n > most) { most = n; commonest = rgb; }
  return { lit, commonest };
});

test('the chooser "Velvaron": boxes fullscreen, loop, sound; focus on sound; Tab cycles the boxes and the page\'s buttons', async ({ page }) => {
  // Playwright intercepts file choosers only once a listener is there, and it
  // turns that on asynchronously: ask for it now, long before Enter opens one.
  page.on('filechooser', () => {});
  check(await page.textContent('#chooser h1') === 'Velvaron', 'title is not "Velvaron"');
  const boxes = await page.evaluate(() => [1001, 1002, 1000].map((id) => {
    const b = document.getElementById(`box${id}`);
    return { x: b.getBoundingClientRect().x, label: b.parentElement.textContent.trim(), on: b.checked };
  }));
  check(boxes.map((b) => b.label).join(',') === 'fullscreen,loop,sound', `labels ${boxes.map((b) => b.label)}`);
  check(boxes[0].x < boxes[1].x && boxes[1].x < boxes[2].x, 'boxes are not in one row, left to right');
  check(boxes.map((b) => b.on).join() === 'true,false,true', `defaults ${boxes.map((b) => b.on)}`);
  check(await focused(page) === 'box1000', `focus on ${await focused(page)}, not "sound"`);
  // Every button the page shows is reached too: the music file and the
  // listening ones this browser offers.
  const buttons = await page.evaluate(() => ['pick', 'listen-mic', 'listen-tab'].filter((id) => !document.getElementById(id).hidden));
  check(buttons[0] === 'pick' && buttons.length > 1, `buttons shown: ${buttons}`);
  const want = ['box1001', 'box1002', ...buttons, 'box1000', 'box1001'];
  const seen = [];
  for (let i = 0; i < want.length; ++i) { await page.keyboard.press('Tab'); seen.push(await focused(page)); }
  check(seen.join() === want.join(), `Tab went ${seen}`);
  await page.keyboard.press('Shift+Tab');
  check(await focused(page) === 'box1000', 'Shift+Tab did not go back to "sound"');
  for (const id of [...buttons].reverse()) {
    await page.keyboard.press('Shift+Tab');
    check(await focused(page) === id, `Shift+Tab reached ${await focused(page)}, not ${id}`);
  }
  // Enter on the music button opens the file picker, not the show.
  const picker = page.waitForEvent('filechooser', { timeout: 15000 });
  await page.keyboard.press('Enter');
  await picker;
  check((await nani(page)).status === null && await page.isVisible('#chooser'), 'Enter on the music button started the show');
  for (let i = 0; i < buttons.length; ++i) await page.keyboard.press('Tab');  // on to "sound"
  check(await page.textContent('#keys') !== '' && /Esc/.test(await page.textContent('#keys')) &&
        /F11/.test(await page.textContent('#keys')), 'no line telling the keys');
  await page.keyboard.press('Space');
  check(!(await page.isChecked('#box1000')), 'Space did not clear "sound"');
  check((await nani(page)).status === null, 'the chooser ended by itself');
});

test('Esc gives up: status 1, no canvas drawn, and the page offers to start again', async ({ page }) => {
  await page.keyboard.press('Escape');
  await ended(page);
  const n = await nani(page);
  check(n.status === 1, `status ${n.status}`);
  check(n.frames === 0, `${n.frames} frames drawn`);
  check(await page.isHidden('#stage'), 'the canvas is showing');
  check(/cancel/i.test(await endText(page)), `end page says "${await endText(page)}"`);
  await page.keyboard.press('Enter');  // "Start again" has the focus
  await page.waitForSelector('#chooser:not([hidden])');
  check((await nani(page)).status === null && await focused(page) === 'box1000', 'no fresh chooser after "Start again"');
});

test('Tab, Space, Enter: windowed 1024 x 768, lit after 1 s in 0x0022DD; U and I step visualMode; Escape ends with 0', async ({ page }) => {
  await startWindowed(page);
  check(await page.evaluate(() => document.fullscreenElement === null), 'went full screen');
  const box = await page.locator('#screen').boundingBox();
  check(box.width === 1024 && box.height === 768, `canvas shows ${box.width} x ${box.height}`);
  check(await page.evaluate(() => [screen.width, document.getElementById('screen').width, document.getElementById('screen').height].slice(1).join()) === '1024,768', 'canvas is not 1024 x 768 pixels');
  await page.waitForTimeout(1000);
  const p = await picture(page);
  check(p.lit > 1000, `only ${p.lit} pixels lit after 1 s`);
  check(p.commonest === 0x0022dd, `commonest lit colour 0x${p.commonest.toString(16)}`);
  const modes = [];
  for (const key of ['u', 'i', 'i', 'u', 'u', 'u']) {
    const before = (await nani(page)).frames;
    await page.keyboard.press(key);
    await waitFor(page, (f) => window.nani.frames > f + 2, before);
    modes.push((await nani(page)).visualMode);
  }
  // U from 2 reaches render as 3 once, then the driver sets it to 0.
  check(modes.join() === '1,0,-1,0,1,2', `visualMode went ${modes}`);
  await page.keyboard.press('Escape');
  await ended(page);
  const n = await nani(page);
  check(n.status === 0, `status ${n.status}`);
  check(/ended/.test(await endText(page)) && await page.isVisible('#again'), `end page says "${await endText(page)}"`);
});

test('Enter straight away: full screen, picture kept in aspect', async ({ page }) => {
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.nani.frames > 0);
  await waitFor(page, () => document.fullscreenElement && document.fullscreenElement.id === 'stage');
  const fit = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).objectFit);
  check(fit === 'contain', `canvas fits by "${fit}"`);
  check(await page.evaluate(() => document.getElementById('stage').classList.contains('no-cursor')), 'pointer not hidden');
});

test('F11 and Alt+Enter switch the running show to full screen and back, never reaching it as keys', async ({ page }) => {
  await startWindowed(page);
  const isFull = () => page.evaluate(() => !!document.fullscreenElement && document.fullscreenElement.id === 'stage');
  for (const key of ['F11', 'F11', 'Alt+Enter', 'Alt+Enter']) {
    const want = !(await isFull());
    const before = (await nani(page)).frames;
    await page.keyboard.press(key);
    await waitFor(page, (w) => (!!document.fullscreenElement) === w, want);
    await waitFor(page, (f) => window.nani.frames > f + 10, before);
    check((await nani(page)).status === null, `${key} ended the show`);
  }
  check((await nani(page)).visualMode === 0, 'a full-screen key stepped the mode');
});

// Keys reach the show by their codes as on the desktop, held with Ctrl or
// Alt or not, F-keys too; the page keeps only the browser's own shortcuts.
test('Ctrl+U steps the mode as on the desktop; F2, F and Ctrl+D reach the show by their codes', async ({ page }) => {
  await startWindowed(page);
  for (const [key, code, mode] of [['Control+U', 85, 1], ['Alt+U', 85, 2], ['F2', 113, 2], ['f', 70, 2],
    ['Control+D', 68, 2], ['Control+I', 73, 1]]) {
    const before = await nani(page);
    await page.keyboard.press(key);
    await waitFor(page, (f) => window.nani.frames > f + 2, before.frames);
    const n = await nani(page);
    // A modifier is a key press of its own, as on the desktop (17 Ctrl, 18 Alt).
    const presses = key.split('+').length;
    check(n.keys === before.keys + presses && n.lastKey === code, `${key}: ${n.keys - before.keys} keys, the last ${n.lastKey}`);
    check(n.status === null && n.visualMode === mode, `${key}: mode ${n.visualMode}, status ${n.status}`);
    check(!(await page.evaluate(() => !!document.fullscreenElement)), `${key} went full screen`);
  }
  await page.keyboard.press('Escape');
  await ended(page);
  check((await nani(page)).status === 0, `status ${(await nani(page)).status}`);
});

test('the browser keeps its own shortcuts (reload, close, developer tools) and the page says so', async ({ page }) => {
  await startWindowed(page);
  await waitFor(page, () => window.nani.frames > 10);
  // Left to the browser: the page neither takes them nor hands them to the show.
  const left = await page.evaluate(() => [
    { key: 'F5', keyCode: 116 }, { key: 'r', keyCode: 82, ctrlKey: true }, { key: 'w', keyCode: 87, ctrlKey: true },
    { key: 'F12', keyCode: 123 }, { key: 'I', keyCode: 73, ctrlKey: true, shiftKey: true },
  ].map((k) => {
    const e = new KeyboardEvent('keydown', { ...k, bubbles: true, cancelable: true });
    document.dispatchEvent(e);
    return `${k.key}:${e.defaultPrevented}`;
  }));
  check(left.every((k) => k.endsWith(':false')), `taken from the browser: ${left}`);
  check((await nani(page)).keys === 0, `${(await nani(page)).keys} of them reached the show`);
  check((await nani(page)).status === null, 'the show ended');
  check(/reload, close, developer tools/.test(await page.textContent('#keys')), 'the help does not say which keys the browser keeps');
});

test('the picture keeps its shape and its lines: its own size, smaller in a small page, 4:3 full screen', async ({ page }) => {
  await startWindowed(page);
  const size = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { w: Math.round(r.width), h: Math.round(r.height), whole: c.classList.contains('whole') };
  });
  const cases = [
    [null, { w: 1024, h: 768, whole: true }],                  // room: 1:1, pixel for pixel
    [{ width: 800, height: 700 }, { w: 800, h: 600, whole: false }],  // a small page: scaled down, 4:3
    [{ width: 1000, height: 500 }, { w: 666, h: 500, whole: false }],  // the height decides
  ];
  for (const [viewport, want] of cases) {
    if (viewport) await page.setViewportSize(viewport);
    await waitFor(page, (w) => Math.round(document.getElementById('screen').getBoundingClientRect().width) === w, want.w);
    const got = await size();
    check(JSON.stringify(got) === JSON.stringify(want), `page ${JSON.stringify(viewport)}: ${JSON.stringify(got)}`);
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
  await page.keyboard.press('F11');
  await waitFor(page, () => !!document.fullscreenElement);
  await waitFor(page, () => Math.round(document.getElementById('screen').getBoundingClientRect().width) !== 1024);
  const full = await size();
  check(full.w * 3 === full.h * 4 && full.w <= 1280 && full.h <= 1000 && (full.w === 1280 || full.h === 1000),
    `full screen ${JSON.stringify(full)}`);
});

// The canvas as the screen shows it: its backing size (the picture's own),
// its size on the page, and, read off a screenshot of it in the screen's own
// pixels, its size there and whether its picture is made of whole blocks of
// equal pixels.
const canvasView = async (page, block) => {
  const box = await page.locator('#screen').boundingBox();
  const png = await page.screenshot({ clip: box });
  return page.evaluate(async ({ data, block }) => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
    const shot = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const work = new OffscreenCanvas(shot.width, shot.height);
    const g = work.getContext('2d');
    g.drawImage(shot, 0, 0);
    const d = g.getImageData(0, 0, shot.width, shot.height).data;
    let lit = 0, uneven = 0;
    for (let y = 0; y + block <= shot.height; y += block) {
      for (let x = 0; x + block <= shot.width; x += block) {
        const at = (y * shot.width + x) * 4;
        if (d[at] | d[at + 1] | d[at + 2]) ++lit;
        for (let j = 0; j < block; ++j) {
          for (let i = 0; i < block; ++i) {
            const o = ((y + j) * shot.width + x + i) * 4;
            if (d[o] !== d[at] || d[o + 1] !== d[at + 1] || d[o + 2] !== d[at + 2]) ++uneven;
          }
        }
      }
    }
    return { width: c.width, height: c.height, cssW: Math.round(r.width), cssH: Math.round(r.height),
      shownW: shot.width, shownH: shot.height, whole: c.classList.contains('whole'), lit, uneven };
  }, { data: png.toString('base64'), block });
};

test('on a screen of 2 pixels a CSS pixel the browser scales the picture: 2x blocks in the page, smoothed when smaller and full screen', async ({ page }) => {
  await startWindowed(page);
  await page.waitForTimeout(1000);
  const cases = [
    // page (CSS pixels), full screen, size on the screen, size on the page, side of its even blocks
    [{ width: 1280, height: 1000 }, false, [2048, 1536], [1024, 768], 2],
    [{ width: 800, height: 700 }, false, [1600, 1200], [800, 600], 1],   // 4:3 fitted, smoothed
    [{ width: 1280, height: 1000 }, true, [2048, 1536], [1024, 768], 2],  // 2560 x 2000 holds 2x
    [{ width: 900, height: 700 }, true, [1800, 1350], [900, 675], 1],   // 1800 x 1400 does not
  ];
  for (const [viewport, full, shown, css, block] of cases) {
    await page.setViewportSize(viewport);
    if (full !== !!(await page.evaluate(() => document.fullscreenElement))) await page.keyboard.press('F11');
    await waitFor(page, (w) => Math.round(document.getElementById('screen').getBoundingClientRect().width) === w, css[0]).catch(() => {});
    const got = await canvasView(page, block);
    const where = `${viewport.width}x${viewport.height}${full ? ' full screen' : ''}`;
    check(got.width === 1024 && got.height === 768, `${where}: canvas backing ${got.width}x${got.height}, not the picture's own`);
    check(got.cssW === css[0] && got.cssH === css[1], `${where}: canvas shown at ${got.cssW}x${got.cssH} CSS px`);
    check(got.shownW === shown[0] && got.shownH === shown[1], `${where}: ${got.shownW}x${got.shownH} pixels of the screen`);
    check(got.whole === (block > 1), `${where}: drawn ${got.whole ? 'pixelated' : 'smoothed'}`);
    check(got.lit > 2000, `${where}: only ${got.lit} lit pixels`);
    if (block > 1) check(got.uneven === 0, `${where}: ${got.uneven} pixels differ within their ${block}x${block} block`);
    if (process.env.NANI_SCREENSHOTS) {
      await page.screenshot({ path: path.join(process.env.NANI_SCREENSHOTS, `web-dpr2-${where.replace(/ /g, '-')}.png`) });
    }
  }
  check((await nani(page)).status === null, 'the show ended');
}, undefined, { deviceScaleFactor: 2 });

for (const [w, h, place, at] of [[1280, 1024, [1280, 960], [0, 32]], [1920, 1080, [1440, 1080], [240, 0]],
  [3840, 2160, [2048, 1536], [896, 312]]]) {
  test(`full screen on a ${w} x ${h} screen: the picture ${place[0]} x ${place[1]}, centred`, async ({ page }) => {
    await startWindowed(page);
    await page.keyboard.press('F11');
    await waitFor(page, (pw) => Math.round(document.getElementById('screen').getBoundingClientRect().width) === pw, place[0]);
    await page.waitForTimeout(500);
    const whole = place[0] % 1024 === 0;
    const got = await canvasView(page, whole ? place[0] / 1024 : 1);
    check(got.width === 1024 && got.height === 768 && got.shownW === place[0] && got.shownH === place[1],
      `canvas ${JSON.stringify(got)}`);
    const box = await page.locator('#screen').boundingBox();
    check(box.x === at[0] && box.y === at[1], `canvas at ${box.x},${box.y}`);
    check(got.whole === whole, whole ? 'drawn smoothed at a whole factor' : 'drawn pixelated');
    if (whole) check(got.uneven === 0, `${got.uneven} pixels differ within their blocks`);
    check(got.lit > 2000, `only ${got.lit} lit pixels`);
    if (process.env.NANI_SCREENSHOTS) await page.screenshot({ path: path.join(process.env.NANI_SCREENSHOTS, `web-full-${w}x${h}.png`) });
  }, undefined, { viewport: { width: w, height: h } });
}

test('the page\'s icons and manifest are served; it names them, and the manifest its icons', async ({ page }) => {
  const base = page.url();
  const links = await page.evaluate(() => [...document.querySelectorAll('link[rel~="icon"], link[rel="manifest"]')].map((l) => l.href));
  check(links.length >= 3, `only ${links.length} icon and manifest links`);
  const manifest = await (await page.request.get(new URL('manifest.webmanifest', base).href)).json();
  check(manifest.name === 'nani' && manifest.start_url && manifest.display, 'the manifest lacks a name, start or display');
  const urls = [...links, new URL('favicon.ico', base).href, ...manifest.icons.map((i) => new URL(i.src, base).href)];
  for (const url of urls) {
    const r = await page.request.get(url);
    check(r.status() === 200, `${url}: ${r.status()}`);
  }
  check(manifest.icons.some((i) => i.sizes === '512x512'), 'no 512 px icon for installing');
});

test('after one visit the page reloads and plays its music with the server gone', async ({ page }) => {
  const own = await serve();
  try {
    await page.goto(own.url);
    await page.waitForSelector('#chooser:not([hidden])');
    // The worker has kept every file once it controls the page.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await waitFor(page, () => !!navigator.serviceWorker.controller);
    const cached = await page.evaluate(async () => (await caches.keys()).filter((k) => /^nani-\d+\.\d+\.\d+-[0-9a-f]{12}$/.test(k)));
    check(cached.length === 1, `caches ${cached}`);
  } finally {
    own.stop();
  }
  await new Promise((r) => setTimeout(r, 300));
  check(await page.request.get(page.url()).then(() => false, () => true), 'the server still answers');
  await page.reload();
  await page.waitForSelector('#chooser:not([hidden])');
  await startWindowed(page);
  await waitFor(page, () => window.nani.spectrumActive);
});

// Files ten days old, which a browser keeps on its own for a day, and a new
// build put in their place: the new worker fills its cache with the new
// files, not the kept ones; the page it takes over starts its next run from
// a reload, and that one reload runs the new build whole.
test('a new build reaches the page within one reload after its worker takes over, files ten days old', async ({ page }) => {
  const site = mkdtempSync(path.join(tmpdir(), 'nani-web-update-'));
  cpSync(path.join(root, 'build-web/site'), site, { recursive: true });
  const tenDaysOld = () => {
    const then = new Date(Date.now() - 10 * 86400e3);
    for (const f of readdirSync(site)) utimesSync(path.join(site, f), then, then);
  };
  tenDaysOld();
  const own = await serve(site);
  try {
    await page.goto(own.url);
    await page.waitForSelector('#chooser:not([hidden])');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await waitFor(page, () => !!navigator.serviceWorker.controller);
    const first = await page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('nani-')));
    check(first.length === 1, `caches ${first}`);
    // The next build: its page.js says so, its worker names another cache.
    appendFileSync(path.join(site, 'page.js'), "\nwindow.naniBuild = 'next';\n");
    const next = first[0].replace(/-[0-9a-f]{12}$/, '-0123456789ab');
    writeFileSync(path.join(site, 'sw.js'), readFileSync(path.join(site, 'sw.js'), 'utf8').replace(first[0], next));
    tenDaysOld();
    // A visit finds the new worker, which takes over this page (still of the old build).
    await page.reload();
    await page.waitForSelector('#chooser:not([hidden])');
    check(await page.evaluate(() => window.naniBuild) === undefined, 'the new build ran before its worker took over');
    const cacheNames = () => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('nani-')).join());
    for (let i = 0; i < 200 && await cacheNames() !== next; ++i) await page.waitForTimeout(100);
    check(await cacheNames() === next, `caches ${await cacheNames()}: the new worker did not take over`);
    const kept = await page.evaluate(async (name) => { const c = await caches.open(name); const r = await c.match('page.js'); return r ? r.text() : 'NONE ' + (await c.keys()).map((q) => q.url).join(' '); }, next);
    check(kept.includes("window.naniBuild = 'next'"), "the new cache holds the old build's page.js: " + kept.slice(0, 300));
    // Its next run is the new build's, after one reload.
    await page.keyboard.press('Escape');
    await ended(page);
    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    await page.waitForSelector('#chooser:not([hidden])');
    check(await page.evaluate(() => window.naniBuild) === 'next', 'the old build still runs after the reload');
  } finally {
    own.stop();
    rmSync(site, { recursive: true, force: true });
  }
});

test('with the demo track the sound runs, is heard, and its spectrum is non-zero', async ({ page }) => {
  await startWindowed(page);
  await waitFor(page, () => window.nani.audio === 'running' && window.nani.spectrumActive);
  await waitFor(page, () => window.nani.heard > 1);
  check(!/silent|could not/.test(await page.textContent('#note')), `note says "${await page.textContent('#note')}"`);
});

test('"sound" cleared: nothing is heard, yet the spectrum follows the music', async ({ page }) => {
  await page.keyboard.press('Space');  // the focus is on "sound"
  await startWindowed(page);
  await waitFor(page, () => window.nani.audio === 'running' && window.nani.spectrumActive && window.nani.heard > 1);
  const sent = await page.evaluate(() => window.sentToPlayer);
  check(sent.blocks > 0 && sent.peak === 0, `${sent.blocks} blocks sent to the player, loudest sample ${sent.peak}`);
}, (page) => page.addInitScript(() => {
  // Every block of samples the page hands its player, and the loudest sample
  // among them: the output's own gain stays 1, the sound is silenced before.
  window.sentToPlayer = { blocks: 0, peak: 0 };
  const real = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (message instanceof Float32Array) {
      ++window.sentToPlayer.blocks;
      for (const v of message) window.sentToPlayer.peak = Math.max(window.sentToPlayer.peak, Math.abs(v));
    }
    return real.call(this, message, ...rest);
  };
}));

// Animation frames at a rate of our choosing in place of the browser's: `ms`
// apart, 0 for as fast as timers go (several hundred a second).
const animationEvery = (ms) => (page) => page.addInitScript((every) => {
  window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), every);
}, ms);

// Show frames, presents and animation frames a second over 4 s of a show
// that has run for 2 s, and how long the browser waited for a CPU meanwhile.
async function rates(page) {
  await startWindowed(page);
  await page.waitForTimeout(2000);
  const [a, t0, w0] = [await nani(page), Date.now(), cpuWaitMs()];
  await page.waitForTimeout(4000);
  const [b, t1, w1] = [await nani(page), Date.now(), cpuWaitMs()];
  const s = (t1 - t0) / 1000;
  return {
    fps: (b.frames - a.frames) / s, pps: (b.presents - a.presents) / s, animation: b.animationRate, rate: b.rate,
    seconds: s, waited: w0 === null || w1 === null ? null : w1 - w0,
  };
}

const near = (value, target, share) => Math.abs(value - target) <= share * target;

// The pace decides what holds on any machine: never faster than the show's
// rate. That the frames keep up with it needs the CPU: a shortfall (ms of
// frames missing) that the browser's wait for one explains is undecided.
// (The rates themselves are figures of tests/web/figures.mjs.)
function keepsUp(r, fps, rate, share, what) {
  check(fps <= rate * (1 + share), `faster than ${rate} frames/s: ${what}`);
  const shortMs = (rate * (1 - share) - fps) * r.seconds * 1000 / rate;
  if (shortMs <= 0) return;
  if (r.waited !== null && r.waited >= shortMs / 2) {
    throw new Undecided(`${shortMs.toFixed(0)} ms of frames short while the browser waited ${r.waited.toFixed(0)} ms for a CPU: ${what}`);
  }
  check(false, `${shortMs.toFixed(0)} ms of frames short (the browser waited ${r.waited === null ? '?' : r.waited.toFixed(0)} ms for a CPU): ${what}`);
}

for (const [name, every] of [['uncapped', 0], ['30 a second', 33]]) {
  test(`the show makes 60 frames a second with animation frames ${name}`, async ({ page }) => {
    const r = await rates(page);
    const what = `${r.fps.toFixed(1)} frames/s, ${r.pps.toFixed(1)} presents/s, ${r.animation.toFixed(1)} animation frames/s`;
    console.log(`     ${what}`);
    check(r.rate === 60, `show rate ${r.rate}`);
    keepsUp(r, r.fps, 60, 0.1, what);
    // One present an animation frame that makes frames: as many as the
    // fewer of show frames and animation frames (uncapped, about one a show
    // frame, two frames when an animation frame comes late; at 30 a second,
    // about one an animation frame), whatever rate the machine gives the
    // animation frames.
    check(r.pps <= r.fps * 1.02, `more presents than frames: ${what}`);
    check(r.pps <= r.animation * 1.02 + 1, `more presents than animation frames: ${what}`);
    const most = Math.min(r.fps, r.animation);
    if (r.pps < most * 0.7) {
      if (r.waited !== null && r.waited >= 500) throw new Undecided(`presents missing while the browser waited ${r.waited.toFixed(0)} ms: ${what}`);
      check(false, `presents missing: ${what}`);
    }
    if (every !== 0) check(r.animation < 35, `animation frames not 30 a second at most: ${what}`);
  }, animationEvery(every));
}

test('?rate=display makes one frame an animation frame; ?rate=85 makes 85', async ({ page }) => {
  for (const query of ['display', '85']) {
    await page.goto(`${new URL(page.url()).origin}/?rate=${query}`);
    await page.waitForSelector('#chooser:not([hidden])');
    const r = await rates(page);
    const what = `?rate=${query}: ${r.fps.toFixed(1)} frames/s, ${r.animation.toFixed(1)} animation frames/s`;
    console.log(`     ${what}`);
    // The shimmed animation frames come 30 a second, fewer on a busy machine.
    if (query === 'display') check(r.rate === 0 && near(r.fps, r.animation, 0.15), what);
    else {
      check(r.rate === 85, what);
      keepsUp(r, r.fps, 85, 0.1, what);
    }
  }
}, animationEvery(33));

test('a dropped file of no format the page plays: the program’s own message naming the formats, then a silent show', async ({ page }) => {
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['these are notes, no music'], 'song.mp3', { type: 'audio/mpeg' }));
    document.getElementById('chooser').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => /“song\.mp3” cannot be played: not a format nani plays \(Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV\); the show will run silent/
    .test(document.getElementById('music-state').textContent), null, { timeout: 10000 }).catch(async (e) => {
    throw new Error(`the music line says "${await page.textContent('#music-state')}"`);
  });
  await startWindowed(page);
  await waitFor(page, () => window.nani.frames > 30);
  const n = await nani(page);
  check(!n.spectrumActive && n.audio === 'none', `sound ${n.audio}, spectrum ${n.spectrumActive}`);
  const said = await page.textContent('#note');
  check(/“song\.mp3” cannot be played: not a format nani plays .*; the show runs silent/.test(said), `note says "${said}"`);
});

// A visitor's own file at 48000 Hz: a tone ffmpeg writes for the test.
const scratch = mkdtempSync(path.join(tmpdir(), 'nani-web-test-'));
const ownTrack = path.join(scratch, 'my tone.ogg');
execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
  'sine=frequency=440:duration=4:sample_rate=48000', '-ac', '2', '-c:a', 'libvorbis', ownTrack]);

test('a picked Ogg Vorbis file at 48000 Hz plays instead of the demo track, converted to 44100 Hz', async ({ page }) => {
  await page.setInputFiles('#file', ownTrack);
  await page.waitForFunction(() => /your file “my tone\.ogg”/.test(document.getElementById('music-state').textContent));
  await startWindowed(page);
  await waitFor(page, () => window.nani.audio === 'running' && window.nani.spectrumActive && window.nani.heard > 1);
  const rates = await page.evaluate(() => window.contextRates);
  check(rates.join() === '44100', `sound output made at ${rates}`);
}, (page) => page.addInitScript(() => {
  // Notes the rate of every output the page makes.
  const Real = window.AudioContext;
  window.contextRates = [];
  window.AudioContext = class extends Real {
    constructor(options) { super(options); window.contextRates.push(this.sampleRate); }
  };
}));

// Several files picked together play one after the other, the low tone
// then the high one, and the show ends with the last; the music line gives
// their length, and a single file's.
const lowTone = path.join(scratch, 'low.ogg'), highTone = path.join(scratch, 'high.flac');
execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
  'sine=frequency=440:duration=3:sample_rate=44100', '-c:a', 'libvorbis', lowTone]);
execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
  'sine=frequency=880:duration=3:sample_rate=44100', highTone]);
test('two picked files play one after the other, then the show ends with them', async ({ page }) => {
  await page.setInputFiles('#file', lowTone);
  await page.waitForFunction(() => /your file “low\.ogg” \(0:03\)\./.test(document.getElementById('music-state').textContent));
  await page.setInputFiles('#file', [lowTone, highTone]);
  await page.waitForFunction(() => /your 2 files, 0:06, one after the other\./.test(document.getElementById('music-state').textContent));
  await startWindowed(page);
  // 440 Hz is bin 20 of the 2048-point analysis at 44100 Hz, 880 Hz bin 41.
  await waitFor(page, () => window.nani.peakBin === 20 || window.nani.peakBin === 21, null, 15000);
  await waitFor(page, () => window.nani.peakBin === 40 || window.nani.peakBin === 41, null, 15000);
  await ended(page);
  check(await page.evaluate(() => window.nani.status) === 0, 'the show did not end with status 0');
  const frames = await page.evaluate(() => window.nani.frames);
  // The show's own frames: 6 s of music at 60 a second, and one past its end.
  check(frames >= 355 && frames <= 425, `the show made ${frames} frames for 6 s of music`);
});

// The other formats, picked the same way, at their own rates: each plays
// converted to the one rate the show analyses at. Named .track, so only the
// content tells.
const formatTracks = [
  { format: 'FLAC', codec: ['-c:a', 'flac', '-f', 'flac'], rate: 44100 },
  { format: 'MP3', codec: ['-c:a', 'libmp3lame', '-f', 'mp3'], rate: 22050 },
  { format: 'Ogg Opus', codec: ['-c:a', 'libopus', '-f', 'ogg'], rate: 48000 },
  { format: 'WAV', codec: ['-c:a', 'pcm_s16le', '-f', 'wav'], rate: 32000 },
];
for (const t of formatTracks) {
  const file = path.join(scratch, `${t.format.replace(' ', '-')}.track`);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
    `sine=frequency=440:duration=4:sample_rate=${t.rate}`, '-ac', '2', ...t.codec, file]);
  test(`a picked ${t.format} file at ${t.rate} Hz plays, at 44100 Hz`, async ({ page }) => {
    await page.setInputFiles('#file', file);
    await page.waitForFunction(() => /your file “.*\.track”/.test(document.getElementById('music-state').textContent));
    await startWindowed(page);
    await waitFor(page, () => window.nani.audio === 'running' && window.nani.spectrumActive && window.nani.heard > 1);
    const rates = await page.evaluate(() => window.contextRates);
    check(rates.join() === '44100', `sound output made at ${rates}`);
  }, (page) => page.addInitScript(() => {
    const Real = window.AudioContext;
    window.contextRates = [];
    window.AudioContext = class extends Real {
      constructor(options) { super(options); window.contextRates.push(this.sampleRate); }
    };
  }));
}

// The page's verdict on a file is the desktop's, in the desktop's words:
// an MP3 behind four ID3v2 tags plays; a WAV at 500 Hz, a cut Ogg file and
// noise are refused with the reason.
{
  const mp3 = path.join(scratch, 'tagged.mp3');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i',
    'sine=frequency=440:duration=4:sample_rate=44100', '-ac', '2', '-c:a', 'libmp3lame', '-id3v2_version', '0', '-f', 'mp3', mp3]);
  const tag = Buffer.concat([Buffer.from('ID3\x03\x00\x00\x00\x00\x00\x10', 'latin1'), Buffer.alloc(16, 0x20)]);
  const tagged = Buffer.concat([tag, tag, tag, tag, readFileSync(mp3)]);
  writeFileSync(mp3, tagged);
  const wav = (rate) => {
    const b = Buffer.alloc(44 + 200);
    b.write('RIFF', 0, 'latin1'); b.writeUInt32LE(36 + 200, 4); b.write('WAVEfmt ', 8, 'latin1');
    b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(rate, 24);
    b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34); b.write('data', 36, 'latin1');
    b.writeUInt32LE(200, 40);
    return b;
  };
  const files = [
    ['tagged.mp3', tagged, null],
    ['slow.wav', wav(500), '“slow\\.wav” cannot be played: a WAV file at 500 Hz: rates 1,000–768,000 Hz play'],
    ['cut.ogg', readFileSync(ownTrack).subarray(0, 50), '“cut\\.ogg” cannot be played: an Ogg Vorbis file that is damaged or cut short, or holds no sound'],
  ];
  for (const [name, bytes, refusal] of files) {
    test(`the page judges ${name} as the desktop does`, async ({ page }) => {
      const file = path.join(scratch, name);
      writeFileSync(file, bytes);
      await page.setInputFiles('#file', file);
      const line = () => page.textContent('#music-state');
      if (!refusal) {
        await page.waitForFunction((n) => document.getElementById('music-state').textContent.includes(`your file “${n}”`), name);
        await startWindowed(page);
        await waitFor(page, () => window.nani.audio === 'running' && window.nani.spectrumActive, null, 15000);
        return;
      }
      await page.waitForFunction((r) => new RegExp(r).test(document.getElementById('music-state').textContent), refusal);
      await startWindowed(page);
      await waitFor(page, () => window.nani.frames > 10);
      const said = await page.textContent('#note');
      check(new RegExp(refusal + '; the show runs silent').test(said), `note says "${said}" (line "${await line()}")`);
    });
  }
}

// A picked file is read a moment after the pick; the test holds the page's
// reading back, changes the file on the disk meanwhile, then lets it read.
// (Chromium here still reads a picked file removed since: it is the change
// it notices.)
test('a picked file changed before the page read it: the music line says so, the show runs silent', async ({ page }) => {
  const file = path.join(scratch, 'changed tone.ogg');
  copyFileSync(ownTrack, file);
  await page.evaluate(() => {
    const input = document.getElementById('file');
    const take = input.onchange;
    input.onchange = () => { window.takeLater = take; };
  });
  await page.setInputFiles('#file', file);
  await waitFor(page, () => !!window.takeLater);
  writeFileSync(file, 'other bytes');
  const later = new Date(Date.now() + 5000);
  utimesSync(file, later, later);
  await page.evaluate(() => window.takeLater());
  await waitFor(page, () => /“changed tone\.ogg” cannot be played: it could not be read \(changed or removed since it was picked\); the show will run silent/
    .test(document.getElementById('music-state').textContent));
  await startWindowed(page);
  await waitFor(page, () => window.nani.frames > 30);
  const n = await nani(page);
  check(!n.spectrumActive && n.audio === 'none', `sound ${n.audio}, spectrum ${n.spectrumActive}`);
  check(/changed tone\.ogg.*silent/.test(await page.textContent('#note')), `note says "${await page.textContent('#note')}"`);
});

test('a display failure is shown as the display\'s report, status 0', async ({ page }) => {
  await page.keyboard.press('Enter');
  await ended(page);
  check((await nani(page)).status === 0, 'status is not 0');
  const text = await endText(page);
  check(/display failed: open: .*2D canvas/.test(text), `end page says "${text}"`);
}, (page) => page.addInitScript(() => { HTMLCanvasElement.prototype.getContext = () => null; }));

// A trap in the program mid-show, where traps reach the page: thrown out of
// the picture's call in the frame loop, or out of the sound's call in the
// player's message handler. Armed by window.trapNow.
const traps = [
  { where: 'drawing a picture', message: 'unreachable', arm: () => {
    const real = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...a) {
      if (window.trapNow) throw new WebAssembly.RuntimeError('unreachable');
      return real.apply(this, a);
    };
  } },
  { where: 'sending sound', message: 'memory access out of bounds', arm: () => {
    const real = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (...a) {
      if (window.trapNow && a[0] instanceof Float32Array) throw new WebAssembly.RuntimeError('memory access out of bounds');
      return real.apply(this, a);
    };
  } },
];
for (const t of traps) {
  test(`a trap while ${t.where} ends the run with the page's report naming it; Enter starts again`, async ({ page, problems }) => {
    await startWindowed(page);
    await waitFor(page, () => window.nani.frames > 10 && window.nani.audio === 'running');
    await page.evaluate(() => { window.trapNow = true; });
    await ended(page);
    const n = await nani(page);
    const text = await endText(page);
    check(n.status === -1, `status ${n.status}`);
    check(text.includes(`stopped with an error: ${t.message}`), `end page says "${text}"`);
    check(n.audio === 'closed' && await page.isHidden('#stage'), `sound ${n.audio}, picture still shown`);
    await page.evaluate(() => { window.trapNow = false; });
    await page.keyboard.press('Enter');  // "Start again" has the focus
    await page.waitForSelector('#chooser:not([hidden])');
    // Caught, the trap is no page error; one that slipped past is.
    problems.splice(0, problems.length, ...problems.filter((m) => !m.includes(t.message)));
  }, (page) => page.addInitScript(t.arm));
}

// What each run leaves behind once it has ended: listeners on the window and
// the document, and sound outputs made anew, still playing or still holding a
// handler. The page has one output, silent between runs: one made per run
// and closed after it left the renderer larger run after run.
test('"Start again" four times: no listener piles up, the runs share one sound output, silent and let go between them', async ({ page }) => {
  const left = [];
  for (let run = 0; run < 4; ++run) {
    await startWindowed(page);
    await waitFor(page, () => window.nani.audio === 'running');
    await page.keyboard.press('Escape');
    await ended(page);
    await waitFor(page, () => window.contexts.every((c) => c.state !== 'running'));
    left.push(await page.evaluate(() => ({
      listeners: window.listeners.length,
      contexts: window.contexts.length,
      state: window.contexts[0].state,
      handled: window.contexts.filter((c) => c.onstatechange).length,
    })));
    await page.keyboard.press('Enter');
    await page.waitForSelector('#chooser:not([hidden])');
  }
  check(left.every((l) => l.listeners === left[0].listeners), `listeners after each run: ${left.map((l) => l.listeners)}`);
  check(left.every((l) => l.contexts === 1 && l.state === 'suspended' && l.handled === 0),
    `outputs made / the state / holding a handler after each run: ${left.map((l) => `${l.contexts}/${l.state}/${l.handled}`)}`);
}, (page) => page.addInitScript(() => {
  window.listeners = [];
  const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
  const capture = (o) => !!(typeof o === 'object' && o ? o.capture : o);
  const same = (t, type, fn, o) => (l) => l.t === t && l.type === type && l.fn === fn && l.capture === capture(o);
  EventTarget.prototype.addEventListener = function (type, fn, o) {
    if ((this === window || this === document) && !window.listeners.some(same(this, type, fn, o)))
      window.listeners.push({ t: this, type, fn, capture: capture(o) });
    return add.call(this, type, fn, o);
  };
  EventTarget.prototype.removeEventListener = function (type, fn, o) {
    const at = window.listeners.findIndex(same(this, type, fn, o));
    if (at >= 0) window.listeners.splice(at, 1);
    return remove.call(this, type, fn, o);
  };
  const Real = window.AudioContext;
  window.contexts = [];
  window.AudioContext = class extends Real {
    constructor(options) { super(options); window.contexts.push(this); }
  };
}));

// Headless chromium never hides a page, so the test does what hiding does to
// it: document.hidden turns true and animation frames stop coming.
const hideable = (page) => page.addInitScript(() => {
  const realFrame = window.requestAnimationFrame.bind(window);
  let hidden = false, held = [];
  window.requestAnimationFrame = (cb) => (hidden ? (held.push(cb), 0) : realFrame(cb));
  Object.defineProperty(document, 'hidden', { get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { get: () => (hidden ? 'hidden' : 'visible') });
  window.setHidden = (on) => {
    hidden = on;
    document.dispatchEvent(new Event('visibilitychange'));
    if (!on) { const cbs = held; held = []; cbs.forEach(realFrame); }
  };
});

test('in a hidden tab the sound goes on, decoded no further ahead, the picture waits; then both run', async ({ page }) => {
  await startWindowed(page);
  await waitFor(page, () => window.nani.audio === 'running' && window.nani.heard > 0.5);
  await page.evaluate(() => window.setHidden(true));
  await page.waitForTimeout(200);
  const [before, t0, w0] = [await nani(page), Date.now(), cpuWaitMs()];
  await page.waitForTimeout(4000);
  const [after, t1, w1] = [await nani(page), Date.now(), cpuWaitMs()];
  check(after.frames === before.frames, `${after.frames - before.frames} frames drawn while hidden`);
  // The sound keeps time with the clock, as far as the machine lets it.
  const heard = after.heard - before.heard, passed = (t1 - t0) / 1000;
  if (heard < passed * 0.75) {
    const what = `${heard.toFixed(2)} s heard in ${passed.toFixed(2)} s hidden`;
    if (w0 !== null && w1 - w0 >= (passed - heard) * 500) throw new Undecided(`${what} while the browser waited ${(w1 - w0).toFixed(0)} ms for a CPU`);
    check(false, what);
  }
  check(after.ahead > 0 && after.ahead < 1, `decoded ${after.ahead.toFixed(2)} s ahead of the sound`);
  check(after.audio === 'running', `sound ${after.audio}`);
  await page.evaluate(() => window.setHidden(false));
  await waitFor(page, (f) => window.nani.frames > f + 10, after.frames);
}, hideable);

test('the screen is kept on: a wake lock held while the show runs, let go while hidden and taken again, released at the end', async ({ page }) => {
  check((await nani(page)).wakeLock === 'none', 'a wake lock before the show');
  await startWindowed(page);
  await waitFor(page, () => window.nani.wakeLock === 'held', null, 5000)
    .catch(async () => { throw new Error(`wake lock ${(await nani(page)).wakeLock}`); });
  await page.evaluate(() => window.setHidden(true));
  await waitFor(page, () => window.nani.wakeLock === 'released', null, 3000);
  await page.evaluate(() => window.setHidden(false));
  await waitFor(page, () => window.nani.wakeLock === 'held' && window.nani.wakeRequests === 2, null, 5000)
    .catch(async () => { const n = await nani(page); throw new Error(`after showing again: ${n.wakeLock}, ${n.wakeRequests} requests`); });
  await page.keyboard.press('Escape');
  await ended(page);
  const n = await nani(page);
  check(n.wakeLock === 'released' && n.wakeRequests === 2, `after the show: ${n.wakeLock}, ${n.wakeRequests} requests`);
  // Another run takes its own.
  await page.click('#again');
  await page.waitForSelector('#chooser:not([hidden])');
  check((await nani(page)).wakeLock === 'none', 'the chooser holds a wake lock');
}, hideable);

// ?start: no chooser; the flags from the query reach the driver through the
// chooser's own commands, and the page is the picture on black.
for (const [query, sound, loop] of [['start', false, false], ['start&sound&loop', true, true],
  ['start&sound=0&loop=on', false, true]]) {
  test(`?${query} starts at once, without the chooser: sound ${sound ? 'on' : 'off'}, loop ${loop ? 'on' : 'off'}, the page filled on black`, async ({ page }) => {
    await page.goto(`${server.url}?${query}`);
    await page.evaluate(() => {
      window.chooserSeen = !document.getElementById('chooser').hidden;
      new MutationObserver(() => { if (!document.getElementById('chooser').hidden) window.chooserSeen = true; })
        .observe(document.getElementById('chooser'), { attributes: true });
    });
    await waitFor(page, () => window.nani.frames > 30, null, 15000);
    check(!(await page.evaluate(() => window.chooserSeen)), 'the chooser was shown');
    const boxes = await page.evaluate(() => [1000, 1001, 1002].map((id) => document.getElementById(`box${id}`).checked));
    check(boxes.join() === [sound, false, loop].join(), `boxes sound, fullscreen, loop: ${boxes}`);
    check(await page.evaluate(() => document.fullscreenElement === null), 'asked for full screen');
    // 1280 x 1000: the largest 4:3, 1280 x 960, in the middle.
    const box = await page.locator('#screen').boundingBox();
    check(box.width === 1280 && box.height === 960 && box.x === 0 && box.y === 20,
      `canvas at ${box.x},${box.y} ${box.width} x ${box.height}`);
    const look = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.getElementById('stage')).backgroundColor,
      ...['status', 'note'].map((id) => getComputedStyle(document.getElementById(id)).display)]);
    check(look.join() === 'rgb(0, 0, 0),rgb(0, 0, 0),none,none', `page ${look}`);
    await page.waitForTimeout(500);
    const shot = await page.screenshot({ path: `${process.env.NANI_SHOT_DIR || scratch}/web-${query.replace(/[&=]/g, '-')}.png` });
    check(shot.length > 0, 'no screenshot');
    const p = await picture(page);
    check(p.lit > 1000, `only ${p.lit} pixels lit`);
    if (sound) await waitFor(page, () => window.nani.audio === 'running' && window.nani.heard > 0.5, null, 15000);
    await page.keyboard.press('Escape');
    await ended(page);
    check((await nani(page)).status === 0, `status ${(await nani(page)).status}`);
  });
}

const server = await serve();
const browser = await launch();
let passed = 0, failed = 0;
try {
  // `node browser_test.mjs WORDS`: only the cases whose names hold WORDS.
  const only = process.argv[2];
  for (const c of cases.filter((c) => !only || c.name.includes(only))) {
    // A case that cannot decide on a machine this busy runs once more.
    for (let attempt = 1; ; ++attempt) {
      const { page, context, problems } = await open(browser, server.url, c.setUp, c.contextOptions);
      try {
        await c.fn({ page, context, problems });
        check(problems.length === 0, `page errors: ${problems.join('; ')}`);
        ++passed;
        console.log(`ok   ${c.name}`);
      } catch (e) {
        if (e instanceof Undecided && attempt === 1) {
          console.log(`     undecided under load (${e.message}): once more`);
          await context.close();
          await waitForCalm();
          continue;
        }
        ++failed;
        const twice = e instanceof Undecided ? 'undecided twice: ' : '';
        console.log(`FAIL ${c.name}\n     ${twice}${e.message.split('\n')[0]}`);
        await page.screenshot({ path: `/tmp/nani-web-fail-${passed + failed}.png` }).catch(() => {});
      } finally {
        await context.close();
      }
      break;
    }
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
