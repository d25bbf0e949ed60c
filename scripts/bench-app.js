#!/usr/bin/env node
// The app's figures, with the built binary against the journey's loopback
// peers (tests/journey/peers.js). Run by scripts/bench-app inside the test
// environment (on Xvfb with a window manager); not on its own.
//   launch  time from starting the process to a window that takes input
//           ("AUTOMATION ready": shown, its event loop turning) and to the
//           signed-in shell; cold: the first start with a fresh home (no
//           settings, no cache, an empty keyring), warm: the starts after it
//   idle    the app left alone on each page named (default: the call page
//           and Settings): CPU time (in % of a core, and by thread), the
//           frames each window drew, what woke the window thread (the
//           automation channel's "wakeups"), resident memory; "mini window"
//           is the call page with the mini window open, "sign-in" the
//           sign-in screen of the first start
//   drawing frames per second and CPU of the drawing threads at 1600x1000,
//           on the call page with no call, then during a call with speech,
//           the same speech at half the volume (the level meter moves more),
//           then with the mini window open as well: the render thread
//           (QSGRenderThread) and Mesa's software rasteriser (llvmpipe-*)
//           apart from the window thread; frames are the windows'
//           frameSwapped signals (the automation channel's "frames")
//   calls   resident memory after each of N calls in a row (speech playing)
//
// Usage: bench-app.js <app> <speech model> <work dir> [--idle-seconds N] [--idle-pages LIST]
//                     [--drawing-seconds N] [--calls N] [--starts N]
// LIST: comma-separated, of "Zudi Control", "Zudi History", "Integrations",
// "Settings", "mini window", "sign-in".
// A zero skips that part (at least one start is always made).
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startPeer, startBackend, startApp, sleep, retry } = require('../tests/journey/peers');

const [appBin, modelFile, workDir, ...rest] = process.argv.slice(2);
const option = (name, fallback) => {
  const at = rest.indexOf(name);
  return at < 0 ? fallback : Number(rest[at + 1]);
};
const idleSeconds = option('--idle-seconds', 60);
const idlePagesAt = rest.indexOf('--idle-pages');
const idlePages = idlePagesAt < 0 ? ['Zudi Control', 'Settings']
  : rest[idlePagesAt + 1].split(',').map((p) => p.trim()).filter(Boolean);
const callCount = option('--calls', 10);
const starts = Math.max(1, option('--starts', 5));
const drawingSeconds = option('--drawing-seconds', 60);

// CPU seconds by thread name, to tell who works when nothing should: the
// scheduler's own run time of each thread (schedstat, in nanoseconds), not
// the clock ticks of stat, which charge a short run a whole tick or nothing.
// By thread id; spentByName() gives what each name spent between two readings
// (a thread that ended between them counts up to the first).
function threadCpu(pid) {
  const byTid = {};
  for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const name = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
      const ran = Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
      byTid[tid] = { name, ran };
    } catch (e) { /* the thread ended */ }
  }
  return byTid;
}
function spentByName(before, after) {
  const byName = {};
  for (const [tid, { name, ran }] of Object.entries(after)) byName[name] = (byName[name] ?? 0) + ran - (before[tid]?.ran ?? 0);
  return byName;
}
// How often the kernel woke the window thread (it carries the process's id):
// its voluntary context switches, each a sleep ended. Counted by the kernel,
// so it compares builds that do not count their own wake-ups.
function windowSwitches(pid) {
  const line = fs.readFileSync(`/proc/${pid}/task/${pid}/status`, 'utf8').split('\n')
    .find((l) => l.startsWith('voluntary_ctxt_switches:'));
  return Number(line.split(/\s+/)[1]);
}
function rssMiB(pid) {
  const line = fs.readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]) / 1024;
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The thread that runs the event loop and the windows carries the process's name.
const threadKind = (name) => name === 'QSGRenderThread' ? 'render' : name.startsWith('llvmpipe') ? 'llvmpipe'
  : name === 'lumenquay' ? 'window' : 'other';
const fmt = (n, digits = 0) => n.toFixed(digits);

function speech(name, text) {
  const file = path.join(workDir, `${name}.wav`);
  execFileSync('espeak-ng', ['-s', '150', '-w', file, text]);
  return file;
}

