// A remote MCP server on the SDK's own server and its legacy HTTP + SSE
// transport: GET /sse opens the event stream (its first event names the POST
// address "/messages?sessionId=..."), POST /messages carries the client's
// messages. Any path ending in "/sse" opens a stream.
//
// Tools (tools/list, paged when PAGE_SIZE > 0):
//   echo_types {any}   answers one text: JSON {args, types} with the JSON type of each argument
//   add {a, b}         answers the sum as text
//   fail {}            answers isError with the text "Something broke"
//   throws {}          the handler throws: a JSON-RPC error reply
//   slow {ms}          answers "done after <ms> ms" after ms milliseconds (default 2000)
//   content_mix {}     text "A", an image, text "B", a resource with text, a resource without
//   image_only {}      one image
//   error_resource {}  isError with only a resource
//   tool_<n>           TOOL_COUNT more tools (default 0), each answering its own name
//
// Environment: PORT, PAGE_SIZE, TOOL_COUNT, TOKEN (when set, GET and POST need
// "Authorization: Bearer <TOKEN>" and are refused with 401 otherwise).
//
// Reports: sse-open {url, authorization, protocolVersion}, sse-refused {url},
// post {method, id, authorization}, tool-call {name, arguments},
// sse-closed {sessionId}.
//
// Commands: stop {} (cut every connection and stop listening), start {} (listen
// again on the same port), kill-streams {} (cut the event streams only),
// token {value} (null: no check), list {mode: "normal"|"hang"|"empty"|"error"},
// notify-tools {names, id} (send a tools/list message unasked; with id when
// given), raw {text} (write text as it is to every event stream),
// keep-alive {ms} (a ": keep-alive" comment on every event stream every ms
// milliseconds; 0 stops it).
import http from 'node:http';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { SSEServerTransport } from '@modelcontextprotocol/sdk/server/sse.js';
import { CallToolRequestSchema, ListToolsRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { announce, onCommand, report, requestedPort } from './lib/harness.js';

const PAGE_SIZE = Number(process.env.PAGE_SIZE ?? 0);
const TOOL_COUNT = Number(process.env.TOOL_COUNT ?? 0);
let token = process.env.TOKEN ?? null;
let listMode = 'normal';

const anyArguments = { type: 'object', additionalProperties: true };
const tools = [
  { name: 'echo_types', description: 'Echoes its arguments with their JSON types', inputSchema: anyArguments },
  {
    name: 'add',
    description: 'Adds two numbers',
    inputSchema: {
      type: 'object',
      properties: { a: { type: 'number' }, b: { type: 'number' } },
      required: ['a', 'b'],
    },
  },
  { name: 'fail', description: 'Reports an error', inputSchema: anyArguments },
  { name: 'throws', description: 'Fails the call', inputSchema: anyArguments },
  {
    name: 'slow',
    description: 'Answers after a while',
    inputSchema: { type: 'object', properties: { ms: { type: 'integer' } } },
  },
  { name: 'content_mix', description: 'Answers with several kinds of content', inputSchema: anyArguments },
  { name: 'image_only', description: 'Answers with one image', inputSchema: anyArguments },
  { name: 'error_resource', description: 'Reports an error with a resource only', inputSchema: anyArguments },
];
for (let i = 0; i < TOOL_COUNT; i++) {
  tools.push({
    name: `tool_${i}`,
    description: `Generated tool number ${i}`,
    inputSchema: { type: 'object', properties: { value: { type: 'string', description: 'Any text' } } },
  });
}

function jsonType(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (typeof value === 'number') return Number.isInteger(value) ? 'integer' : 'number';
  return typeof value;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pixel = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

async function callTool(name, args) {
  switch (name) {
    case 'echo_types': {
      const types = Object.fromEntries(Object.entries(args).map(([k, v]) => [k, jsonType(v)]));
      return { content: [{ type: 'text', text: JSON.stringify({ args, types }) }] };
    }
    case 'add':
      return { content: [{ type: 'text', text: String(args.a + args.b) }] };
    case 'fail':
      return { isError: true, content: [{ type: 'text', text: 'Something broke' }] };
    case 'throws':
      throw new Error('The tool crashed');
    case 'slow': {
      const ms = Number(args.ms ?? 2000);
      await sleep(ms);
      return { content: [{ type: 'text', text: `done after ${ms} ms` }] };
    }
    case 'content_mix':
      return {
        content: [
          { type: 'text', text: 'A' },
          { type: 'image', data: pixel, mimeType: 'image/png' },
          { type: 'text', text: 'B' },
          { type: 'resource', resource: { uri: 'file:///notes.txt', mimeType: 'text/plain', text: 'Notes' } },
          { type: 'resource', resource: { uri: 'file:///logo.png', mimeType: 'image/png', blob: pixel } },
        ],
      };
    case 'image_only':
      return { content: [{ type: 'image', data: pixel, mimeType: 'image/png' }] };
    case 'error_resource':
      return { isError: true, content: [{ type: 'resource', resource: { uri: 'file:///x', text: 'hidden' } }] };
    default:
      if (name.startsWith('tool_')) return { content: [{ type: 'text', text: name }] };
      throw new Error(`Unknown tool ${name}`);
  }
}

function makeServer() {
  const server = new Server({ name: 'lumenquay-test-server', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async (request) => {
    if (listMode === 'hang') return new Promise(() => {});
    if (listMode === 'empty') return { tools: [] };
    if (listMode === 'error') throw new Error('Listing is broken');
    if (PAGE_SIZE <= 0) return { tools };
    const start = Number(request.params?.cursor ?? 0);
    const page = tools.slice(start, start + PAGE_SIZE);
    const next = start + PAGE_SIZE;
    return next < tools.length ? { tools: page, nextCursor: String(next) } : { tools: page };
  });
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    report('tool-call', { name: request.params.name, arguments: request.params.arguments ?? null });
    return callTool(request.params.name, request.params.arguments ?? {});
  });
  return server;
}

const sessions = new Map(); // sessionId -> {transport, res}
const sockets = new Set();

function authorized(req) {
  return token === null || req.headers.authorization === `Bearer ${token}`;
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

const httpServer = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'GET' && url.pathname.endsWith('/sse')) {
    if (!authorized(req)) {
      report('sse-refused', { url: req.url });
      res.writeHead(401, { 'WWW-Authenticate': 'Bearer realm="mcp"' }).end('Unauthorized');
      return;
    }
    const transport = new SSEServerTransport('/messages', res);
    sessions.set(transport.sessionId, { transport, res });
    report('sse-open', {
      url: req.url,
      authorization: req.headers.authorization ?? null,
      protocolVersion: req.headers['mcp-protocol-version'] ?? null,
    });
    res.on('close', () => {
      sessions.delete(transport.sessionId);
      report('sse-closed', { sessionId: transport.sessionId });
    });
    await makeServer().connect(transport);
    return;
  }
  if (req.method === 'POST' && url.pathname === '/messages') {
    const session = sessions.get(url.searchParams.get('sessionId'));
    const body = await readBody(req);
    let message = null;
    try {
      message = JSON.parse(body);
    } catch {
      // reported as it is below
    }
    report('post', {
      method: message?.method ?? null,
      id: message?.id ?? null,
      authorization: req.headers.authorization ?? null,
    });
    if (!authorized(req)) {
      res.writeHead(401).end('Unauthorized');
      return;
    }
    if (!session) {
      res.writeHead(404).end('Session not found');
      return;
    }
    await session.transport.handlePostMessage(req, res, message ?? body);
    return;
  }
  res.writeHead(404).end('Not found');
});

