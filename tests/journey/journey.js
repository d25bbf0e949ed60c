#!/usr/bin/env node
// A user's whole day with the built app against the loopback peers, driven as
// the user does it (the automation channel clicks, types and reads what the
// windows show) and checked against what the peers received. Run by
// tests/journey/run-journey inside scripts/test-env, on Xvfb with a window manager.
//
// Usage: journey.js <app> <speech model file> <out dir> day|faults
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startPeer, startBackend, startProxy, startApp, expect, fail, sleep, retry } = require('./peers');

const [appBin, modelFile, outDir, mode] = process.argv.slice(2);
const home = process.env.HOME;
const dirs = {
  config: process.env.XDG_CONFIG_HOME,
  data: process.env.XDG_DATA_HOME,
  cache: process.env.XDG_CACHE_HOME,
};
let step = 'start';
let current = null;
const lastApp = () => current && current.apps.at(-1);
const log = (text) => console.log(`[journey] ${text}`);
const begin = (name) => { step = name; log(name); };

// Speech said aloud: espeak-ng into a file, then played into a sink.
function speechFile(name, text) {
  const file = path.join(outDir, `${name}.wav`);
  if (!fs.existsSync(file)) execFileSync('espeak-ng', ['-s', '150', '-w', file, text]);
  return file;
}

// Plays each file into its sink, over and over, until stopped.
function keepSpeaking(pairs) {
  const players = [];
  let stopped = false;
  const play = (sink, file) => {
    if (stopped) return;
    const player = spawn('paplay', ['-d', sink, file], { stdio: 'ignore' });
    players.push(player);
    player.on('exit', () => { players.splice(players.indexOf(player), 1); setTimeout(() => play(sink, file), 300); });
  };
  for (const [sink, file] of pairs) play(sink, file);
  return () => { stopped = true; for (const p of players) p.kill(); };
}

function secretItems() {
  try {
    return execFileSync('secret-tool', ['search', '--all', 'service', 'Lumenquay'], { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  } catch (e) {
    return e.stdout ? e.stdout.toString() : '';
  }
}

// Every file under a folder whose bytes hold one of `needles`.
function filesHolding(folder, needles) {
  const found = [];
  const walk = (dir) => {
    if (!fs.existsSync(dir)) return;
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.isFile() && fs.statSync(file).size < 50 * 1024 * 1024) {
        const bytes = fs.readFileSync(file);
        const hit = needles.find((n) => bytes.includes(Buffer.from(n)));
        if (hit) found.push(`${file} (${hit})`);
      }
    }
  };
  walk(folder);
  return found;
}

