#!/usr/bin/env node
// Drives the app to the settings page and saves every section, the usage over
// its limits with the free plan's upgrade prompt in the sidebar, a stored
// microphone that has gone, and a feedback submission the backend refuses.
// Run by scripts/screenshots-settings inside the test environment; not on its own.
//
// Usage: settings-screenshots.js <app> <out dir> <theme> <WxH> [<theme> <WxH>...]
'use strict';
const fs = require('fs');
const path = require('path');
const { createBackend } = require('./screenshot-backend');
const { retry, startApp: launch } = require('./lib/shotapp');

const [app, outDir, ...shotArgs] = process.argv.slice(2);

function startApp(backendUrl, theme, extraSettings = '') {
  return launch(app, { backendUrl, theme, settings: extraSettings, env: { LUMENQUAY_URL_OPENER: '/bin/true' }, outDir });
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
