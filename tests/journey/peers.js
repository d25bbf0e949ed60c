// The peers of the journey tests: the backend (account, usage, feedback, call
// history, the web sign-in page, and the live-call session handed to
// tests/peers/socketio-session.js), a TCP proxy in front of it that can be cut
// like a network, and the app under the automation channel.
'use strict';
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const { lines, sleep, retry } = require('../../scripts/livecall-screenshots');
const callFixtures = require('../peers/lib/callfixtures.cjs');

const root = path.resolve(__dirname, '..', '..');
const peersDir = path.join(root, 'tests', 'peers');

function fail(message) {
  throw new Error(message);
}

function expect(condition, message) {
  if (!condition) fail(message);
}

// A Node peer of tests/peers that prints "LISTENING <port>" and takes JSON commands.
async function startPeer(script, args = [], env = {}, port = 0) {
  const child = spawn('node', [path.join(peersDir, script), ...args], {
    env: { ...process.env, PORT: String(port), ...env },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const out = lines(child, script);
  const listening = await out.wait((l) => l.startsWith('LISTENING'), 'LISTENING');
  let nextId = 1;
  const events = (from = 0) => out.seen.slice(from).filter((l) => l.startsWith('EVENT ')).map((l) => JSON.parse(l.slice(6)));
  return {
    child,
    out,
    port: Number(listening.split(' ')[1]),
    events,
    async command(cmd) {
      const id = nextId++;
      const from = out.seen.length;
      child.stdin.write(JSON.stringify({ ...cmd, id }) + '\n');
      await out.wait((l) => l.startsWith('EVENT') && JSON.parse(l.slice(6)).kind === 'done' && JSON.parse(l.slice(6)).id === id,
                     `done ${id}`, 20000, from);
    },
    mark() {
      return out.seen.length;
    },
    // The next "received" of `event` from line `from` on.
    async received(event, from = 0, timeoutMs = 30000) {
      const line = await out.wait((l) => {
        if (!l.startsWith('EVENT')) return false;
        const e = JSON.parse(l.slice(6));
        return e.kind === 'received' && e.event === event;
      }, `received ${event}`, timeoutMs, from);
      return JSON.parse(line.slice(6));
    },
    stop() {
      child.stdin.end();
      child.kill();
    },
  };
}

function profile(origin) {
  return {
    profile: {
      id: 'user-42', email: 'ada@example.com', full_name: 'Ada Lovelace', phone: '+44 20 7946 0958',
      created_at: '2023-03-14T09:26:53Z', avatar_url: `${origin}/avatar.svg`, subscription_status: 'active', plan_type: 'PRO',
    },
  };
}

// `used`: the account's figures so far, which a call moves on.
const usage = (used) => ({
  success: true,
  usage: {
    standard_messages: { used: used.standard, limit: 500, remaining: 500 - used.standard },
    premium_messages: { used: 1, limit: 1000, remaining: 999 },
    zudi_minutes: { used: used.minutes, limit: 120, remaining: 120 - used.minutes },
    billing_period: { start: '2025-01-01T00:00:00Z', end: '2025-02-01T00:00:00Z' },
  },
  timestamp: new Date().toISOString(),
});

// The backend: every request is recorded; `session` is the Socket.IO double
// the "/socket.io/" requests go to; `calls` are the account's past calls and
// `used` its usage figures. Tokens are issued in pairs (acc-N, ref-N);
// `expire()` makes the current pair's access token refused, as when it ran out.
function startBackend(sessionPort) {
  const state = {
    requests: [],
    feedback: [],
    calls: [],
    used: { standard: 128, minutes: 42 },
    serial: 1,
    access: new Set(['acc-1']),
    refresh: new Set(['ref-1']),
    onTokens: () => {},
  };
  const json = (response, status, body) => {
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(body));
  };
  const bearer = (request) => (request.headers.authorization ?? '').replace(/^Bearer /, '');
  const handle = (request, response) => {
    const url = new URL(request.url, `http://${request.headers.host}`);
    const origin = url.origin;
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      state.requests.push({ method: request.method, path: url.pathname, token: bearer(request), body });
      if (url.pathname === '/login' && url.searchParams.get('provider') === 'google') {
        const n = state.serial;
        response.writeHead(302, { Location: `lumenquay://auth/callback?access_token=acc-${n}&refresh_token=ref-${n}&expires_in=3600` });
        return response.end();
      }
      if (url.pathname === '/auth/user') {
        if (!state.access.has(bearer(request))) return json(response, 401, { error: 'Invalid or expired token' });
        return json(response, 200, profile(origin));
      }
      if (url.pathname === '/auth/refresh' && request.method === 'POST') {
        let token = '';
        try { token = JSON.parse(body).refresh_token; } catch (e) { /* refused below */ }
        if (!state.refresh.has(token)) return json(response, 401, { success: false, error: 'Invalid refresh token' });
        state.refresh.delete(token);
        const n = ++state.serial;
        state.access.add(`acc-${n}`);
        state.refresh.add(`ref-${n}`);
        state.onTokens(`acc-${n}`);
        const now = Math.floor(Date.now() / 1000);
        return json(response, 200, { success: true, data: {
          access_token: `acc-${n}`, refresh_token: `ref-${n}`, expires_in: 3600, expires_at: now + 3600, user: profile(origin).profile } });
      }
      const signedIn = state.access.has(bearer(request));
      if (url.pathname === '/usage' && request.method === 'GET')
        return signedIn ? json(response, 200, usage(state.used)) : json(response, 401, { error: 'Invalid or expired token' });
      if (url.pathname === '/feedback' && request.method === 'POST') {
        state.feedback.push({ token: bearer(request), body });
        const now = new Date().toISOString();
        return json(response, 201, { success: true, timestamp: now, data: {
          id: `fb-${state.feedback.length}`, userId: 'user-42', category: 'other', message: '', createdAt: now, updatedAt: now } });
      }
      if (url.pathname === '/calls' && request.method === 'GET') {
        if (!signedIn) return json(response, 401, { success: false, error: 'Invalid or expired token', timestamp: callFixtures.timestamp });
        const reply = callFixtures.replyFor('valid', state.calls);
        response.writeHead(reply.status, { 'Content-Type': 'application/json' });
        return response.end(reply.body);
      }
      if (url.pathname === '/avatar.svg') {
        response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
        return response.end('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30" fill="#5b6ee1"/></svg>');
      }
      json(response, 404, { error: 'not found' });
    });
  };
  // The live-call session: HTTP polling and WebSocket upgrades go to the double.
  const toSession = (request, response) => {
    const upstream = http.request({ host: '127.0.0.1', port: state.sessionPort, method: request.method, path: request.url, headers: request.headers },
      (reply) => { response.writeHead(reply.statusCode, reply.headers); reply.pipe(response); });
    upstream.on('error', () => response.destroy());
    request.pipe(upstream);
  };
  state.sessionPort = sessionPort;
  const server = http.createServer((request, response) =>
    (request.url.startsWith('/socket.io/') ? toSession(request, response) : handle(request, response)));
  server.on('upgrade', (request, socket, head) => {
    const upstream = net.connect(state.sessionPort, '127.0.0.1', () => {
      const headers = [];
      for (let i = 0; i < request.rawHeaders.length; i += 2) headers.push(`${request.rawHeaders[i]}: ${request.rawHeaders[i + 1]}`);
      upstream.write(`${request.method} ${request.url} HTTP/1.1\r\n${headers.join('\r\n')}\r\n\r\n`);
      upstream.write(head);
      socket.pipe(upstream).pipe(socket);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    state.server = server;
    state.port = server.address().port;
    state.close = () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); });
    resolve(state);
  }));
}