// The browser: opens the sign-in page it is given and hands the app's address
// it is sent on to a second `lumenquay` process, as a desktop does with a
// registered URL scheme.
function writeBrowser() {
  const browser = path.join(outDir, 'browser');
  const opened = path.join(outDir, 'opened.txt');
  fs.writeFileSync(browser, `#!/usr/bin/env node
const http = require('http');
const fs = require('fs');
const { spawnSync } = require('child_process');
const url = process.argv[2];
fs.appendFileSync(${JSON.stringify(opened)}, url + '\\n');
http.get(url, (reply) => {
  reply.resume();
  const location = reply.headers.location || '';
  if (!location.startsWith('lumenquay://')) process.exit(0);
  const env = { ...process.env };
  delete env.LUMENQUAY_AUTOMATION;
  const second = spawnSync(${JSON.stringify(appBin)}, [location], { env, stdio: 'ignore', timeout: 20000 });
  fs.appendFileSync(${JSON.stringify(opened)}, 'handed over: ' + second.status + '\\n');
}).on('error', () => process.exit(1));
`);
  fs.chmodSync(browser, 0o755);
  return { browser, opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8') : '') };
}

// Everything a day needs, up to a signed-in app on the live-call page.
// The keyring is the test session's, shared with the other tests (one at a
// time, by the lock of the "secrets" label): a day starts and ends with
// nothing of the app in it.
function clearKeyring() {
  try {
    execFileSync('secret-tool', ['clear', 'service', 'Lumenquay'], { stdio: 'ignore' });
  } catch (e) { /* nothing stored */ }
}

async function setUp() {
  fs.mkdirSync(outDir, { recursive: true });
  clearKeyring();
  // The speech model the app would have downloaded, where it keeps it.
  const models = path.join(home, 'Documents', 'WhisperModels');
  fs.mkdirSync(models, { recursive: true });
  // The call's model and the one the settings panel names as the default.
  for (const name of ['ggml-small.en.bin', 'ggml-base.en-q8.bin']) fs.copyFileSync(modelFile, path.join(models, name));
  const session = await startPeer('socketio-session.js', [], { VALID_TOKENS: 'acc-1' });
  await session.command({ cmd: 'echo', speaker: 'Dana' });
  // The backend keeps the call under the id its session gives it.
  await session.command({ cmd: 'session', zudiId: 'call-journey-1' });
  const brave = await startPeer('service-apis.js', ['brave']);
  const mcp = await startPeer('mcp-oauth-server.js');
  const backend = await startBackend(session.port);
  backend.onTokens = () => {};
  // Yesterday's call, already in the account's history.
  const yesterday = new Date(Date.now() - 26 * 3600 * 1000);
  backend.calls.push({
    id: 'call-yesterday', user_id: 'user-42', direction: 'inbound', status: 'completed',
    created_at: yesterday.toISOString(), updated_at: yesterday.toISOString(),
    summary: { content: 'Kick-off with Dana.', key_points: [], action_items: [] }, messages: [], message_count: 0,
    duration_seconds: 600,
  });
  const proxy = await startProxy(backend.port);
  const backendUrl = `http://127.0.0.1:${proxy.port}`;
  const { browser, opened } = writeBrowser();
  const env = {
    LUMENQUAY_BACKEND_URL: backendUrl,
    LUMENQUAY_WEB_URL: backendUrl,
    LUMENQUAY_MODELS_URL: `${backendUrl}/models/`,
    LUMENQUAY_UPDATE_FEED_URL: `${backendUrl}/appcast.xml`,
    POSTHOG_HOST: backendUrl,
    LUMENQUAY_BRAVE_URL: `http://127.0.0.1:${brave.port}`,
    LUMENQUAY_URL_OPENER: browser,
    LUMENQUAY_MCP_LINEAR_URL: `http://127.0.0.1:${mcp.port}/sse`,
  };
  const peers = { session, brave, mcp, backend, proxy, env, opened, apps: [] };
  current = peers;
  peers.launch = () => {
    const app = startApp(appBin, env);
    peers.apps.push(app);
    return app;
  };
  return peers;
}

async function tearDown(peers) {
  clearKeyring();
  if (!peers) return;
  for (const app of peers.apps) await app.quit().catch(() => {});
  peers.proxy.close();
  await peers.backend.close();
  peers.session.stop();
  peers.brave.stop();
  peers.mcp.stop();
}

async function signIn(peers, app) {
  begin('sign in through the browser');
  await app.printed('AUTOMATION ready', 'the window', 30000);
  await app.printed('🔐 [ContentView] Showing login screen (not authenticated, no error)', 'the sign-in screen');
  await app.click('signInButton');
  await retry(async () => expect(/handed over: 0/.test(peers.opened()), `the browser: ${peers.opened()}`), 20000);
  expect(peers.opened().startsWith(`${peers.env.LUMENQUAY_WEB_URL}/login?provider=google\n`), `opened: ${peers.opened()}`);
  await app.printed('🔐 [ContentView] Showing main app for user: ada@example.com', 'the signed-in shell', 20000);
  await app.shows('accountName', (t) => t === 'Ada Lovelace', 'the user');
  const profileRequests = peers.backend.requests.filter((r) => r.path === '/auth/user');
  expect(profileRequests.length > 0 && profileRequests.at(-1).token === 'acc-1', 'the profile was asked for with the new token');
  expect(/acc-1/.test(secretItems()) || secretItems().includes('com.lumenquay.accesstoken'), 'the token is kept in the keyring');
}

async function speechModelAndSetting(app) {
  begin('the speech model is present');
  await app.click('sidebarRow:Settings');
  await app.shows('availabilityText', (t) => t === 'Default model available', '"Default model available"');
  // The morning's usage, before any call.
  await app.showsAny('metricCount', (t) => /\b128\b.*\b500\b/.test(t), 'the standard messages used this morning');

  // The mini window is to come up when the window is minimised during a call
  // (off unless chosen): the setting is kept at once.
  begin('a setting changed');
  const conf = path.join(dirs.config, 'Lumenquay', 'Lumenquay.conf');
  const before = fs.existsSync(conf) ? fs.readFileSync(conf, 'utf8') : '';
  await app.run('reveal autoShowSwitch', (l) => l.startsWith('AUTOMATION revealed') || l.startsWith('AUTOMATION missing'));
  await app.click('autoShowSwitch');
  await retry(async () => expect(fs.existsSync(conf) && fs.readFileSync(conf, 'utf8') !== before, 'the setting is kept'), 10000);
  log(`settings: ${fs.readFileSync(conf, 'utf8').replace(/\n/g, ' ')}`);
  await app.click('sidebarRow:Zudi Control');
}

// Starts a call with speech going into the speakers and the microphone; the
// device transcribes it and the backend's analysis comes back.
async function startCall(peers, app) {
  begin('start a call');
  const mark = peers.session.mark();
  await retry(() => app.click('zudiButton'), 30000);
  await peers.session.received('initializeSession', mark);
  const stopSpeech = keepSpeaking([
    ['lq_speakers', speechFile('remote', 'Thanks for making time today. We are reviewing the renewal before the end of the quarter.')],
    ['lq_mic_sink', speechFile('local', 'Of course. A two year term takes twelve percent off the seat price.')],
  ]);
  const first = await peers.session.received('clientTranscription', mark, 60000);
  const text = first.args[0].text;
  expect(typeof text === 'string' && text.length > 0, 'the device sent what it heard');
  return { stopSpeech, firstText: text };
}

async function analysisArrives(app, firstText) {
  begin('transcript and analysis arrive');
  await app.click('tab:Transcript');
  await app.showsAny('segmentText', (t) => t === firstText, `the transcribed "${firstText}"`);
  await app.click('tab:Summary');
  await app.shows('overviewText', (t) => t.startsWith('Discussed: '), 'the summary');
  await app.click('tab:Actions');
  await app.showsAny('actionDescription', (t) => t.startsWith('Follow up on: '), 'an action item');
  await app.click('tab:Topics');
  await app.showsAny('topicText', (t) => t.length > 0, 'a topic');
  await app.click('tab:Insights');
  await app.shows('sentimentLabel', (t) => /positive/i.test(t), 'the sentiment');
  await app.click('tab:Summary');
}

async function chatAndTools(peers, app) {
  begin('a chat question and its answer');
  let mark = peers.session.mark();
  await app.type('chatInput', 'What did Dana say about the renewal?');
  await app.click('sendButton');
  const asked = await peers.session.received('chatMessage', mark);
  expect(asked.args[0].message === 'What did Dana say about the renewal?', `the question reached the agent: ${JSON.stringify(asked.args[0])}`);
  await app.showsAny('bubbleText', (t) => t === 'Echo: What did Dana say about the renewal?', 'the answer');

  begin('a tool call approved and run');
  await peers.session.command({ cmd: 'reply', on: 'chatMessage', event: 'chatResponse', once: true, args: [{
    success: true, content: 'I can look that up for you.', messageId: 'msg-tools', processingTime: 1.2,
    toolCalls: [{ toolZudiId: 'tz-search', toolName: 'brave_web_search', args: { query: 'Acme renewal pricing', count: 3 } }],
  }] });
  await app.type('chatInput', 'Look up Acme pricing');
  await app.click('sendButton');
  await app.showsAny('approvalTitle', (t) => t === 'Permission Required', 'the approval card');
  mark = peers.session.mark();
  const braveMark = peers.brave.mark();
  await app.press('approveButton');
  const search = await retry(async () => {
    const r = peers.brave.events(braveMark).find((e) => e.kind === 'request');
    expect(r, 'brave request');
    return r;
  }, 20000).catch(() => fail(`the search service got nothing: ${peers.brave.out.seen.slice(braveMark).join(' | ').slice(0, 400)}`));
  expect(JSON.stringify(search).includes('Acme renewal pricing'), `the search asked for the approved query: ${JSON.stringify(search).slice(0, 300)}`);
  const results = await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'tool-results',
                                                'the tool results', 20000, mark);
  expect(JSON.parse(results.slice(6)).results.every((r) => r.success), `the tool ran: ${results.slice(0, 300)}`);
  await app.showsAny('bubbleText', (t) => t === 'Read 1 tool results', 'the agent\'s reading of the results');

  begin('an agent suggestion');
  await peers.session.command({ cmd: 'suggest', suggestions: [{
    id: '6F9619FF-8B86-D011-B42D-00C04FC964FF', name: 'brave_web_search', reason: 'Dana mentioned the renewal',
    parameters: { query: 'Acme quarterly report' } }] });
  await app.showsAny('approvalTitle', (t) => t === 'Agent Suggestion', 'the suggested tool call');
  await app.showsAny('toolLabel', (t) => t.length > 0, 'the suggested tool');
  const suggestionMark = peers.brave.mark();
  mark = peers.session.mark();
  await app.press('approveButton');
  await retry(async () => expect(peers.brave.events(suggestionMark).some((e) => e.kind === 'request' && JSON.stringify(e).includes('Acme quarterly report')),
                                 'the suggested search ran'), 20000);
  await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'tool-results', 'the suggestion\'s results', 20000, mark);
}

