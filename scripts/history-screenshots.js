#!/usr/bin/env node
// Drives the app to the call-history page in each of its states and saves
// what it shows: empty, loading, error, a list of calls, a search, and the
// detail sheet of a long call. Run by scripts/screenshots-history inside the
// test environment; not on its own.
//
// Usage: history-screenshots.js <app> <out dir> <model file> <theme> <WxH> [<theme> <WxH>...]
//
// The loopback backend of scripts/screenshot-backend.js answers the profile
// and the call history; "/history-<case>" in the backend address picks the
// history's case (calls, empty, error, hang).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { createBackend } = require('./screenshot-backend');

const [app, outDir, modelFile, ...shotArgs] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startApp(backendUrl, theme) {
  const config = process.env.XDG_CONFIG_HOME;
  fs.mkdirSync(path.join(config, 'Lumenquay'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Lumenquay', 'Lumenquay.conf'), `[General]\nselectedTheme=${theme}\n`);
  const root = backendUrl.replace(/\/history-[a-z]+$/, '');
  const child = spawn(app, [], {
    env: {
      ...process.env,
      LUMENQUAY_AUTOMATION: '1',
      LUMENQUAY_BACKEND_URL: backendUrl,
      LUMENQUAY_WEB_URL: root,
      LUMENQUAY_MODELS_URL: `${root}/models/`,
      LUMENQUAY_UPDATE_FEED_URL: `${root}/appcast.xml`,
      POSTHOG_HOST: root,
      // Dates and times as an English (United States) desktop shows them.
      LANG: 'en_US.UTF-8',
      LC_ALL: '',
    },
    stdio: ['pipe', 'pipe', process.env.LUMENQUAY_SHOTS_VERBOSE ? 'inherit' : 'ignore'],
  });
  const seen = [];
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (process.env.LUMENQUAY_SHOTS_VERBOSE) console.log(`[app] ${line}`);
    seen.push(line);
    for (const w of [...waiting]) {
      if (w.test(line)) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(line);
      }
    }
  });
  const wait = (test, what, timeoutMs = 20000, from = 0) => {
    const found = seen.slice(from).find(test);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const w = { test, resolve };
      waiting.push(w);
      setTimeout(() => {
        if (waiting.includes(w)) reject(new Error(`no ${what} after ${timeoutMs} ms`));
      }, timeoutMs);
    });
  };
  return {
    wait,
    async run(command) {
      const from = seen.length;
      child.stdin.write(command + '\n');
      const answer = await wait((l) => l.startsWith('AUTOMATION ') && l !== 'AUTOMATION ready', command, 20000, from);
      if (/AUTOMATION (missing|shot failed|bad size|unknown)/.test(answer)) throw new Error(answer);
      return answer;
    },
    async shot(file) {
      await sleep(700); // animations and queued redraws settle
      const target = path.join(outDir, file);
      console.log((await this.run(`shot ${target}`)).replace('AUTOMATION ', ''));
    },
    async quit() {
      child.stdin.write('quit\n');
      await new Promise((resolve) => {
        const timer = setTimeout(() => { child.kill(); resolve(); }, 5000);
        child.on('exit', () => { clearTimeout(timer); resolve(); });
      });
    },
  };
}

async function retry(step, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await step();
    } catch (e) {
      if (Date.now() > end) throw e;
      await sleep(300);
    }
  }
}

// Opens the history page of a fresh app on the backend's case; resolves once
// the count reads `count` (any text when null).
async function historyPage(backendUrl, historyCase, theme, size, count) {
  // Each case starts without a cached list of an earlier one.
  fs.rmSync(path.join(process.env.XDG_CACHE_HOME ?? path.join(process.env.HOME, '.cache'), 'Lumenquay', 'Lumenquay', 'history'),
            { recursive: true, force: true });
  const app = startApp(`${backendUrl}/history-${historyCase}`, theme);
  await app.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
  await app.run(`resize ${size}`);
  // The page takes its place once the speech-model step is over.
  await retry(async () => {
    await app.run('click sidebarRow:Zudi History');
    await app.run('text historyCount');
  }, 30000);
  if (count !== null)
    await retry(async () => {
      const answer = await app.run('text historyCount');
      if (answer !== `AUTOMATION text historyCount ${count}`) throw new Error(answer);
    }, 20000);
  return app;
}

async function shots(backendUrl, theme, size) {
  const tag = `${theme}-${size}`;
  for (const [historyCase, count, name] of [['empty', '0 calls', 'empty'], ['hang', null, 'loading'],
                                            ['error', '0 calls', 'error']]) {
    const app = await historyPage(backendUrl, historyCase, theme, size, count);
    try {
      if (historyCase === 'error')
        await retry(() => app.run('text historyErrorText'), 10000);
      await app.shot(`history-${name}-${tag}.png`);
    } finally {
      await app.quit();
    }
  }
  const app = await historyPage(backendUrl, 'calls', theme, size, '51 calls');
  try {
    await app.shot(`history-calls-${tag}.png`);
    // The newest call is the long one.
    await app.run('click historyRow:0');
    await app.shot(`history-detail-${tag}.png`);
    await app.run('click zudiDetailDone');
    await app.run('type historySearchField lisbon');
    await app.shot(`history-searched-${tag}.png`);
  } finally {
    await app.quit();
  }
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const backend = createBackend(modelFile);
  await new Promise((resolve) => backend.listen(0, '127.0.0.1', resolve));
  const backendUrl = `http://127.0.0.1:${backend.address().port}`;
  let failed = false;
  try {
    for (let i = 0; i + 1 < shotArgs.length; i += 2)
      await shots(backendUrl, shotArgs[i], shotArgs[i + 1]);
  } catch (e) {
    console.error(`❌ ${e.message}`);
    failed = true;
  } finally {
    backend.close();
  }
  process.exit(failed ? 1 : 0);
})();
