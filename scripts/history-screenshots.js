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
const fs = require('fs');
const path = require('path');
const { createBackend } = require('./screenshot-backend');
const { retry, startApp: launch } = require('./lib/shotapp');

const [app, outDir, modelFile, ...shotArgs] = process.argv.slice(2);

function startApp(backendUrl, theme) {
  // "/history-<case>" picks the backend's case; the other addresses take its root.
  return launch(app, { backendUrl, webUrl: backendUrl.replace(/\/history-[a-z]+$/, ''), theme, outDir });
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