// The integrations screen: the Brave Search key typed in (kept in the
// keyring), and a remote MCP server that wants OAuth added and signed in to
// through the browser.
async function integrations(peers, app, { remoteServer = true } = {}) {
  begin('integrations: the Brave Search key');
  await retry(async () => {
    await app.click('sidebarRow:Integrations');
    await app.text('integrationsSearchField');
  }, 20000);
  // Connecting it asks for its key.
  await app.press('localConnect:Brave Search');
  await retry(() => app.press('configure:Brave Search'), 5000);
  await retry(() => app.text('apiKeyField'), 5000);
  await app.type('apiKeyField', 'brave-key-journey');
  await app.click('apiKeySaveButton');
  await retry(async () => expect(secretItems().includes('brave-key-journey'), 'the key is kept in the keyring'), 10000)
    .catch(() => fail('the Brave Search key did not reach the keyring'));
  await retry(() => app.text('localDisconnect:Brave Search'), 5000).catch(() => fail('Brave Search is not connected'));

  if (!remoteServer) return app.click('sidebarRow:Zudi Control');

  begin('integrations: a remote MCP server signed in with OAuth');
  // The Linear preset, pointed at the loopback server: it signs in through the
  // browser (discovery, registration, PKCE) before its stream opens.
  await app.press('connectButton:Linear');
  await retry(() => app.text('cardDisconnect:Linear'), 30000)
    .catch(() => fail(`Linear did not connect (browser: ${peers.opened().slice(-300)})`));
  expect(/\/authorize\?/.test(peers.opened()) && /handed over: 0\n$/.test(peers.opened()), `the sign-in went through the browser: ${peers.opened()}`);
  const events = peers.mcp.events();
  expect(events.some((e) => e.kind === 'token' && e.status === 200), 'the sign-in got its token');
  expect(events.some((e) => e.kind === 'sse-open'), 'the stream opened with the token');
  await app.click('sidebarRow:Zudi Control');
}

