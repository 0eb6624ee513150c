// The page around the program (nani.js + nani.wasm): the chooser, the canvas,
// the keys, the player and the end of a run. The program reaches all of it
// through Module.web (platform/web/page.cpp); each run is a fresh instance of
// the program, as a new process would be.
'use strict';

const naniPage = (() => {
  const $ = (id) => document.getElementById(id);
  const boxIds = [1000, 1001, 1002];  // sound, fullscreen, loop: the Tab order
  const IDOK = 1, IDCANCEL = 2;
  const keyLimit = 64;                // key presses kept waiting at most

  // What a person (or a test) can read of the run in progress.
  const nani = (window.nani = {});
  function resetStats() {
    Object.assign(nani, {
      // Show frames made (the effect's renders) and their rate a second, the
      // show's rate (0: one frame an animation frame), pictures drawn, and
      // the browser's animation frames a second.
      frames: 0, fps: 0, rate: 0, presents: 0, animationRate: 0,
      visualMode: 0, spectrumActive: false, status: null,
      // Also for reports: the output's state, seconds of music heard and
      // decoded ahead of that, the median work of a frame (ms) and the time
      // from OK to the first frame (ms).
      audio: 'none', heard: 0, ahead: 0, frameMs: null, firstFrameMs: null,
      // What the show listens to instead of the music, and the spectrum's
      // largest value and its bin in the last frame.
      listening: null, listenRate: 0, peakBin: 0, peak: 0,
      // Key presses handed to the show, and the code of the last.
      keys: 0, lastKey: 0,
      // The screen wake lock while the show runs: 'none', 'held',
      // 'released', 'unsupported' or 'refused: <reason>'; and how many
      // times it was asked for.
      wakeLock: 'none', wakeRequests: 0,
    });
  }
  resetStats();

  function note(text) {
    if (startAtOnce) { if (text) console.warn(text); return; }
    $('note').textContent = text || '';
  }
  function status(text) {
    $('status').textContent = text || '';
    $('status').hidden = !text || startAtOnce;
  }

  // The music: the file named by the program, fetched beside the page once
  // and kept for later runs, unless a visitor gives one of their own.
  const music = { name: null, fetched: null, failed: false, state: '', own: null };
  // Larger files are refused rather than read whole into memory.
  const ownLimit = 256 * 1024 * 1024;

  // 3:41, or 1:02:03 from an hour on.
  function clock(seconds) {
    const s = Math.round(seconds), two = (n) => String(n).padStart(2, '0');
    return s >= 3600 ? `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}` : `${Math.floor(s / 60)}:${two(s % 60)}`;
  }

  function showMusic() {
    const line = $('music-state');
    line.replaceChildren();
    if (music.own) {
      const files = music.own.files, good = files.filter((f) => f.bytes);
      const known = good.every((f) => f.seconds !== null);
      const length = known ? good.reduce((sum, f) => sum + f.seconds, 0) : null;
      const b = document.createElement('span');
      if (files.length === 1 && good.length === 1)
        b.textContent = `Music: your file “${good[0].name}”${length !== null ? ` (${clock(length)})` : ''}.`;
      else if (good.length > 0)
        b.textContent = `Music: your ${good.length} file${good.length > 1 ? 's' : ''}${length !== null ? `, ${clock(length)}` : ''}, one after the other.`;
      line.append(b);
      // What cannot be played is named, each with its reason.
      for (const f of files.filter((f) => !f.bytes)) {
        const bad = document.createElement('span');
        bad.className = 'bad';
        bad.textContent = good.length ? ` ${f.why}; left out.` : `${f.why}; the show will run silent.`;
        if (!good.length && files.length > 1) bad.textContent = ` ${f.why}.`;
        line.append(bad);
      }
      if (!good.length && files.length > 1) {
        b.className = 'bad';
        b.textContent = `None of the ${files.length} files can be played: the show will run silent.`;
      }
    } else if (music.name) {
      line.textContent = `Music: “${music.name}”${music.state}`;
    }
  }

  function musicRequest(name) {
    if (music.name !== name || !music.fetched || music.failed) {
      music.name = name;
      music.failed = false;
      music.state = ' (loading…)';
      music.fetched = fetch(encodeURIComponent(name))
        .then((r) => {
          if (!r.ok) throw new Error(r.status === 404 ? 'not found beside the page' : `${r.status} ${r.statusText}`);
          return r.arrayBuffer();
        })
        .then((b) => { music.state = '.'; showMusic(); return new Uint8Array(b); })
        .catch((err) => {
          music.failed = true;
          music.state = ` — ${err.message}: the show will run silent.`;
          showMusic();
          return null;
        });
    }
    showMusic();
  }

  // How long a file plays, as the browser's own player reads its headers;
  // null when it cannot tell.
  function fileSeconds(file) {
    return new Promise((resolve) => {
      const player = document.createElement('audio'), url = URL.createObjectURL(file);
      let done = false;
      const end = (seconds) => {
        if (done) return;
        done = true;
        URL.revokeObjectURL(url);
        player.removeAttribute('src');
        resolve(Number.isFinite(seconds) && seconds > 0 ? seconds : null);
      };
      player.preload = 'metadata';
      player.onloadedmetadata = () => end(player.duration);
      player.onerror = () => end(null);
      setTimeout(() => end(null), 3000);
      player.src = url;
    });
  }


  // Files picked or dropped together play one after the other, in their order.
  async function takeFiles(list) {
    if (!list.length || !chooserOpen) return;
    const files = [];
    for (const file of list) files.push(await readFile(file));
    music.own = { name: files[0].name, files };
    showMusic();
  }

  // A visitor's own file: read whole, then judged by the program's own open
  // (platform/web/music_check.cpp), so the page plays what the desktop plays
  // and words a refusal as it does. `why` is that message.
  async function readFile(file) {
    let bytes = null, why = null, seconds = null;
    try {
      if (file.size > ownLimit) why = `“${file.name}” cannot be played: it is larger than ${ownLimit >> 20} MB`;
      else bytes = new Uint8Array(await file.arrayBuffer());
    } catch (err) {
      // The browser keeps only a note of the file: changed or removed on the
      // disk since it was picked, it reads no more.
      why = err.name === 'NotReadableError' || err.name === 'NotFoundError'
        ? `“${file.name}” cannot be played: it could not be read (changed or removed since it was picked)`
        : `“${file.name}” cannot be played: it could not be read (${err.message})`;
    }
    if (bytes && current) why = current.checkMusic(file.name, bytes);
    if (why) bytes = null;
    else if (bytes) seconds = await fileSeconds(file);
    // Named by content when the program reads them: any music ending will do.
    return { name: file.name, bytes, why, ending: '.ogg', seconds };
  }

  // A live input a visitor chose instead of the music: the microphone, or a
  // tab (or screen) shared with its sound. Kept for later runs; the show
  // listens to it through an analyser connected to nothing that plays.
  const live = { stream: null, kind: '', label: '', why: '' };
  const liveWords = { microphone: 'the microphone', tab: 'the tab' };

  function liveTrack() {
    const track = live.stream && live.stream.getAudioTracks()[0];
    return track && track.readyState === 'live' ? track : null;
  }

  function showListen() {
    const line = $('listen-state');
    line.className = live.why ? 'bad' : '';
    if (live.why) line.textContent = live.why;
    else if (liveTrack()) line.textContent = `Listening to ${liveWords[live.kind]} “${live.label}” instead of the music.`;
    else line.textContent = '';
    $('listen-stop').hidden = !liveTrack();
  }

  // Back to the music: the input is let go, so the browser stops showing
  // that the page records.
  function stopListening() {
    if (!chooserOpen) return;
    if (live.stream) live.stream.getTracks().forEach((t) => t.stop());
    Object.assign(live, { stream: null, kind: '', label: '', why: '' });
    showListen();
  }

  // What this browser offers: both need a secure page (https, or this
  // machine); sharing a tab's sound is missing from some browsers.
  function offerListening() {
    const media = navigator.mediaDevices;
    $('listen-mic').hidden = !(media && media.getUserMedia);
    $('listen-tab').hidden = !(media && media.getDisplayMedia);
    if (!media) live.why = window.isSecureContext ? 'This browser cannot listen to a microphone or a tab.'
      : 'Listening to a microphone or a tab works only over https (or from localhost).';
    else if (!media.getDisplayMedia) live.why = 'This browser cannot share a tab’s sound; a microphone it can.';
    showListen();
  }

  async function listen(kind) {
    if (!chooserOpen) return;
    const media = navigator.mediaDevices;
    live.why = '';
    let stream = null;
    try {
      // The sound as it is: no echo cancelling, noise suppression or gain
      // riding, which would flatten the music.
      const raw = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
      stream = kind === 'microphone'
        ? await media.getUserMedia({ audio: raw, video: false })
        // Browsers share a tab only with its picture; the picture is not kept.
        : await media.getDisplayMedia({ audio: raw, video: true });
      stream.getVideoTracks().forEach((t) => t.stop());
      if (!stream.getAudioTracks().length) {
        stream.getTracks().forEach((t) => t.stop());
        throw Object.assign(new Error('no sound'), { name: 'NoSound' });
      }
    } catch (err) {
      const what = liveWords[kind];
      live.why = err.name === 'NotAllowedError' ? `Listening to ${what} was not allowed: the show plays the music.`
        : err.name === 'NotFoundError' ? `There is no ${kind} to listen to: the show plays the music.`
        : err.name === 'NoSound' ? 'That choice shares no sound (tick “Share tab audio”): the show plays the music.'
        : `Cannot listen to ${what} (${err.message}): the show plays the music.`;
      showListen();
      return;
    }
    if (live.stream) live.stream.getTracks().forEach((t) => t.stop());
    const track = stream.getAudioTracks()[0];
    Object.assign(live, { stream, kind, label: track.label || kind, why: '' });
    track.onended = showListen;
    showListen();
  }

  // Chooser state, shared by whichever run shows it.
  let chooserOpen = false;

  // ?start: the show starts without the chooser, for kiosks and the browser
  // sources of streaming tools. Its flags come from the query: `sound` and
  // `loop` are on when named (`sound`, `sound=1`, `sound=on`), else off;
  // `listen=mic` or `listen=tab` listens instead of playing the music. Full
  // screen is not asked for: the page is the picture, filled edge to edge
  // on black, with no line of text over it.
  const query = new URLSearchParams(location.search);
  const startAtOnce = query.has('start');
  function queryFlag(name) {
    return query.has(name) && !['0', 'off', 'false', 'no'].includes(query.get(name).toLowerCase());
  }
  const startListen = { mic: 'microphone', tab: 'tab' }[query.get('listen')] || null;

  class Run {
    constructor() {
      this.module = null;
      this.commands = [];
      this.commandWaiter = null;
      this.keys = [];
      this.context = null;
      this.volume = null;
      this.player = null;
      this.gain = 1;
      this.running = true;
      this.anchor = null;
      this.posted = 0;       // stream frames sent to the player
      this.reported = null;
      this.ended = false;
      this.okAt = null;
      this.frameStart = 0;
      this.frameTimes = [];  // last show frames, for fps
      this.animationTimes = [];  // last animation frames, for their rate
      this.work = [];        // last frames' work in ms
      this.onChooserKey = this.onChooserKey.bind(this);
      this.onKey = this.onKey.bind(this);
      this.onVisibility = this.onVisibility.bind(this);
      this.wake = null;         // the screen wake lock, while held
      this.wakeAsking = false;  // a request on its way
      this.wakeWanted = false;  // the console is open
      this.canvas = $('screen');
      this.draw = null;
      this.pictureWidth = 0;
      this.pictureHeight = 0;
    }

    // ---- chooser
    box(id) { return $(`box${id}`); }
    dialogSet(id, on) { if (this.box(id)) this.box(id).checked = on; }
    dialogChecked(id) { return !!(this.box(id) && this.box(id).checked); }
    dialogShow(focusFirst) {
      status('');
      chooserOpen = true;
      if (startAtOnce) {
        this.answerChooser();
        return;
      }
      $('chooser').hidden = false;
      for (const id of boxIds) this.box(id).onchange = () => this.command(id);
      $('ok').onclick = () => this.ok();
      document.addEventListener('keydown', this.onChooserKey, true);
      if (focusFirst) this.box(1000).focus();
    }
    // ?start: the chooser answered from the query, through the same commands
    // its boxes and OK send, without ever being shown.
    async answerChooser() {
      const wanted = { 1000: queryFlag('sound'), 1001: false, 1002: queryFlag('loop') };
      if (startListen) {
        await listen(startListen);
        if (live.why) console.warn(live.why);
      }
      for (const id of boxIds) {
        if (this.dialogChecked(id) === wanted[id]) continue;
        this.dialogSet(id, wanted[id]);
        this.command(id);
      }
      this.command(IDOK);
    }
    dialogNext() {
      if (this.commands.length) return Promise.resolve(this.commands.shift());
      return new Promise((resolve) => { this.commandWaiter = resolve; });
    }
    dialogHide() {
      chooserOpen = false;
      $('chooser').hidden = true;
      document.removeEventListener('keydown', this.onChooserKey, true);
      for (const id of boxIds) this.box(id).onchange = null;
      $('ok').onclick = null;
    }
    command(id) {
      if (this.commandWaiter) {
        const w = this.commandWaiter;
        this.commandWaiter = null;
        w(id);
      } else if (this.commands.length < keyLimit) {
        this.commands.push(id);
      }
    }
    // OK is the visitor's gesture: the moment the page may go full screen.
    ok() {
      if (this.okAt === null) this.okAt = performance.now();
      if (this.dialogChecked(1001)) {
        $('stage').hidden = false;
        $('stage').requestFullscreen?.().catch(() => {});
      }
      this.command(IDOK);
    }
    onChooserKey(e) {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === 'Escape') {
        e.preventDefault(); e.stopPropagation();
        this.command(IDCANCEL);
      } else if (e.key === 'Enter') {
        e.preventDefault(); e.stopPropagation();
        if (this.pageButtons().includes(document.activeElement)) document.activeElement.click();
        else this.ok();
      } else if (e.key === 'Tab') {
        // The three boxes and the page's own music and listening buttons,
        // round and round; never OK, which Enter presses from anywhere.
        e.preventDefault(); e.stopPropagation();
        const order = [...boxIds.map((id) => this.box(id)), ...this.pageButtons()];
        const at = order.indexOf(document.activeElement);
        const next = at < 0 ? 0 : (at + (e.shiftKey ? order.length - 1 : 1)) % order.length;
        order[next].focus();
      }
    }
    // The page's own buttons in the chooser, those this browser shows.
    pageButtons() { return ['pick', 'listen-mic', 'listen-tab', 'listen-stop'].map($).filter((b) => !b.hidden); }
    message(text, caption) { window.alert(`${caption}\n\n${text}`); }

    // ---- console
    consoleOpen(width, height, fullscreen, hideCursor) {
      const canvas = this.canvas;
      this.pictureWidth = width;
      this.pictureHeight = height;
      this.canvasSize(width, height);
      this.draw = canvas.getContext('2d', { alpha: false });
      if (!this.draw) return false;
      const stage = $('stage');
      stage.hidden = false;
      stage.classList.toggle('no-cursor', hideCursor);
      if (fullscreen) {
        if (document.fullscreenElement !== stage) stage.requestFullscreen?.().catch(() => {});
        // Esc then reaches the show instead of only leaving full screen.
        navigator.keyboard?.lock?.(['Escape']).catch(() => {});
      }
      this.keys = [];
      document.addEventListener('keydown', this.onKey, true);
      document.addEventListener('visibilitychange', this.onVisibility);
      this.wakeTake();
      this.frameStart = performance.now();
      return true;
    }

    // ---- the screen kept on while the show runs
    // A screen wake lock for as long as the console is open. The browser
    // lets it go whenever the page is hidden; it is let go here then too,
    // and asked for again when the page is shown.
    wakeTake() {
      this.wakeWanted = true;
      if (!navigator.wakeLock) {
        nani.wakeLock = 'unsupported';
        return;
      }
      if (this.wake || this.wakeAsking || document.visibilityState !== 'visible') return;
      this.wakeAsking = true;
      nani.wakeRequests += 1;
      navigator.wakeLock.request('screen').then((lock) => {
        this.wakeAsking = false;
        if (!this.wakeWanted || document.visibilityState !== 'visible') {
          lock.release().catch(() => {});
          return;
        }
        this.wake = lock;
        nani.wakeLock = 'held';
        lock.addEventListener('release', () => {
          if (this.wake === lock) this.wake = null;
          nani.wakeLock = 'released';
        });
      }, (err) => {
        this.wakeAsking = false;
        nani.wakeLock = `refused: ${err.name}`;
      });
    }
    wakeLetGo(forGood) {
      if (forGood) this.wakeWanted = false;
      const lock = this.wake;
      this.wake = null;
      if (lock) {
        nani.wakeLock = 'released';
        lock.release().catch(() => {});
      }
    }
    onVisibility() {
      if (!this.wakeWanted) return;
      if (document.visibilityState === 'visible') this.wakeTake();
      else this.wakeLetGo(false);
    }
    // The show's ?rate=: frames a second, 0 for "display", -1 when not given
    // or not understood (the show's own 60).
    showRate() {
      const asked = new URLSearchParams(location.search).get('rate');
      if (asked === 'display') return 0;
      const n = /^[0-9]+$/.test(asked || '') ? Number(asked) : -1;
      return n >= 1 && n <= 1000 ? n : -1;
    }
    frameMade(rate) {
      const now = performance.now();
      nani.frames += 1;
      nani.rate = rate;
      nani.fps = this.perSecond(this.frameTimes, now);
    }
    // Where the picture may go, in the screen's own pixels: the whole screen
    // in full screen; in the page, the picture's own size in CSS pixels, or
    // the page where it is smaller. The program places the picture there by
    // the rule of every backend (a whole multiple where twice fits, else the
    // largest 4:3) and the browser scales the canvas to it.
    viewArea() {
      const dpr = window.devicePixelRatio || 1;
      const full = document.fullscreenElement === $('stage') || startAtOnce;
      const w = full ? window.innerWidth : Math.min(window.innerWidth, this.pictureWidth);
      const h = full ? window.innerHeight : Math.min(window.innerHeight, this.pictureHeight);
      return [Math.floor(w * dpr), Math.floor(h * dpr)];
    }
    // The canvas shown at w x h pixels of the screen; its backing store
    // holds the picture as it is, scaled by the browser: nearest at whole
    // factors, smoothed otherwise.
    canvasSize(w, h) {
      const canvas = this.canvas, dpr = window.devicePixelRatio || 1;
      if (canvas.width !== this.pictureWidth) canvas.width = this.pictureWidth;
      if (canvas.height !== this.pictureHeight) canvas.height = this.pictureHeight;
      canvas.style.width = `${w / dpr}px`;
      canvas.style.height = `${h / dpr}px`;
      const whole = w % this.pictureWidth === 0 && h % this.pictureHeight === 0 &&
        w / this.pictureWidth === h / this.pictureHeight;
      canvas.classList.toggle('whole', whole);
    }
    present(image) {
      this.draw.putImageData(image, 0, 0);
      const now = performance.now();
      nani.presents += 1;
      if (nani.firstFrameMs === null && this.okAt !== null) nani.firstFrameMs = now - this.okAt;
      this.work.push(now - this.frameStart);
      if (this.work.length > 240) this.work.shift();
      if (nani.presents % 30 === 0) {
        const sorted = [...this.work].sort((a, b) => a - b);
        nani.frameMs = sorted[sorted.length >> 1];
      }
    }
    // Events a second over the last second, `times` keeping their times.
    perSecond(times, now) {
      times.push(now);
      while (times.length > 1 && now - times[0] > 1000) times.shift();
      return times.length > 1 ? ((times.length - 1) * 1000) / (now - times[0]) : 0;
    }
    sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }
    nextFrame() {
      return new Promise((resolve) => requestAnimationFrame((t) => {
        this.frameStart = performance.now();
        nani.animationRate = this.perSecond(this.animationTimes, t);
        resolve(t);
      }));
    }
    // F11 and Alt+Enter switch the show between the page and full screen, as
    // on the desktop; they are the console's own keys and never reach the
    // show, so they cannot end it.
    toggleFullscreen() {
      const stage = $('stage');
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else stage.requestFullscreen?.().catch(() => {});
    }
    // The browser's own shortcuts, which the page leaves to it: reload, close
    // the tab or window, the developer tools. Every other key reaches the
    // show by its code, held with Ctrl, Alt or Meta or not, F-keys too.
    static browserKeeps(e) {
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      const command = e.ctrlKey || e.metaKey;
      if (key === 'F5' || key === 'F12' || key === 'BrowserRefresh') return true;
      if (command && (key === 'r' || key === 'w' || key === 'q' || key === 'F4')) return true;
      // Developer tools: Ctrl+Shift+I, J or C; Cmd+Alt+I, J or C.
      if (command && (e.shiftKey || e.altKey) && (key === 'i' || key === 'j' || key === 'c')) return true;
      return false;
    }
    onKey(e) {
      if (Run.browserKeeps(e)) return;
      if ((e.key === 'F11' && !e.ctrlKey && !e.metaKey && !e.altKey) ||
          (e.key === 'Enter' && e.altKey && !e.ctrlKey && !e.metaKey)) {
        e.preventDefault();
        if (!e.repeat) this.toggleFullscreen();
        return;
      }
      // N and P, and the media keys, go to the next and the previous music
      // file: the page's own keys too.
      const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
      const step = e.key === 'MediaTrackNext' || (plain && (e.key === 'n' || e.key === 'N')) ? 1
        : e.key === 'MediaTrackPrevious' || (plain && (e.key === 'p' || e.key === 'P')) ? -1 : 0;
      if (step) {
        e.preventDefault();
        if (!e.repeat) this.musicStepsPending = (this.musicStepsPending || 0) + step;
        return;
      }
      e.preventDefault();
      if (this.context && this.context.state === 'suspended' && this.running) this.context.resume();
      if (!e.keyCode) return;
      nani.keys += 1;
      nani.lastKey = e.keyCode;
      if (this.keys.length < keyLimit) this.keys.push(e.keyCode);
    }
    keyTake() { return this.keys.length ? this.keys.shift() : 0; }
    consoleClose() {
      document.removeEventListener('keydown', this.onKey, true);
      document.removeEventListener('visibilitychange', this.onVisibility);
      this.wakeLetGo(true);
      navigator.keyboard?.unlock?.();
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    }
    report(text) {
      this.reported = text;
      console.error(`display error: ${text}`);
    }

    // ---- music and sound
    musicRequest(name) { musicRequest(name); }
    // The show's own track as its bytes; the visitor's files as a list.
    async musicBytes() {
      if (music.own) {
        const good = music.own.files.filter((f) => f.bytes);
        return good.length ? good : null;
      }
      if (!music.fetched) return null;
      const slow = setTimeout(() => note('Loading the music…'), 300);
      const bytes = await music.fetched;
      clearTimeout(slow);
      note('');
      return bytes;
    }
    musicSteps() {
      const steps = this.musicStepsPending || 0;
      this.musicStepsPending = 0;
      return steps;
    }
    // The program's message naming the file; a visitor's file the page
    // refused has the page's own (the program saw none of it).
    musicFailed(message) {
      // A visitor's files the page refused have the page's own words (the
      // program saw none of them).
      const refused = music.own && !music.own.files.some((f) => f.bytes);
      note(`${refused ? music.own.files.map((f) => f.why).join('; ') : message}; the show runs silent.`);
    }
    // The program's verdict on a visitor's file: its message, or null when it plays.
    checkMusic(name, bytes) {
      const m = this.module;
      if (!m || !m._nani_web_music_check) return null;
      this.checking = { name, bytes, said: null };
      try {
        m._nani_web_music_check();
        return this.checking.said;
      } finally {
        this.checking = null;
      }
    }
    async audioOpen(rate, gain) {
      try {
        const context = await soundOutput(rate);
        if (this.ended) return false;
        this.context = context;
        this.player = new AudioWorkletNode(context, 'nani-player', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        });
        this.volume = new GainNode(context, { gain: this.gain });
        this.player.connect(this.volume).connect(context.destination);
        this.player.port.onmessage = (e) => this.fromPlayer(e.data);
        nani.audio = context.state;
        context.onstatechange = () => { nani.audio = context.state; };
        // Silent since the last player went: it plays again if the run's output runs.
        if (this.running) context.resume().catch(() => {});
        return true;
      } catch (err) {
        // Audio worklets exist only on secure pages: https, or this machine.
        note(window.isSecureContext ? `No sound: ${err.message}`
          : 'No sound: browsers play sound from this page only over https (or from localhost).');
        this.audioClose();
        return false;
      }
    }
    fromPlayer(m) {
      if (m.anchor) this.anchor = m.anchor;
      if (document.hidden && this.context) this.audioHeard();  // nani.heard goes on without frames
      if (m.need && this.module && !this.ended) {
        const got = this.module._nani_web_audio_fill(m.need);
        if (got < m.need && this.player) this.player.port.postMessage({ short: m.need - got });
      }
    }
    audioPost(samples) {
      if (!this.player) return;
      this.posted += samples.length / 2;
      this.player.port.postMessage(samples, [samples.buffer]);
    }
    // Stream frame reaching the listener now: the output's timestamp says
    // which context time is being heard, the player's anchor which stream
    // frame that is.
    audioHeard() {
      const c = this.context;
      if (!c || !this.anchor) return 0;
      let t;
      const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
      if (ts && ts.contextTime > 0) {
        t = ts.contextTime;
        if (c.state === 'running') t += Math.min(0.1, Math.max(0, (performance.now() - ts.performanceTime) / 1000));
      } else {
        t = Math.max(0, c.currentTime - (c.outputLatency || c.baseLatency || 0));
      }
      const frame = Math.max(0, this.anchor.stream + (t * c.sampleRate - this.anchor.context));
      nani.heard = frame / c.sampleRate;
      nani.ahead = (this.posted - frame) / c.sampleRate;
      return frame;
    }
    audioRun(on) {
      this.running = on;
      if (this.context) (on ? this.context.resume() : this.context.suspend()).catch(() => {});
    }
    // The run's player goes, and the page's output falls silent until the
    // next run: the player's thread ends (nani-audio.js), and no handler of
    // this run stays on the output to keep the run alive.
    audioClose() {
      if (this.player) {
        this.player.port.onmessage = null;
        this.player.port.postMessage({ end: true });
        this.player.disconnect();
        this.volume.disconnect();
      }
      if (this.context) {
        this.context.onstatechange = null;
        if (this.context.state !== 'closed') this.context.suspend().catch(() => {});
        nani.audio = 'closed';
      }
      this.context = this.player = this.volume = null;
    }

    // ---- listening (platform/web/audio_input_web.cpp)
    listenChosen() { return !!liveTrack(); }
    listenOpen() {
      const track = liveTrack();
      if (!track) return null;
      const rate = track.getSettings().sampleRate;
      try {
        this.listenContext = new AudioContext(rate ? { sampleRate: rate, latencyHint: 'interactive' }
          : { latencyHint: 'interactive' });
        const source = new MediaStreamAudioSourceNode(this.listenContext, { mediaStream: new MediaStream([track]) });
        this.analyser = new AnalyserNode(this.listenContext, { fftSize: 2048 });
        source.connect(this.analyser);
      } catch (err) {
        note(`Cannot listen: ${err.message}`);
        this.listenClose();
        return null;
      }
      nani.listening = `${liveWords[live.kind]} “${live.label}”`;
      nani.listenRate = this.listenContext.sampleRate;
      return live.label;
    }
    // The newest samples, as they arrive; false once the input has ended.
    listenWindow(into) {
      if (!this.analyser || !liveTrack()) {
        into.fill(0);
        return false;
      }
      this.analyser.getFloatTimeDomainData(into);
      return true;
    }
    listenRun(on) {
      const c = this.listenContext;
      if (c) (on ? c.resume() : c.suspend()).catch(() => {});
    }
    listenClose() {
      if (this.listenContext && this.listenContext.state !== 'closed') this.listenContext.close().catch(() => {});
      this.listenContext = this.analyser = null;
    }

    // ---- the run's end
    visualMode(mode) { nani.visualMode = mode; }
    spectrumActive() { nani.spectrumActive = true; }
    spectrumPeak(bin, value) { nani.peakBin = bin; nani.peak = value; }
    exit(code) {
      this.finish();
      nani.status = code;
      if (code === 1) endPage('Cancelled: the show did not start.');
      else if (this.reported !== null) endPage(`The display failed: ${this.reported}`);
      else endPage('The show has ended.');
    }
    // The process ends: whatever it left running stops with it.
    finish() {
      this.ended = true;
      this.dialogHide();
      this.consoleClose();
      this.audioClose();
      this.listenClose();
      this.module = null;
    }
    crashed(err) {
      if (this.ended) return;
      this.finish();
      nani.status = nani.status ?? -1;
      const hint = location.protocol === 'file:' ? ' Browsers run it only from a web server: bash scripts/web/serve.sh.' : '';
      endPage(`The show stopped with an error: ${err && err.message ? err.message : err}.${hint}`);
    }
  }

  function endPage(text) {
    status('');
    $('stage').hidden = true;
    $('end-text').textContent = text;
    $('end').hidden = false;
    $('again').focus();
  }

  // The run in progress, for what reaches the page from outside it: a trap.
  let current = null;

  // A trap in the program (`unreachable`, memory out of bounds, abort()) is
  // thrown as a WebAssembly.RuntimeError into whichever callback entered it:
  // an animation frame, a promise, a message. Uncaught, it would leave the
  // picture frozen; like a crash of a process, it ends the run.
  // abort() has ended the run already (onAbort) before it throws its own.
  function trapped(err) {
    if (!current || !(err instanceof WebAssembly.RuntimeError)) return false;
    console.error(err);
    current.crashed(err);
    return true;
  }

  // Whether a newer build's worker took this page over (ready()).
  let replaced = false;

  // The program is compiled once per page; each run is a fresh instance of
  // it (its own memory and state, as a new process of the same program).
  // Compiling it anew for every run left the renderer a megabyte or more
  // larger each time: compiled code is let go far later than the rest.
  let compiled = null;
  function program() {
    if (!compiled) {
      // A server that does not say application/wasm gets the bytes compiled whole.
      compiled = WebAssembly.compileStreaming(fetch('nani.wasm'))
        .catch(() => fetch('nani.wasm').then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
      compiled.catch(() => { compiled = null; });
    }
    return compiled;
  }

  // The sound output is one per page too, suspended between runs: an
  // AudioContext and its worklet made for every run, and closed after it,
  // left the renderer a third of a megabyte larger each time (200 runs:
  // 450 to 508 MB; with no sound it stayed at 421). A run makes only its
  // own player in it. Another rate asked for gets a new output.
  let output = null;  // { rate, context, ready }
  function soundOutput(rate) {
    if (output && (output.rate !== rate || output.context.state === 'closed')) {
      output.context.close().catch(() => {});
      output = null;
    }
    if (!output) {
      const context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      const made = { rate, context, ready: context.audioWorklet.addModule('nani-audio.js').then(() => context) };
      made.ready.catch(() => {
        if (output === made) output = null;
        context.close().catch(() => {});
      });
      output = made;
    }
    return output.ready;
  }

  function start() {
    if (replaced) {
      location.reload();
      return;
    }
    $('end').hidden = true;
    note('');
    status('Starting…');
    resetStats();
    const run = new Run();
    current = run;
    const moduleArg = {
      web: run,
      onAbort: (what) => run.crashed(what),
      print: (t) => console.log(t),
      printErr: (t) => console.error(t),
      instantiateWasm: (imports, receive) => {
        program().then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => { if (!run.ended) receive(instance); }, (err) => run.crashed(err));
        return {};
      },
    };
    // ?delay=MS shows each picture MS milliseconds later (negative: earlier),
    // to meet sound that reaches the ears late, as from a Bluetooth speaker.
    const delay = new URLSearchParams(location.search).get('delay');
    if (delay !== null && /^-?\d{1,5}$/.test(delay) && Math.abs(Number(delay)) <= 10000) {
      moduleArg.arguments = ['--audio-delay', String(Number(delay))];
    }
    createNani(moduleArg).then((instance) => { run.module = run.ended ? null : instance; },
      (err) => run.crashed(err));
    // Exports are there as soon as the instance is, before main returns.
    run.module = moduleArg;
  }

  function ready() {
    if (typeof createNani !== 'function') return;
    if (typeof WebAssembly !== 'object') {
      failed('This browser does not run WebAssembly, which the show needs.');
      return;
    }
    // Installable and playable offline once visited (sw.js); a page opened
    // from a file has no workers.
    if ('serviceWorker' in navigator && location.protocol !== 'file:') {
      navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
        .catch((err) => console.warn(`no offline copy: ${err.message}`));
      // A new build's worker took over a page of the last build: its files
      // are gone from the cache, so the next run starts from a reload rather
      // than load the new program into the old page.
      const controlled = !!navigator.serviceWorker.controller;
      navigator.serviceWorker.addEventListener('controllerchange', () => { if (controlled) replaced = true; });
    }
    window.addEventListener('error', (e) => { if (trapped(e.error)) e.preventDefault(); });
    window.addEventListener('unhandledrejection', (e) => { if (trapped(e.reason)) e.preventDefault(); });
    if (startAtOnce) document.body.classList.add('start');
    $('again').onclick = start;
    $('pick').onclick = () => $('file').click();
    $('file').onchange = () => { takeFiles([...$('file').files]); $('file').value = ''; };
    $('listen-mic').onclick = () => listen('microphone');
    $('listen-tab').onclick = () => listen('tab');
    $('listen-stop').onclick = stopListening;
    offerListening();
    const chooser = $('chooser');
    document.addEventListener('dragover', (e) => { if (chooserOpen) { e.preventDefault(); chooser.classList.add('dropping'); } });
    document.addEventListener('dragleave', () => chooser.classList.remove('dropping'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      chooser.classList.remove('dropping');
      if (e.dataTransfer && e.dataTransfer.files.length) takeFiles([...e.dataTransfer.files]);
    });
    start();
  }

  function failed(text) {
    status('');
    endPage(text);
    $('again').hidden = true;
  }

  return { ready, failed };
})();