(async () => {
  fs.mkdirSync(workDir, { recursive: true });
  const models = path.join(process.env.HOME, 'Documents', 'WhisperModels');
  fs.mkdirSync(models, { recursive: true });
  // The call's model and the one the settings panel names as the default.
  for (const name of ['ggml-small.en.bin', 'ggml-base.en-q8.bin']) fs.copyFileSync(modelFile, path.join(models, name));
  const session = await startPeer('socketio-session.js', [], { VALID_TOKENS: 'acc-1' });
  await session.command({ cmd: 'echo', speaker: 'Dana' });
  const backend = await startBackend(session.port);
  const url = `http://127.0.0.1:${backend.port}`;
  const env = {
    LUMENQUAY_BACKEND_URL: url, LUMENQUAY_WEB_URL: url, LUMENQUAY_MODELS_URL: `${url}/models/`,
    LUMENQUAY_UPDATE_FEED_URL: `${url}/appcast.xml`, POSTHOG_HOST: url, LUMENQUAY_URL_OPENER: '/bin/true',
  };
  let app;
  const players = [];
  try {
    // Frames each window on screen has drawn (from its first count on).
    const frames = async () => JSON.parse((await app.run('frames', (l) => l.startsWith('AUTOMATION frames '))).slice('AUTOMATION frames '.length));
    // The app left alone for idleSeconds on what it shows now: CPU by thread,
    // frames by window, and what woke the window thread, counted by the app
    // over the same span (an app without that count is measured without it).
    const idle = async (what) => {
      const pid = app.child.pid;
      await frames(); // starts counting a window that has just appeared
      const f0 = await frames();
      const threads0 = threadCpu(pid);
      const rss0 = rssMiB(pid);
      const switches0 = windowSwitches(pid);
      const t0 = Date.now();
      const answer = await app.run(`wakeups ${idleSeconds * 1000}`,
                                   (l) => l.startsWith('AUTOMATION wakeups ') || l.startsWith('AUTOMATION unknown'),
                                   idleSeconds * 1000 + 60000).catch((e) => e.message);
      let wakeups = null;
      if (answer.startsWith('AUTOMATION wakeups ')) wakeups = JSON.parse(answer.slice('AUTOMATION wakeups '.length));
      else await sleep(Math.max(0, idleSeconds * 1000 - (Date.now() - t0)));
      const elapsed = (Date.now() - t0) / 1000;
      const switches = windowSwitches(pid) - switches0;
      const threads1 = threadCpu(pid);
      const f1 = await frames();
      const byKind = { window: 0, render: 0, llvmpipe: 0, other: 0 };
      const busy = [];
      for (const [name, used] of Object.entries(spentByName(threads0, threads1))) {
        byKind[threadKind(name)] += used;
        if (used > 0 && threadKind(name) === 'other') busy.push([name, used]);
      }
      busy.sort((a, b) => b[1] - a[1]);
      const cpu = byKind.window + byKind.render + byKind.llvmpipe + byKind.other;
      const perWindow = Object.entries(f1).map(([name, n]) => `${name} ${n - (f0[name] ?? 0)}`);
      const pct = (v) => fmt(100 * v / elapsed, 3);
      const woke = wakeups === null ? 'not counted by this build'
        : `${wakeups.reduce((n, w) => n + w.count, 0)} events`
          + (wakeups.length ? ` (${wakeups.slice(0, 6).map((w) => `${w.receiver} ${w.event}`
              + (w.event === 'Timer' ? ` every ${w.intervalMs} ms${w.repeats ? ', repeating' : ''}` : '') + ` x${w.count}`).join('; ')})` : '');
      console.log(`idle, ${what}, ${fmt(elapsed)} s: CPU ${fmt(cpu, 3)} s = ${pct(cpu)} % of a core; frames drawn: `
                  + `${perWindow.join(', ') || 'no window'}; by thread: window ${pct(byKind.window)} %, render ${pct(byKind.render)} %, `
                  + `llvmpipe ${pct(byKind.llvmpipe)} %, other ${pct(byKind.other)} %`
                  + (busy.length ? ` (${busy.slice(0, 4).map(([name, used]) => `${name} ${pct(used)} %`).join(', ')})` : '')
                  + `; window thread woken ${switches} times (the kernel's count, the automation channel's answer among them), by ${woke}; RSS ${fmt(rss0, 1)} -> ${fmt(rssMiB(pid), 1)} MiB`);
    };

    // Launch: the first start is cold (fresh home, signed out); the token is
    // then stored as the browser hand-off would, and every later start is warm.
    const launch = async () => {
      app = startApp(appBin, env);
      await app.printed('AUTOMATION ready', 'the window', 60000);
      const ready = Date.now() - app.started;
      return ready;
    };
    const cold = await launch();
    if (idleSeconds > 0 && idlePages.includes('sign-in')) {
      await sleep(10000);
      await idle('sign-in screen');
    }
    await app.quit();
    execFileSync('sh', ['-c', "printf acc-1 | secret-tool store --label=Lumenquay xdg:schema com.lumenquay.Secret service Lumenquay account com.lumenquay.accesstoken"]);
    const warm = [];
    const warmShell = [];
    for (let i = 0; i < starts; i++) {
      warm.push(await launch());
      await app.printed('🔐 [ContentView] Showing main app for user: ada@example.com', 'the shell', 30000);
      warmShell.push(Date.now() - app.started);
      if (i + 1 < starts) await app.quit();
    }
    console.log(`launch to an interactive window: cold ${cold} ms (first start, fresh home); warm median ${median(warm)} ms `
                + `(${warm.join(', ')}); to the signed-in shell, warm median ${median(warmShell)} ms`);

    // Idle: the signed-in app left alone on each page asked for.
    await sleep(10000); // start-up work settles (profile, usage, history cache)
    const pid = app.child.pid;
    if (idleSeconds > 0) {
      let miniOpen = false;
      for (const page of idlePages) {
        if (page === 'sign-in') continue;
        const mini = page === 'mini window';
        if (mini !== miniOpen) {
          await app.click('miniWindowButton');
          miniOpen = mini;
        }
        await app.click(`sidebarRow:${mini ? 'Zudi Control' : page}`);
        await sleep(10000); // the page's own start settles
        await idle(mini ? 'call page with the mini window' : page === 'Zudi Control' ? 'call page' : page);
      }
      if (miniOpen) await app.click('miniCloseButton');
      await app.click('sidebarRow:Zudi Control');
    }

    // Speech in both directions, for the drawing figures and the calls in a row.
    const files = [['lq_speakers', speech('remote', 'We are reviewing the renewal before the end of the quarter.')],
                   ['lq_mic_sink', speech('local', 'A two year term takes twelve percent off the seat price.')]];
    let playing = true;
    let volume = 65536; // paplay's full volume
    const play = (sink, file) => {
      if (!playing) return;
      const p = spawn('paplay', ['-d', sink, `--volume=${volume}`, file], { stdio: 'ignore' });
      players.push(p);
      p.on('exit', () => setTimeout(() => play(sink, file), 200));
    };
    for (const [sink, file] of files) play(sink, file);

    if (drawingSeconds > 0) {
      await app.run('resize 1600x1000', (l) => l.startsWith('AUTOMATION resized') || l.startsWith('AUTOMATION bad size'));
      await sleep(2000);
      // Frames per second of each window and CPU by kind of thread over the span.
      const measure = async (what) => {
        await frames(); // starts counting a window that has just appeared
        await sleep(1000);
        const f0 = await frames();
        const t0 = threadCpu(pid);
        const at0 = Date.now();
        await sleep(drawingSeconds * 1000);
        const f1 = await frames();
        const t1 = threadCpu(pid);
        const elapsed = (Date.now() - at0) / 1000;
        const used = { render: 0, llvmpipe: 0, window: 0, other: 0 };
        const others = [];
        for (const [name, spent] of Object.entries(spentByName(t0, t1))) {
          const kind = threadKind(name);
          used[kind] += spent;
          if (kind === 'other' && spent > 0) others.push([name, spent]);
        }
        others.sort((a, b) => b[1] - a[1]);
        const perWindow = Object.entries(f1).map(([name, n]) => `${name} ${fmt((n - (f0[name] ?? 0)) / elapsed, 1)}`);
        const core = (v) => fmt(v / elapsed, 3);
        console.log(`drawing, ${what}, ${fmt(elapsed)} s: frames/s ${perWindow.join(', ')}; CPU in cores: drawing `
                    + `${core(used.render + used.llvmpipe)} (render thread ${core(used.render)}, llvmpipe ${core(used.llvmpipe)}), `
                    + `window thread ${core(used.window)}, other threads ${core(used.other)} `
                    + `(${others.slice(0, 4).map(([name, cpu]) => `${name} ${core(cpu)}`).join(', ')})`);
      };
      await measure('call page, no call');
      const mark = session.mark();
      await retry(() => app.click('zudiButton'), 30000);
      await session.received('initializeSession', mark, 30000);
      await session.received('clientTranscription', mark, 60000);
      await measure('call with speech');
      // Loud speech lights every bar of the meter most of the time; at half
      // the volume the bars move with almost every level.
      volume = 32768;
      await sleep(5000);
      await measure('call with speech at half volume');
      volume = 65536;
      await sleep(5000);
      await app.click('miniWindowButton');
      await retry(() => app.click('miniStatusText'), 10000);
      await measure('call with speech and the mini window');
      await app.click('miniCloseButton');
      await app.click('zudiButton');
      await app.click('confirmEndZudi');
      await sleep(3000);
    }
    const afterCall = [];
    const beforeCalls = rssMiB(pid);
    for (let i = 0; i < callCount; i++) {
      const mark = session.mark();
      await retry(() => app.click('zudiButton'), 30000);
      await session.received('initializeSession', mark, 30000);
      await session.received('clientTranscription', mark, 60000);
      await session.received('clientTranscription', session.mark(), 60000);
      await app.click('zudiButton');
      await app.click('confirmEndZudi');
      await sleep(3000);
      afterCall.push(rssMiB(pid));
    }
    playing = false;
    for (const p of players) p.kill();
    if (callCount > 0)
      console.log(`RSS before the calls ${fmt(beforeCalls, 1)} MiB; after each of ${callCount} calls: ${afterCall.map((v) => fmt(v, 1)).join(', ')}`);
  } catch (e) {
    console.error(`bench-app: ${e.message}`);
    process.exitCode = 1;
  } finally {
    for (const p of players) p.kill();
    if (app) await app.quit();
    await backend.close();
    session.stop();
  }
})();