// Adds a remote server without sign-in on the integrations screen and connects it.
async function addRemoteServer(peers, app, name, url) {
  await app.press('addCustomIntegrationButton');
  await retry(() => app.text('customNameField'), 5000);
  await app.type('customNameField', name);
  await app.type('customURLField', url);
  // On unless turned off: this server signs nobody in.
  await app.click('customRequiresAuthSwitch');
  await app.click('addSheetAddButton');
  await retry(() => app.text(`customRow:${name}`), 5000);
  await app.press(`connectButton:${name}`);

  await retry(() => app.text(`cardDisconnect:${name}`), 30000)
    .catch(() => fail(`${name} did not connect (browser: ${peers.opened().slice(-300)})`));
}

// A tool of the remote server, asked for by the agent and approved, runs there.
async function remoteMcpTool(peers, app) {
  begin('a remote MCP tool approved and run');
  await peers.session.command({ cmd: 'reply', on: 'chatMessage', event: 'chatResponse', once: true, args: [{
    success: true, content: 'Adding them up.', messageId: 'msg-mcp', processingTime: 0.8,
    toolCalls: [{ toolZudiId: 'tz-add', toolName: 'mcp_linear_add', args: { a: 20, b: 22 } }],
  }] });
  const mark = peers.session.mark();
  const mcpMark = peers.mcp.mark();
  await app.type('chatInput', 'Add twenty and twenty-two');
  await app.click('sendButton');
  await app.showsAny('approvalTitle', (t) => t === 'Permission Required', 'the approval card');
  await app.press('approveButton');
  await retry(async () => expect(peers.mcp.events(mcpMark).some((e) => e.kind === 'post' && e.method === 'tools/call'), 'x'), 20000)
    .catch(() => fail('the remote server was not asked to run its tool'));
  const results = await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'tool-results',
                                                'the remote tool\'s results', 20000, mark);
  const result = JSON.parse(results.slice(6)).results[0];
  expect(result.success && result.result.includes('42'), `the remote tool's answer reached the agent: ${results.slice(0, 300)}`);
}

