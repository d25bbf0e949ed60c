// A Socket.IO server standing in for the backend, shared by the socketio-*.js peers.
//
// Reports (EVENT lines):
//   engine-connection {transport, url, acceptEncoding}  a new Engine.IO connection
//   upgrade {transport}                        that connection moved to another transport
//   middleware {nsp, query}                    a namespace connection was attempted
//   connection {nsp, id, query, transport}     a namespace connection was accepted
//   received {nsp, event, size, args?}         an event from the client (args when small)
//   disconnect {nsp, id, reason}
//   ack-response {err, response}               the client's answer to an emitWithAck command
// Events from the client:
//   "echo" (any items)          sent straight back as "echo" with the same items
//   "ask" (items, ack)          answered with {got: items}
//   "silent" (items, ack)       never answered
// Commands (stdin): emit {event, args}, emitWithAck {event, args, timeout},
//   emitBig {event, size}, disconnect {close}, and the peer's own `commands`
import http from 'node:http';
import https from 'node:https';
import { Server } from 'socket.io';
import { report, onCommand } from './harness.js';

// Larger payloads are reported by size only; REPORT_LIMIT raises the bound.
const SMALL = Number(process.env.REPORT_LIMIT ?? 4096);

export function transportsFromEnv() {
  switch (process.env.TRANSPORTS) {
    case 'polling': return ['polling'];
    case 'websocket': return ['websocket'];
    default: return ['polling', 'websocket'];
  }
}

export function createBackend({ tls = null, nsps = ['/calls'], middleware = null, commands = {} } = {}) {
  const server = tls ? https.createServer(tls) : http.createServer();
  const io = new Server(server, {
    transports: transportsFromEnv(),
    pingInterval: Number(process.env.PING_INTERVAL ?? 25000),
    pingTimeout: Number(process.env.PING_TIMEOUT ?? 20000),
    maxHttpBufferSize: Number(process.env.MAX_PAYLOAD ?? 1e8),
  });

  io.engine.on('connection', (conn) => {
    report('engine-connection', {
      transport: conn.transport.name,
      url: conn.request.url,
      acceptEncoding: conn.request.headers['accept-encoding'] ?? null,
    });
    conn.on('upgrade', (transport) => report('upgrade', { transport: transport.name }));
  });

  const sockets = new Set();
  for (const name of nsps) {
    const nsp = io.of(name);
    nsp.use((socket, next) => {
      report('middleware', { nsp: name, query: socket.handshake.query });
      if (middleware) middleware(socket, next);
      else next();
    });
    nsp.on('connection', (socket) => {
      sockets.add(socket);
      report('connection', {
        nsp: name,
        id: socket.id,
        query: socket.handshake.query,
        transport: socket.conn.transport.name,
      });
      socket.onAny((event, ...args) => {
        const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
        const text = JSON.stringify(args);
        const entry = { nsp: name, event, size: text.length };
        if (text.length <= SMALL) entry.args = args;
        report('received', entry);
        if (event === 'echo') socket.emit('echo', ...args);
        if (event === 'ask' && ack) ack({ got: args });
      });
      socket.on('disconnect', (reason) => {
        sockets.delete(socket);
        report('disconnect', { nsp: name, id: socket.id, reason });
      });
    });
  }

  onCommand(async (cmd) => {
    switch (cmd.cmd) {
      case 'emit':
        for (const s of sockets) s.emit(cmd.event, ...(cmd.args ?? []));
        break;
      case 'emitBig':
        for (const s of sockets) s.emit(cmd.event, 'x'.repeat(cmd.size));
        break;
      case 'emitWithAck':
        for (const s of sockets) {
          s.timeout(cmd.timeout ?? 5000).emit(cmd.event, ...(cmd.args ?? []), (err, ...response) => {
            report('ack-response', { err: err ? err.message : null, response });
          });
        }
        break;
      case 'disconnect':
        for (const s of sockets) s.disconnect(Boolean(cmd.close));
        break;
      default:
        if (!commands[cmd.cmd]) throw new Error(`unknown command ${cmd.cmd}`);
        await commands[cmd.cmd](cmd);
    }
  });

  return { server, io };
}
