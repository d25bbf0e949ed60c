#!/usr/bin/env node
// Drives the app to the settings page and saves every section, the usage over
// its limits with the free plan's upgrade prompt in the sidebar, a stored
// microphone that has gone, and a feedback submission the backend refuses.
// Run by scripts/screenshots-settings inside the test environment; not on its own.
//
// Usage: settings-screenshots.js <app> <out dir> <theme> <WxH> [<theme> <WxH>...]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { createBackend } = require('./screenshot-backend');

const [app, outDir, ...shotArgs] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startApp(backendUrl, theme, extraSettings = '') {
  const config = process.env.XDG_CONFIG_HOME;
  fs.mkdirSync(path.join(config, 'Lumenquay'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Lumenquay', 'Lumenquay.conf'),
                   `[General]\nselectedTheme=${theme}\n${extraSettings}`);
  const child = spawn(app, [], {
    env: {
      ...process.env,
      LUMENQUAY_AUTOMATION: '1',
      LUMENQUAY_BACKEND_URL: backendUrl,
      LUMENQUAY_WEB_URL: backendUrl,
      LUMENQUAY_MODELS_URL: `${backendUrl}/models/`,
      LUMENQUAY_UPDATE_FEED_URL: `${backendUrl}/appcast.xml`,
      LUMENQUAY_URL_OPENER: '/bin/true',
      POSTHOG_HOST: backendUrl,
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
  const wait = (test, what, from = 0, timeoutMs = 20000) => {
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
  const run = async (command) => {
    const from = seen.length;
    child.stdin.write(command + '\n');
    const answer = await wait((l) => l.startsWith('AUTOMATION ') && l !== 'AUTOMATION ready', command, from);
    if (/AUTOMATION (missing|shot failed|bad size|unknown)/.test(answer)) throw new Error(answer);
    return answer;
  };
  return {
    ready: () => wait((l) => l === 'AUTOMATION ready', 'ready', 0, 30000),
    run,
    async shot(file) {
      await sleep(700); // images, animations and queued redraws settle
      const answer = await run(`shot ${path.join(outDir, file)}`);
      console.log(answer.replace('AUTOMATION ', ''));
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

async function openSettings(backendUrl, theme, size, extraSettings) {
  const app = startApp(backendUrl, theme, extraSettings);
  await app.ready();
  await app.run(`resize ${size}`);
  // The page can be chosen once the speech-model step is over and the profile is in.
  await retry(() => app.run('text accountName'), 30000);
  await retry(() => app.run('click sidebarRow:Settings'), 30000);
  await retry(() => app.run('text billingPeriodText'), 15000);
  return app;
}

async function everySection(backendUrl, theme, size) {
  const tag = `${theme}-${size}`;
  const app = await openSettings(backendUrl, theme, size);
  try {
    await app.shot(`settings-usage-profile-${tag}.png`);
    for (const [section, name] of [['feedbackSection', 'feedback'], ['appearanceSection', 'appearance-audio'],
                                   ['miniWindowSection', 'miniwindow'], ['modelsSection', 'models'],
                                   ['updatesSection', 'updates']]) {
      await app.run(`reveal ${section}`);
      await app.shot(`settings-${name}-${tag}.png`);
    }
  } finally {
    await app.quit();
  }
}

async function overLimitAndFailures(backendUrl, theme, size) {
  const tag = `${theme}-${size}`;
  // A microphone chosen earlier that is no longer attached.
  const app = await openSettings(`${backendUrl}/free/over`, theme, size, 'selectedAudioDevice=usb-headset-gone\n');
  try {
    await app.shot(`settings-over-limit-free-${tag}.png`);
    await app.run('reveal audioSection');
    await app.shot(`settings-audio-missing-${tag}.png`);
    await app.run('reveal feedbackSection');
    await app.run('click categoryChip:bug-report');
    await app.run('type feedbackEditor The call summary stops updating after ten minutes.');
    await app.shot(`settings-feedback-typed-${tag}.png`);
    await app.run('click submitFeedbackButton');
    await retry(() => app.run('text alertMessage'), 10000);
    await app.shot(`settings-feedback-failed-${tag}.png`);
    await app.run('click alertOkButton');
  } finally {
    await app.quit();
  }
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const backend = createBackend('');
  await new Promise((resolve) => backend.listen(0, '127.0.0.1', resolve));
  const backendUrl = `http://127.0.0.1:${backend.address().port}`;
  let failed = false;
  try {
    for (let i = 0; i + 1 < shotArgs.length; i += 2) {
      await everySection(backendUrl, shotArgs[i], shotArgs[i + 1]);
      await overLimitAndFailures(backendUrl, shotArgs[i], shotArgs[i + 1]);
    }
  } catch (e) {
    console.error(`❌ ${e.message}`);
    failed = true;
  } finally {
    backend.close();
  }
  process.exit(failed ? 1 : 0);
})();
