// A remote MCP server that needs OAuth, on the SDK's own pieces: the
// authorization server is the SDK's mcpAuthRouter with its demo in-memory
// provider (metadata at the origin's "/.well-known/oauth-authorization-server",
// dynamic registration at "/register", "/authorize" with PKCE S256 required,
// "/token" checking the code verifier), and the MCP server behind it speaks
// the legacy HTTP + SSE transport on "/sse" and "/messages", each refused
// without a bearer token the provider issued.
//
// The demo provider answers "/authorize" at once with a redirect to the
// registered redirect URI (the user is taken to have agreed).
//
// Tools: add {a, b} (the sum as text), whoami {} (the client id the token
// was issued to).
//
// Environment: PORT.
//
// Reports: metadata {path}, register {body, status}, authorize {query},
// token {fields (names and values of the form), status}, sse-open
// {authorization}, sse-refused {authorization}, post {method}.
//
// Commands: revoke-all {} (every issued token stops working), drop-state
// {error} ("/authorize" refuses at once with a redirect that carries the error
// but drops the state, as some providers do; null: the provider again).
import http from 'node:http';
import express from 'express';
import { Server } from '@modelcontextprotocol/sdk/server/index.js';
import { SSEServerTransport } from '@modelcontextprotocol/sdk/server/sse.js';
import { CallToolRequestSchema, ListToolsRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { mcpAuthRouter } from '@modelcontextprotocol/sdk/server/auth/router.js';
import { requireBearerAuth } from '@modelcontextprotocol/sdk/server/auth/middleware/bearerAuth.js';
import { DemoInMemoryAuthProvider } from '@modelcontextprotocol/sdk/examples/server/demoInMemoryOAuthProvider.js';
import { announce, onCommand, report, requestedPort } from './lib/harness.js';

const app = express();
const httpServer = http.createServer(app);
await new Promise((resolve) => httpServer.listen(requestedPort(), '127.0.0.1', resolve));
const port = httpServer.address().port;
const origin = `http://127.0.0.1:${port}`;

const provider = new DemoInMemoryAuthProvider();

function reportAnswer(kind, req, res, data) {
  res.on('finish', () => report(kind, { ...data, status: res.statusCode }));
}

app.use((req, res, next) => {
  const path = req.path;
  if (path.startsWith('/.well-known/')) reportAnswer('metadata', req, res, { path });
  if (path === '/authorize') reportAnswer('authorize', req, res, { query: req.query });
  next();
});
app.use('/register', express.json(), (req, res, next) => {
  reportAnswer('register', req, res, { body: req.body });
  next();
});
app.use('/token', express.urlencoded({ extended: false }), (req, res, next) => {
  reportAnswer('token', req, res, { fields: req.body });
  next();
});

let dropStateError = null;
app.get('/authorize', (req, res, next) => {
  if (dropStateError === null) {
    next();
    return;
  }
  const target = new URL(String(req.query.redirect_uri));
  target.searchParams.set('error', dropStateError);
  res.redirect(302, target.href);
});

app.use(
  mcpAuthRouter({
    provider,
    issuerUrl: new URL(origin),
    scopesSupported: ['mcp'],
    authorizationOptions: { rateLimit: false },
    tokenOptions: { rateLimit: false },
    clientRegistrationOptions: { rateLimit: false },
  }),
);

const bearer = requireBearerAuth({ verifier: provider });
function refusedUnlessBearer(req, res, next) {
  res.on('finish', () => {
    if (res.statusCode === 401) report('sse-refused', { authorization: req.headers.authorization ?? null });
  });
  bearer(req, res, next);
}

const tools = [
  {
    name: 'add',
    description: 'Adds two numbers',
    inputSchema: { type: 'object', properties: { a: { type: 'number' }, b: { type: 'number' } }, required: ['a', 'b'] },
  },
  { name: 'whoami', description: 'Names the client the token was issued to', inputSchema: { type: 'object' } },
];

const sessions = new Map(); // sessionId -> {transport, clientId}

app.get('/sse', refusedUnlessBearer, async (req, res) => {
  const transport = new SSEServerTransport('/messages', res);
  const clientId = req.auth.clientId;
  sessions.set(transport.sessionId, { transport, clientId });
  report('sse-open', { authorization: req.headers.authorization ?? null });
  res.on('close', () => sessions.delete(transport.sessionId));
  const server = new Server({ name: 'lumenquay-oauth-test-server', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  server.setRequestHandler(CallToolRequestSchema, async (request) => {
    const args = request.params.arguments ?? {};
    if (request.params.name === 'add') return { content: [{ type: 'text', text: String(args.a + args.b) }] };
    if (request.params.name === 'whoami') return { content: [{ type: 'text', text: clientId }] };
    throw new Error(`Unknown tool ${request.params.name}`);
  });
  await server.connect(transport);
});

app.post('/messages', refusedUnlessBearer, express.json(), async (req, res) => {
  report('post', { method: req.body?.method ?? null });
  const session = sessions.get(String(req.query.sessionId));
  if (!session) {
    res.status(404).end('Session not found');
    return;
  }
  await session.transport.handlePostMessage(req, res, req.body);
});

announce(port);

onCommand(async (cmd) => {
  switch (cmd.cmd) {
    case 'revoke-all':
      provider.tokens.clear();
      break;
    case 'drop-state':
      dropStateError = cmd.error ?? null;
      break;
    default:
      throw new Error(`unknown command ${cmd.cmd}`);
  }
});