// A TCP proxy: what the app knows as the backend. `cut()` is the network
// going away: open connections stall and die, new ones get no answer;
// `restore()` brings it back.
function startProxy(targetPort) {
  const open = new Set();
  let cut = false;
  const server = net.createServer((client) => {
    open.add(client);
    client.on('close', () => open.delete(client));
    client.on('error', () => {});
    if (cut) return; // nothing answers
    const upstream = net.connect(targetPort, '127.0.0.1');
    upstream.on('error', () => client.destroy());
    client.on('close', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
    client.pipe(upstream).pipe(client);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    cut() {
      cut = true;
      for (const c of open) {
        c.unpipe();
        c.pause();
      }
    },
    restore() {
      cut = false;
      for (const c of open) c.destroy();
    },
    close() {
      for (const c of open) c.destroy();
      server.close();
    },
  })));
}

// What an app that stopped answering was doing: its last warnings and, where
// gdb may attach, every thread's stack. A hang is then a fault with a place.
function hangReport(child, warnings) {
  const report = [`the app's last warnings:`, ...(warnings.length ? warnings : ['(none)'])];
  const gdb = spawnSync('gdb', ['-batch', '-nx', '-p', String(child.pid), '-ex', 'thread apply all bt 25'],
                        { encoding: 'utf8', timeout: 60000, maxBuffer: 16 << 20 });
  if (gdb.error || !/^Thread /m.test(gdb.stdout || '')) {
    report.push(`(no stacks: ${gdb.error ? gdb.error.message : (gdb.stderr || '').trim().split('\n').pop()})`);
  } else {
    report.push('its threads:', ...gdb.stdout.split('\n').filter((l) => /^(Thread |#)/.test(l)));
  }
  return report.map((l) => `  ${l}`).join('\n');
}

// The app, fresh or with the home it had: `dirs` are the XDG folders of this run.
function startApp(appBin, env) {
  const started = Date.now();
  const verbose = Boolean(process.env.LUMENQUAY_JOURNEY_VERBOSE);
  const child = spawn(appBin, [], {
    env: { ...process.env, LUMENQUAY_AUTOMATION: '1', ...env },
    stdio: ['pipe', 'pipe', verbose ? 'inherit' : 'pipe'],
  });
  // Qt's warnings, the last few kept for a report.
  const warnings = [];
  if (!verbose) {
    let partial = '';
    child.stderr.on('data', (chunk) => {
      const parts = (partial + chunk).split('\n');
      partial = parts.pop();
      warnings.push(...parts.filter((l) => l.trim()));
      warnings.splice(0, Math.max(0, warnings.length - 40));
    });
  }
  const out = lines(child, 'app');
  const app = {
    child,
    out,
    started,
    exited: new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal }))),
    async run(command, expectAnswer, timeoutMs = 20000) {
      const from = out.seen.length;
      child.stdin.write(command + '\n');
      let answer;
      try {
        answer = await out.wait((l) => l.startsWith('AUTOMATION ') && !l.startsWith('AUTOMATION ready') && expectAnswer(l),
                                command, timeoutMs, from);
      } catch (error) {
        if (child.exitCode === null && child.signalCode === null) error.message += '\n' + hangReport(child, warnings);
        throw error;
      }
      if (/AUTOMATION (missing|out of view|shot failed|bad size|unknown)/.test(answer)) throw new Error(answer);
      return answer;
    },
    click(name) {
      return this.run(`click ${name}`, (l) => [`AUTOMATION clicked ${name}`, `AUTOMATION missing ${name}`,
                                               `AUTOMATION out of view ${name}`].includes(l));
    },
    // A user scrolls to what they press: a list's newest row may still be
    // below its view while the list brings it up.
    async press(name) {
      await sleep(400);
      await this.run(`reveal ${name}`, (l) => l === `AUTOMATION revealed ${name}` || l === `AUTOMATION missing ${name}`);
      await sleep(400);
      return this.click(name);
    },
    type(name, text) {
      return this.run(`type ${name} ${text}`, (l) => l === `AUTOMATION typed ${name}` || l === `AUTOMATION missing ${name}`);
    },
    async text(name) {
      const prefix = `AUTOMATION text ${name} `;
      const answer = await this.run(`text ${name}`, (l) => l.startsWith(prefix) || l === `AUTOMATION missing ${name}`);
      return answer.slice(prefix.length);
    },
    async texts(name) {
      const prefix = `AUTOMATION texts ${name} `;
      const answer = await this.run(`texts ${name}`, (l) => l.startsWith(prefix));
      return JSON.parse(answer.slice(prefix.length));
    },
    async clipboard() {
      const answer = await this.run('clipboard', (l) => l.startsWith('AUTOMATION clipboard '));
      return JSON.parse(answer.slice('AUTOMATION clipboard '.length));
    },
    // Until `name` shows a text for which `test` holds (what the user sees, in time).
    async shows(name, test, what, timeoutMs = 20000) {
      let last = '(nothing)';
      try {
        return await retry(async () => {
          last = await this.text(name);
          if (!test(last)) throw new Error(last);
          return last;
        }, timeoutMs);
      } catch (e) {
        throw new Error(`${name} does not show ${what} (last: ${last})`);
      }
    },
    async showsAny(name, test, what, timeoutMs = 20000) {
      let last = [];
      try {
        return await retry(async () => {
          last = await this.texts(name);
          const found = last.find(test);
          if (found === undefined) throw new Error('no');
          return found;
        }, timeoutMs);
      } catch (e) {
        throw new Error(`no ${name} shows ${what} (seen: ${JSON.stringify(last).slice(0, 400)})`);
      }
    },
    printed(test, what, timeoutMs = 20000, from = 0) {
      return out.wait(typeof test === 'string' ? (l) => l === test : test, what, timeoutMs, from);
    },
    async quit() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.stdin.write('quit\n');
      const timer = setTimeout(() => child.kill('SIGKILL'), 8000);
      await this.exited;
      clearTimeout(timer);
    },
  };
  return app;
}

module.exports = { startPeer, startBackend, startProxy, startApp, expect, fail, sleep, retry, root, peersDir };
