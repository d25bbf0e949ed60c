#!/usr/bin/env node
// Drives the app to the integrations page and saves it with remote servers in
// every state: a preset whose sign-in failed (Square) ("Connection Failed"), a preset
// waiting for its sign-in in the browser ("Connecting..."), presets needing a
// sign-in ("Auth Required"), a custom server connected with its tools, one
// still connecting, one whose stream was lost ("Reconnecting", "Error"); the
// add sheet, the alert of the failed connect, a search, and the notice of a
// stored list of custom servers that cannot be read. Run by
// scripts/screenshots-integrations inside the test environment; not on its own.
//
// Usage: integrations-screenshots.js <app> <out dir> <model file> <theme> <WxH> [<theme> <WxH>...]
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const readline = require('readline');
const { createBackend } = require('./screenshot-backend');
const { sleep, retry, startApp: launch } = require('./lib/shotapp');

const [app, outDir, modelFile, ...shotArgs] = process.argv.slice(2);
const peers = path.join(__dirname, '..', 'tests', 'peers');

// A Node peer of tests/peers; resolves with its port and a command writer.
function startPeer(script) {
  const child = spawn('node', [path.join(peers, script)], { stdio: ['pipe', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${script} did not start`)), 15000);
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^LISTENING (\d+)/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve({ port: Number(m[1]), command: (o) => child.stdin.write(JSON.stringify(o) + '\n'), child });
      }
    });
  });
}

function startApp(backendUrl, theme, env) {
  return launch(app, { backendUrl, theme, env, outDir });
}

async function addServer(app, name, url, shotName) {
  await app.press('addCustomIntegrationButton');
  await retry(() => app.run('text customNameField'), 5000);
  await app.run(`type customNameField ${name}`);
  await app.run(`type customURLField ${url}`);
  await app.run('click customRequiresAuthSwitch');
  if (shotName) await app.shot(shotName);
  await app.run('click addSheetAddButton');
  await retry(() => app.run(`text customRow:${name}`), 5000);
}

async function shots(backendUrl, servers, theme, size) {
  const tag = `${theme}-${size}`;
  const app = startApp(backendUrl, theme, {
    LUMENQUAY_URL_OPENER: servers.opener,
    LUMENQUAY_MCP_SQUARE_URL: `http://127.0.0.1:${servers.closedPort}/sse`,
    LUMENQUAY_MCP_PAYPAL_URL: `http://127.0.0.1:${servers.oauth.port}/sse`,
  });
  try {
    await app.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await app.run(`resize ${size}`);
    await retry(async () => {
      await app.run('click sidebarRow:Integrations');
      await app.run('text integrationsSearchField');
    }, 30000);

    await addServer(app, 'TeamTools', `http://127.0.0.1:${servers.live.port}/sse`, `integrations-addsheet-${tag}.png`);
    await addServer(app, 'Staging', `http://127.0.0.1:${servers.silentPort}/sse`);
    await addServer(app, 'Flaky', `http://127.0.0.1:${servers.flaky.port}/sse`);

    await app.press('connectButton:TeamTools');
    await app.press('connectButton:Flaky');
    await retry(() => app.run('text cardDisconnect:Flaky'), 10000);
    servers.flaky.command({ cmd: 'stop' });
    await app.press('connectButton:Staging');

    // Presets: PayPal waits in the browser, Square's sign-in fails.
    await app.press('connectButton:PayPal');
    await app.press('connectButton:Square');
    await retry(() => app.run('text alertMessage'), 15000);
    await app.shot(`integrations-alert-${tag}.png`);
    await app.run('click alertOkButton');
    await sleep(500);

    await app.run('reveal serverRow:Linear');
    await app.shot(`integrations-presets-${tag}.png`);
    await app.run('reveal customRow:TeamTools');
    await app.shot(`integrations-custom-${tag}.png`);
    await app.run('reveal connectedCard:TeamTools');
    await app.shot(`integrations-connected-${tag}.png`);
    await app.run('type integrationsSearchField team');
    await app.shot(`integrations-searched-${tag}.png`);
    servers.flaky.command({ cmd: 'start' });
  } finally {
    await app.quit();
  }
}

// The page over a stored list of custom servers that cannot be read: the
// notice and its "Start a New List".
async function unreadableListShot(backendUrl, theme, size) {
  const running = launch(app, { backendUrl, theme, settings: 'customMCPIntegrations=not a list\n', outDir });
  try {
    await running.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await running.run(`resize ${size}`);
    await retry(async () => {
      await running.run('click sidebarRow:Integrations');
      await running.run('text customListMessage');
    }, 30000);
    await running.run('reveal customListNotice');
    await running.shot(`integrations-unreadable-${theme}-${size}.png`);
  } finally {
    await running.quit();
  }
}

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const backend = createBackend(modelFile);
  await new Promise((resolve) => backend.listen(0, '127.0.0.1', resolve));
  const backendUrl = `http://127.0.0.1:${backend.address().port}`;
  // Accepts and never answers: a connect there stays "Connecting...".
  const silent = net.createServer(() => {});
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const closed = net.createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const closedPort = closed.address().port;
  await new Promise((resolve) => closed.close(resolve));
  // The "browser": on the closed port's sign-in page the user refuses (the
  // refusal comes back through the app's own hand-off, so that sign-in
  // fails); every other page stays unanswered (that preset stays connecting).
  const opener = path.join(outDir, '.opener.sh');
  fs.writeFileSync(opener, [
    '#!/bin/sh',
    `case "$1" in *:${closedPort}/*)`,
    `  state=$(printf '%s' "$1" | sed -n 's/.*[?&]state=\\([^&]*\\).*/\\1/p')`,
    `  exec "${app}" "lumenquay://oauth/callback?error=access_denied&state=$state";;`,
    'esac',
    'exit 0',
    ''].join('\n'), { mode: 0o755 });
  const servers = {
    opener,
    live: await startPeer('mcp-sse-server.js'),
    flaky: await startPeer('mcp-sse-server.js'),
    oauth: await startPeer('mcp-oauth-server.js'),
    silentPort: silent.address().port,
    closedPort,
  };
  let failed = false;
  try {
    for (let i = 0; i + 1 < shotArgs.length; i += 2) {
      await shots(backendUrl, servers, shotArgs[i], shotArgs[i + 1]);
      await unreadableListShot(backendUrl, shotArgs[i], shotArgs[i + 1]);
    }
  } catch (e) {
    console.error(`❌ ${e.message}`);
    failed = true;
  } finally {
    backend.close();
    silent.close();
    fs.rmSync(opener, { force: true });
    for (const peer of [servers.live, servers.flaky, servers.oauth]) peer.child.kill();
  }
  process.exit(failed ? 1 : 0);
})();