async function pauseAndResume(peers, app) {
  begin('pause and resume');
  const beforePause = app.out.seen.length;
  await app.click('pauseButton');
  await app.showsAny('indicatorText', (t) => t === 'Paused', '"Paused"', 10000);
  // What was heard before the pause is still recognised and sent, however
  // far behind a busy machine is; the app says when that is done.
  const caughtUp = '⏸️ Audio paused: everything heard before the pause is transcribed';
  await app.printed(caughtUp, 'the end of the recognition of the audio before the pause', 120000, beforePause);
  const idle = app.out.seen.indexOf(caughtUp, beforePause);
  const cleaned = (from, to) => app.out.seen.slice(from, to).filter((l) => l.startsWith('🧹 Cleaned transcription')).length;
  // Nothing heard while paused is recognised, so nothing goes out: in all,
  // the backend gets no more texts than the app recognised before the pause.
  await sleep(4000);
  expect(cleaned(idle) === 0, `nothing heard while paused is recognised: ${app.out.seen.slice(idle).filter((l) => l.startsWith('🧹')).join(' | ').slice(0, 300)}`);
  const sent = peers.session.events(0).filter((e) => e.kind === 'received' && e.event === 'clientTranscription').length;
  expect(sent <= cleaned(0, idle), `nothing is sent while paused (${sent} sent in all, ${cleaned(0, idle)} recognised before the pause)`);
  const mark = peers.session.mark();
  await app.click('pauseButton');
  await app.showsAny('indicatorText', (t) => t === 'Live', '"Live"', 10000);
  await peers.session.received('clientTranscription', mark, 60000);
}

async function miniWindow(app) {
  begin('the mini window on minimise');
  // The window manager minimises the main window, as its title-bar button does.
  const ids = execFileSync('xdotool', ['search', '--pid', String(app.child.pid), '--onlyvisible', '--name', 'Lumenquay']).toString().trim().split('\n');
  for (const id of ids) execFileSync('xdotool', ['windowminimize', id]);
  await retry(() => app.text('miniStatusText'), 15000).catch(() => fail('the mini window did not show on minimise'));
  await app.click('miniTab:Summary');
  await app.showsAny('keyPointText', (t) => /^Segment \d+$/.test(t), 'the key points');
  await app.click('miniTab:Actions');
  await app.showsAny('actionItemText', (t) => t.startsWith('Follow up on: '), 'the action items');
  await app.run(`shotwindow utilityWindow ${path.join(outDir, 'mini.png')}`, (l) => l.includes('mini.png'));
  for (const id of ids) execFileSync('xdotool', ['windowactivate', '--sync', id]);
}

