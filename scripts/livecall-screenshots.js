#!/usr/bin/env node
// Drives the app through a live call fed by the backend double
// (tests/peers/socketio-session.js) and saves what the call page shows.
// Run by scripts/screenshots-livecall inside the test environment; not on its own.
//
// Usage: livecall-screenshots.js [--mini] <app> <out dir> <model file> <theme> <WxH> [<theme> <WxH>...]
//   --mini: the mini window instead (the bar, each tab, the paused and the ended call).
//
// One loopback server stands in for the backend: it answers the profile and
// the speech-model download like scripts/screenshot-backend.js and hands the
// Socket.IO connection (on "/calls") to the double, whose commands script the call.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const readline = require('readline');
const { createBackend, notFound } = require('./screenshot-backend');

const argv = process.argv.slice(2);
const miniOnly = argv[0] === '--mini';
if (miniOnly) argv.shift();
const [app, outDir, modelFile, ...shotArgs] = argv;
const root = path.resolve(__dirname, '..');
const token = 'screenshot-token';
let braveUrl = 'http://127.0.0.1:9';

// A child process whose output lines can be awaited.
function lines(child, name) {
  const waiting = [];
  const seen = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (process.env.LUMENQUAY_SHOTS_VERBOSE) console.log(`[${name}] ${line}`);
    seen.push(line);
    for (const w of [...waiting]) {
      if (w.test(line)) {
        waiting.splice(waiting.indexOf(w), 1);
        w.resolve(line);
      }
    }
  });
  return {
    seen,
    // Only lines from index `from` on count: an answer must follow its command.
    wait(test, what, timeoutMs = 20000, from = 0) {
      const found = seen.slice(from).find(test);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = { test, resolve };
        waiting.push(w);
        setTimeout(() => {
          if (waiting.includes(w)) reject(new Error(`${name}: no ${what} after ${timeoutMs} ms`));
        }, timeoutMs);
      });
    },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startDouble(port = 0) {
  const child = spawn('node', [path.join(root, 'tests/peers/socketio-session.js')], {
    env: { ...process.env, PORT: String(port), VALID_TOKENS: token },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const out = lines(child, 'double');
  const listening = await out.wait((l) => l.startsWith('LISTENING'), 'LISTENING');
  let nextId = 1;
  return {
    child,
    out,
    port: Number(listening.split(' ')[1]),
    async command(cmd) {
      const id = nextId++;
      const from = out.seen.length;
      child.stdin.write(JSON.stringify({ ...cmd, id }) + '\n');
      await out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'done' && JSON.parse(l.slice(6)).id === id,
                     `done ${id}`, 20000, from);
    },
    emit(event, ...args) {
      return this.command({ cmd: 'emit', event, args });
    },
    mark() {
      return out.seen.length;
    },
    received(event, from) {
      return out.wait((l) => {
        if (!l.startsWith('EVENT')) return false;
        const e = JSON.parse(l.slice(6));
        return e.kind === 'received' && e.event === event;
      }, `received ${event}`, 20000, from);
    },
  };
}

function startBackend(doublePort) {
  const server = createBackend(modelFile, (request, response) => {
    if (!request.url.startsWith('/socket.io/')) {
      notFound(request, response);
      return;
    }
    const upstream = http.request(
      { host: '127.0.0.1', port: doublePort, method: request.method, path: request.url, headers: request.headers },
      (reply) => {
        response.writeHead(reply.statusCode, reply.headers);
        reply.pipe(response);
      });
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  });
  // WebSocket upgrades go through as raw bytes.
  server.on('upgrade', (request, socket, head) => {
    const upstream = net.connect(doublePort, '127.0.0.1', () => {
      const headers = [];
      for (let i = 0; i < request.rawHeaders.length; i += 2) headers.push(`${request.rawHeaders[i]}: ${request.rawHeaders[i + 1]}`);
      upstream.write(`${request.method} ${request.url} HTTP/1.1\r\n${headers.join('\r\n')}\r\n\r\n`);
      upstream.write(head);
      socket.pipe(upstream).pipe(socket);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The Brave Search stand-in the chat's approved web search calls.
async function startBrave() {
  const child = spawn('node', [path.join(root, 'tests/peers/service-apis.js'), 'brave'], {
    env: { ...process.env, PORT: '0' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const out = lines(child, 'brave');
  const listening = await out.wait((l) => l.startsWith('LISTENING'), 'LISTENING');
  return { child, url: `http://127.0.0.1:${listening.split(' ')[1]}` };
}

function startApp(backendUrl, theme, extraEnv = {}) {
  const config = process.env.XDG_CONFIG_HOME;
  fs.mkdirSync(path.join(config, 'Lumenquay'), { recursive: true });
  fs.writeFileSync(path.join(config, 'Lumenquay', 'Lumenquay.conf'), `[General]\nselectedTheme=${theme}\n`);
  const child = spawn(app, [], {
    env: {
      ...process.env,
      LUMENQUAY_AUTOMATION: '1',
      LUMENQUAY_BACKEND_URL: backendUrl,
      LUMENQUAY_WEB_URL: backendUrl,
      LUMENQUAY_MODELS_URL: `${backendUrl}/models/`,
      LUMENQUAY_UPDATE_FEED_URL: `${backendUrl}/appcast.xml`,
      POSTHOG_HOST: backendUrl,
      LUMENQUAY_BRAVE_URL: braveUrl,
      ...extraEnv,
    },
    stdio: ['pipe', 'pipe', process.env.LUMENQUAY_SHOTS_VERBOSE ? 'inherit' : 'ignore'],
  });
  const out = lines(child, 'app');
  return {
    child,
    out,
    async run(command, expect) {
      const from = out.seen.length;
      child.stdin.write(command + '\n');
      const answer = await out.wait((l) => l.startsWith('AUTOMATION ') && !l.startsWith('AUTOMATION ready') && expect(l),
                                    command, 20000, from);
      if (/AUTOMATION (missing|out of view|shot failed|bad size|unknown)/.test(answer)) throw new Error(answer);
      return answer;
    },
    click(name) {
      return this.run(`click ${name}`, (l) => [`AUTOMATION clicked ${name}`, `AUTOMATION missing ${name}`,
                                               `AUTOMATION out of view ${name}`].includes(l));
    },
    // A user scrolls to what they press: a tab's content may stand below
    // its view in a small window.
    async press(name) {
      await this.run(`reveal ${name}`, (l) => l === `AUTOMATION revealed ${name}` || l === `AUTOMATION missing ${name}`);
      return this.click(name);
    },
    type(name, text) {
      return this.run(`type ${name} ${text}`,
                      (l) => l === `AUTOMATION typed ${name}` || l === `AUTOMATION missing ${name}`);
    },
    async shot(file, windowName) {
      await sleep(600); // animations and queued redraws settle
      const target = path.join(outDir, file);
      const command = windowName ? `shotwindow ${windowName} ${target}` : `shot ${target}`;
      const answer = await this.run(command, (l) => l.includes(target));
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

// The call's content, as the backend would send it.
const lines_ = [
  ['Dana', 'Thanks for making time today. We are reviewing the renewal before the end of the quarter.'],
  ['You', 'Of course. I have the usage report here: forty seats active, and the analytics add-on is used every week.'],
  ['Dana', 'That matches what we see. Procurement asked whether a two-year term would change the price.'],
  ['You', 'It would. A two-year term takes twelve percent off, and we can lock the current seat price.'],
  ['Priya', 'Could you also include onboarding for the new Berlin team? They start in March.'],
  ['unknown', 'Sorry, just joining. Is the data processing addendum part of this renewal?'],
  ['You', 'Yes, I will add two onboarding sessions to the quote and send it by Friday.'],
  ['Dana', 'Great. If legal approves the data processing terms, we can sign before the thirty-first.'],
];
const analysis = {
  overview: 'Renewal call with Acme: the customer is open to a two-year term at a 12% discount, wants onboarding for the new Berlin team, and aims to sign before month end pending legal review.',
  keyPoints: [
    'Forty seats active; the analytics add-on is used weekly',
    'A two-year term takes 12% off and locks the seat price',
    'Onboarding for the Berlin team starting in March',
    'Legal must approve the data processing terms',
  ],
  speakers: [
    { name: 'Dana', role: 'Head of Operations, Acme', mainContributions: ['Renewal timing'] },
    { name: 'Lee', role: 'Account Executive', mainContributions: ['Pricing'] },
    { name: 'Priya', role: 'Team Lead, Berlin', mainContributions: ['Onboarding'] },
    { name: 'Sam', role: 'Legal', mainContributions: [] },
  ],
  actionItems: [
    { description: 'Send the two-year quote with onboarding sessions', assignee: 'Lee', priority: 'high', deadline: 'Friday' },
    { description: 'Review the data processing terms', assignee: 'Sam', priority: 'medium', deadline: 'Next Wednesday' },
    { description: 'Share the Berlin team start dates', assignee: 'Priya', priority: 'low' },
  ],
  // The backend rates importance from 0 to 10.
  topics: [
    { topic: 'Renewal pricing', importance: 9, mentions: 6 },
    { topic: 'Two-year term', importance: 8, mentions: 4 },
    { topic: 'Berlin onboarding', importance: 6, mentions: 3 },
    { topic: 'Data processing terms', importance: 5, mentions: 2 },
    { topic: 'Analytics add-on', importance: 3, mentions: 1 },
    { topic: 'Seat count', importance: 2, mentions: 1 },
  ],
  sentiment: { overall: 'positive', score: 0.78 },
  duration: '14 min',
  confidence: 0.91,
};

async function feedCall(double) {
  for (const [speaker, text] of lines_) {
    await double.emit('transcription', { text, isPartial: false, segments: [{ text, speaker }] });
  }
  await double.emit('transcriptionSummary', {
    zudiId: 'zudi-screenshots', timestamp: new Date().toISOString(), processedSegments: lines_.length, summary: analysis,
  });
}

// Speech into the virtual microphone, over and over, so that the level meter
// moves; the speech model served here has no weights, so nothing is
// transcribed on the device.
function playSpeech() {
  const clip = path.join(path.dirname(modelFile), 'audio', 'clip3-meeting.wav');
  let player = null;
  let stopped = false;
  const next = () => {
    if (stopped || !fs.existsSync(clip)) return;
    player = spawn('paplay', ['-d', 'lq_mic_sink', clip], { stdio: 'ignore' });
    player.on('error', () => { player = null; });
    player.on('exit', () => { player = null; next(); });
  };
  next();
  return () => {
    stopped = true;
    if (player) player.kill();
  };
}

// The agent's side of the conversation: questions answered by the double's
// echo, then a reply that asks for two tools, approved, with its results.
const questions = [
  'What did Dana say about the renewal timing?',
  'Summarise the pricing discussion in two lines.',
  'Which action items are mine?',
  'Draft a short follow-up email to Dana. Keep it friendly and mention the two-year discount.',
  'Who asked about onboarding for Berlin?',
  'Is legal review still open?',
];
const toolReply = {
  success: true,
  content: 'I can look up public information on Acme and read their pricing page for you.',
  messageId: 'msg-tools-shots',
  processingTime: 2.4,
  toolCalls: [
    { toolZudiId: 'tz-search', toolName: 'brave_web_search', args: { query: 'Acme Corp renewal pricing 2025', count: 3 } },
    { toolZudiId: 'tz-scrape', toolName: 'firecrawl_scrape', args: { url: 'https://acme.example/pricing', formats: ['markdown'], onlyMainContent: true } },
  ],
};

async function chat(app, double, tag) {
  for (const question of questions) {
    const mark = double.mark();
    await app.type('chatInput', question);
    await app.click('sendButton');
    await double.received('chatMessage', mark);
    await sleep(300);
  }
  await app.shot(`chat-conversation-${tag}.png`);

  await double.command({ cmd: 'reply', on: 'chatMessage', event: 'chatResponse', args: [toolReply], once: true });
  await app.type('chatInput', 'Look up Acme pricing before I send the quote');
  await app.click('sendButton');
  await sleep(1500);
  await app.shot(`chat-approval-${tag}.png`);

  await double.command({
    cmd: 'suggest',
    suggestions: [{ id: '6F9619FF-8B86-D011-B42D-00C04FC964FF', name: 'notion_search', reason: 'Dana mentioned last quarter\'s notes', parameters: { query: 'Acme QBR notes' } }],
  });
  await sleep(800);
  await app.shot(`chat-suggestion-${tag}.png`);

  const mark = double.mark();
  await app.click('approveButton');
  await double.received('chatMessage', mark); // the results reach the agent
  await sleep(1000);
  await app.click('toolResultsHeader');
  await app.shot(`chat-results-${tag}.png`);
}

async function comments(app, tag) {
  await app.click('tab:Comments');
  await app.press('addFirstComment');
  await sleep(400);
  await app.type('commentEditor', 'Dana wants the quote by Friday; procurement prefers the two-year term.');
  await app.press('addComment');
  await app.press('openCommentForm');
  await sleep(400); // the form's entrance settles before its button is pressed
  await app.type('commentEditor', 'Ask Priya for the Berlin start dates.');
  await sleep(200);
  await app.press('addComment');
  // The notes stay when another tab is shown and this one again.
  await app.click('tab:Summary');
  await app.click('tab:Comments');
  await app.shot(`live-comments-notes-${tag}.png`);
}

async function liveCall(backendUrl, double, theme, size) {
  const tag = `${theme}-${size}`;
  const app = startApp(backendUrl, theme);
  const stopSpeech = playSpeech();
  try {
    await app.out.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await app.run(`resize ${size}`, (l) => l.startsWith('AUTOMATION resized') || l.startsWith('AUTOMATION bad size'));
    // The page appears once the speech-model step is over.
    const mark = double.mark();
    await retry(() => app.click('zudiButton'), 30000);
    await double.received('initializeSession', mark);
    await sleep(1500); // "sessionInitialized", then the agent-mode status
    await feedCall(double);
    await sleep(4000); // a few seconds on the clock
    for (const tab of ['Summary', 'Transcript', 'Actions', 'Comments', 'Topics', 'Insights']) {
      await app.click(`tab:${tab}`);
      await app.shot(`live-${tab.toLowerCase()}-${tag}.png`);
    }
    await chat(app, double, tag);
    await comments(app, tag);
    await app.click('tab:Summary');
    await app.click('pauseButton');
    await app.shot(`live-paused-${tag}.png`);
    await app.click('pauseButton');
    await app.click('zudiButton');
    await app.shot(`live-end-confirmation-${tag}.png`);
    await app.click('confirmEndZudi');
    await app.shot(`ended-${tag}.png`);
  } finally {
    stopSpeech();
    await app.quit();
  }
}

// The chat as the backend's history brings it back.
const chatLines = [
  { message: 'What did Dana say about the renewal date?', type: 'user' },
  { message: 'Dana wants to sign before the thirty-first, once legal approves the data processing terms.', type: 'assistant' },
  { message: 'Draft a follow-up email with the two-year quote.', type: 'user' },
  { message: 'Here is a draft:\n\n**Subject:** Your two-year renewal quote\n\nHi Dana,\nthank you for the call today. As discussed, a two-year term takes 12% off and locks the current seat price. I have added two onboarding sessions for the Berlin team.\n\nBest regards', type: 'assistant' },
];

async function miniWindow(backendUrl, double, theme, size) {
  const app = startApp(backendUrl, theme);
  const stopSpeech = playSpeech();
  const shot = (file) => app.shot(file, 'utilityWindow');
  try {
    await app.out.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await app.run(`resize ${size}`, (l) => l.startsWith('AUTOMATION resized') || l.startsWith('AUTOMATION bad size'));
    const mark = double.mark();
    await retry(() => app.click('zudiButton'), 30000);
    await double.received('initializeSession', mark);
    await sleep(1500); // "sessionInitialized", then the agent-mode status and the chat history
    await feedCall(double);
    await double.emit('chatHistory', { messages: chatLines });
    await sleep(1000);
    await app.click('miniWindowButton');
    await retry(() => app.click('miniStatusText'), 10000);
    await shot(`mini-collapsed-${theme}.png`);
    for (const tab of ['Summary', 'Chat', 'Actions', 'Insights']) {
      await app.click(`miniTab:${tab}`);
      await shot(`mini-${tab.toLowerCase()}-${theme}.png`);
    }
    await app.click('miniPauseButton');
    await shot(`mini-paused-${theme}.png`);
    await app.click('miniPauseButton');
    await app.click('miniTab:Chat');
    await app.click('miniStopButton');
    await shot(`mini-ended-chat-${theme}.png`);
    await app.click('miniTab:Summary');
    await shot(`mini-ended-summary-${theme}.png`);
  } finally {
    stopSpeech();
    await app.quit();
  }
}

async function missingPermission(backendUrl, theme, size) {
  // A sound server that cannot be reached is what a refused capture looks like here.
  const app = startApp(backendUrl, theme, { PULSE_SERVER: 'unix:/nonexistent/pulse' });
  try {
    await app.out.wait((l) => l === 'AUTOMATION ready', 'ready', 30000);
    await app.run(`resize ${size}`, (l) => l.startsWith('AUTOMATION resized') || l.startsWith('AUTOMATION bad size'));
    await retry(() => app.run('text grantPermissionsButton', (l) => l.startsWith('AUTOMATION text grantPermissionsButton') || l.startsWith('AUTOMATION missing grantPermissionsButton')), 30000);
    await app.shot(`missing-permission-${theme}-${size}.png`);
  } finally {
    await app.quit();
  }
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

module.exports = { lines, sleep, startDouble, startBackend, startApp, playSpeech, retry };
if (require.main !== module) return;

(async () => {
  fs.mkdirSync(outDir, { recursive: true });
  const double = await startDouble();
  await double.command({ cmd: 'echo', transcription: false, summary: 'none' });
  const backend = await startBackend(double.port);
  const brave = await startBrave();
  braveUrl = brave.url;
  const backendUrl = `http://127.0.0.1:${backend.address().port}`;
  let failed = false;
  try {
    for (let i = 0; i + 1 < shotArgs.length; i += 2) {
      const [theme, size] = [shotArgs[i], shotArgs[i + 1]];
      if (miniOnly) {
        await miniWindow(backendUrl, double, theme, size);
        continue;
      }
      await liveCall(backendUrl, double, theme, size);
      await missingPermission(backendUrl, theme, size);
    }
  } catch (e) {
    console.error(`❌ ${e.message}`);
    failed = true;
  } finally {
    backend.close();
    brave.child.kill();
    double.child.stdin.end();
    double.child.kill();
  }
  process.exit(failed ? 1 : 0);
})();