httpServer.on('connection', (socket) => {
  sockets.add(socket);
  socket.on('close', () => sockets.delete(socket));
});

let port = requestedPort();
function listen() {
  return new Promise((resolve) => httpServer.listen(port, '127.0.0.1', resolve));
}

await listen();
port = httpServer.address().port;
announce(port);

let keepAlive = null;

function killStreams() {
  for (const { res } of sessions.values()) res.socket?.destroy();
}

onCommand(async (cmd) => {
  switch (cmd.cmd) {
    case 'stop':
      killStreams();
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => httpServer.close(resolve));
      report('stopped');
      break;
    case 'start':
      await listen();
      report('started');
      break;
    case 'kill-streams':
      killStreams();
      break;
    case 'token':
      token = cmd.value ?? null;
      break;
    case 'list':
      listMode = cmd.mode ?? 'normal';
      break;
    case 'notify-tools':
      for (const { res } of sessions.values()) {
        const message = { jsonrpc: '2.0', method: 'tools/list', params: { tools: (cmd.names ?? []).map((name) => ({ name })) } };
        if (cmd.id !== undefined) message.id = cmd.id;
        res.write(`event: message\ndata: ${JSON.stringify(message)}\n\n`);
      }
      break;
    case 'raw':
      for (const { res } of sessions.values()) res.write(cmd.text ?? '');
      break;
    case 'keep-alive':
      clearInterval(keepAlive);
      keepAlive = null;
      if (Number(cmd.ms) > 0) {
        keepAlive = setInterval(() => {
          for (const { res } of sessions.values()) res.write(': keep-alive\n\n');
        }, Number(cmd.ms));
      }
      break;
    default:
      throw new Error(`unknown command ${cmd.cmd}`);
  }
});