// Mid-call the user writes a note and half a question, looks at the history
// (the chat's own banner sends users to other pages too) and comes back:
// nothing written is lost.
async function notesSurviveAnotherPage(peers, app) {
  begin('a note and half a question kept across pages');
  await app.click('tab:Comments');
  await retry(() => app.click('addFirstComment'), 5000);
  await retry(() => app.text('commentEditor'), 5000);
  await app.type('commentEditor', 'Send the two-year quote by Friday');
  await app.click('addComment');
  await app.showsAny('commentText', (t) => t === 'Send the two-year quote by Friday', 'the note');
  await app.type('chatInput', 'And what about the');
  await app.click('sidebarRow:Zudi History');
  await app.shows('historyCount', (t) => t === '1 calls', 'yesterday\'s call', 20000);
  await app.click('sidebarRow:Zudi Control');
  await app.shows('chatInput', (t) => t === 'And what about the', 'the half-typed question', 10000);
  await app.click('tab:Comments');
  await app.showsAny('commentText', (t) => t === 'Send the two-year quote by Friday', 'the note, still there', 10000);
}

async function endCall(peers, app) {
  begin('end the call');
  await app.click('tab:Transcript');
  const shownTranscript = await app.texts('segmentText');
  expect(shownTranscript.length > 0, 'the transcript shows');
  const closing = peers.session.mark();
  await app.click('zudiButton');
  await app.click('confirmEndZudi');
  // The page empties its transcript when the call stops; the call's record
  // is the backend's, in the history.
  await peers.session.out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'disconnect', 'the session closed', 20000, closing)
    .catch(() => fail('the call\'s session stayed open after the call ended'));
  // The backend counts the call's minutes and messages.
  peers.backend.used = { standard: 132, minutes: 49 };
  return shownTranscript;
}

async function history(peers, app, transcript) {
  begin('the call in the history');
  // The backend keeps the call it took part in, under its session's id.
  const now = new Date();
  peers.backend.calls.push({
    id: 'call-journey-1', user_id: 'user-42', direction: 'outbound', status: 'completed',
    created_at: new Date(now.getTime() - 5 * 60 * 1000).toISOString(), updated_at: now.toISOString(),
    transcription: { text: transcript.map((t) => `Dana: ${t}`).join('\n') },
    summary: { content: 'Renewal call with Dana.', key_points: ['A two-year term takes 12% off'], action_items: ['Send the quote'] },
    messages: [{ id: 'm1', content: 'What did Dana say about the renewal?', type: 'user', timestamp: now.toISOString().replace(/\.\d{3}Z$/, 'Z') }],
    message_count: 1, duration_seconds: 300,
  });
  // The page showed yesterday's call a few minutes ago; the call just ended
  // is there without a refresh.
  await app.click('sidebarRow:Zudi History');
  await app.shows('historyCount', (t) => t === '2 calls', 'the call just ended with yesterday\'s', 20000);
  await app.click('historyRow:0');
  await sleep(3000);
  await app.run(`shot ${path.join(outDir, 'history-detail.png')}`, (l) => l.includes('history-detail.png'));
  await app.showsAny('zudiTranscriptText', (t) => t.includes(transcript[0]), 'the call\'s transcript in its detail');
  await app.click('zudiDetailDone');
}

async function settingsFeedbackUsage(peers, app) {
  await app.click('sidebarRow:Settings');
  begin('usage shown');
  await app.run('reveal usageSection', (l) => l.startsWith('AUTOMATION revealed') || l.startsWith('AUTOMATION missing'));
  await app.shows('billingPeriodText', (t) => t.length > 0, 'the billing period', 20000);
  // The backend's figures after the call (the section showed 128 and 42 this
  // morning): 132 of 500 standard messages, 49 of 120 call minutes.
  await app.showsAny('metricCount', (t) => /\b132\b.*\b500\b/.test(t), 'the standard messages used, the call counted');
  await app.showsAny('metricCount', (t) => /\b49\b.*\b120\b/.test(t), 'the call minutes used, the call counted');
  expect(peers.backend.requests.some((r) => r.path === '/usage' && r.token.startsWith('acc-')), 'the usage was asked for');

  begin('feedback sent');
  await app.run('reveal feedbackSection', (l) => l.startsWith('AUTOMATION revealed') || l.startsWith('AUTOMATION missing'));
  await app.click('categoryChip:bug-report');
  await app.type('feedbackEditor', 'The summary was great today.');
  await app.click('submitFeedbackButton');
  await retry(async () => expect(peers.backend.feedback.length === 1, 'feedback reached the backend'), 15000);
  const sent = JSON.parse(peers.backend.feedback[0].body);
  expect(JSON.stringify(sent).includes('The summary was great today.'), `the feedback's text: ${peers.backend.feedback[0].body}`);
  await retry(() => app.text('alertMessage'), 10000);
  await app.click('alertOkButton');
}

