// The app under its automation channel, for the screenshot scripts: started
// with a theme, a few settings and loopback addresses, driven by objectName.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');

const verbose = Boolean(process.env.LUMENQUAY_SHOTS_VERBOSE);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Tries `step` until it resolves, for at most `timeoutMs`.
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

// Starts `app` with the theme (and extra [General] lines) in its settings;
// every outside address points at `webUrl`, the backend at `backendUrl`.
// Shots go to `outDir`.
function startApp(app, { backendUrl, webUrl = backendUrl, theme, settings = '', env = {}, outDir }) {
  const config = process.env.XDG_CONFIG_HOME;
  fs.mkdirSync(path.join(config, 'Lumenquay'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Lumenquay', 'Lumenquay.conf'), `[General]\nselectedTheme=${theme}\n${settings}`);
  const child = spawn(app, [], {
    env: {
      ...process.env,
      ...env,
      LUMENQUAY_AUTOMATION: '1',
      LUMENQUAY_BACKEND_URL: backendUrl,
      LUMENQUAY_WEB_URL: webUrl,
      LUMENQUAY_MODELS_URL: `${webUrl}/models/`,
      LUMENQUAY_UPDATE_FEED_URL: `${webUrl}/appcast.xml`,
      POSTHOG_HOST: webUrl,
      // Dates and times as an English (United States) desktop shows them.
      LANG: 'en_US.UTF-8',
      LC_ALL: '',
    },
    stdio: ['pipe', 'pipe', verbose ? 'inherit' : 'ignore'],
  });
  const seen = [];
  const waiting = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (verbose) console.log(`[app] ${line}`);
    seen.push(line);
    for (const w of [...waiting]) {
      if (w.test(line)) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(line);
      }
    }
  });
  // The first line from `from` on that passes `test`.
  const wait = (test, what, timeoutMs = 20000, from = 0) => {
    const found = seen.slice(from).find(test);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const w = { test, resolve };
      waiting.push(w);
      setTimeout(() => {
        if (waiting.includes(w)) reject(new Error(`app: no ${what} after ${timeoutMs} ms`));
      }, timeoutMs);
    });
  };
  return {
    wait,
    ready: () => wait((l) => l === 'AUTOMATION ready', 'ready', 30000),
    async run(command) {
      const from = seen.length;
      child.stdin.write(command + '\n');
      const answer = await wait((l) => l.startsWith('AUTOMATION ') && l !== 'AUTOMATION ready', command, 20000, from);
      if (/AUTOMATION (missing|out of view|shot failed|bad size|unknown)/.test(answer)) throw new Error(answer);
      return answer;
    },
    // Scrolls the item into view first: a click lands where the item is drawn.
    async press(name) {
      await this.run(`reveal ${name}`);
      await sleep(150);
      return this.run(`click ${name}`);
    },
    async shot(file) {
      await sleep(700); // images, animations and queued redraws settle
      console.log((await this.run(`shot ${path.join(outDir, file)}`)).replace('AUTOMATION ', ''));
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

module.exports = { sleep, retry, startApp };