// The account's session ends at the backend; on the next start the app says so,
// and "Back to Login" leaves nothing of the account behind.
async function signOut(peers, app) {
  begin('sign-out');
  await app.quit();
  peers.backend.access.clear();
  peers.backend.refresh.clear();
  const again = peers.launch();
  await again.printed('AUTOMATION ready', 'the window', 30000);
  await retry(() => again.text('backToLoginButton'), 20000).catch(() => fail('no connection-error screen for the ended session'));
  await again.click('backToLoginButton');
  await again.printed('🔐 [ContentView] Showing login screen (not authenticated, no error)', 'the sign-in screen', 10000);
  await again.printed('User signed out. All tokens and expiration data removed from the keyring and local state cleared.', 'the sign-out', 10000);
  await again.quit();
  const items = secretItems();
  // The integration keys are the machine user's, kept across accounts; the session's items go.
  expect(!/acc-\d|ref-\d|com\.lumenquay\.(accesstoken|refreshtoken|token\.|sessiontoken)/.test(items), `the keyring still holds: ${items}`);
  expect(items.includes('brave-key-journey'), 'the integration key stays');
  const left = [dirs.config, dirs.data, dirs.cache].flatMap((d) => filesHolding(d, ['ada@example.com', 'user-42', 'acc-1', 'ref-1', 'What did Dana say']));
  expect(left.length === 0, `files still hold the account: ${left.join(', ')}`);
}

// What the window showed when a step failed, next to the run's other files.
async function shotOfTheFailure() {
  const app = lastApp();
  if (!app || app.child.exitCode !== null) return;
  const file = path.join(outDir, 'failure.png');
  await Promise.race([app.run(`shot ${file}`, (l) => l.includes(file)).catch(() => {}), sleep(5000)]);
  console.error(`  the window at the failure: ${file}`);
}

async function day() {
  let peers;
  let stopSpeech = () => {};
  try {
    peers = await setUp();
    const app = peers.launch();
    await signIn(peers, app);
    await speechModelAndSetting(app);
    await integrations(peers, app);
    const call = await startCall(peers, app);
    stopSpeech = call.stopSpeech;
    await analysisArrives(app, call.firstText);
    await chatAndTools(peers, app);
    await remoteMcpTool(peers, app);
    await pauseAndResume(peers, app);
    await miniWindow(app);
    await notesSurviveAnotherPage(peers, app);
    const transcript = await endCall(peers, app);
    stopSpeech();
    await history(peers, app, transcript);
    await settingsFeedbackUsage(peers, app);
    await signOut(peers, app);
  } catch (e) {
    await shotOfTheFailure();
    throw e;
  } finally {
    stopSpeech();
    await tearDown(peers);
  }
}

module.exports = { shotOfTheFailure, setUp, tearDown, signIn, integrations, addRemoteServer, startCall, keepSpeaking, speechFile, secretItems, log, begin };

if (require.main === module) {
  const run = mode === 'faults' ? require('./faults').faults : day;
  run().then(() => {
    log(`${mode} passed`);
    process.exit(0);
  }, (e) => {
    console.error(`❌ [journey] ${step}: ${e.message}`);
    // The app's last words, for what went wrong.
    const app = lastApp();
    const noise = /^(AUTOMATION (missing|texts?) |🔐 (Checking|Screen|Microphone|Final|Permission)|📁|🎚️|🧹|\[\d\d:|📝 (Summary|Sending client)|🎤|🔧|📊|🔑 Key|⏱️|👤|😊|🔢|✅ (Using|Parsed|Successfully parsed))/;
    if (app) console.error(app.out.seen.filter((l) => !noise.test(l)).slice(-80).map((l) => `  app: ${l}`).join('\n'));
    process.exit(1);
  });
}
