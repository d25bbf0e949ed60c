// Socket.IO backend behind a TCP relay that can go silent, like a network
// that drops every packet: connections stay open but nothing passes, and the
// server closing its side is not passed on either.
// Commands: freeze (silence every relayed connection and hold new ones),
// thaw (relay new connections again).
import net from 'node:net';
import { announce, report, requestedPort } from './lib/harness.js';
import { createBackend } from './lib/socketio-backend.js';

let frozen = false;
const live = new Set();

const { server } = createBackend({
  commands: {
    freeze: async () => {
      frozen = true;
      for (const pair of live) {
        pair.silent = true;
        pair.client.unpipe(pair.upstream);
        pair.upstream.unpipe(pair.client);
        pair.client.pause();
      }
      report('frozen', {});
    },
    thaw: async () => {
      frozen = false;
      report('thawed', {});
    },
  },
});

server.listen(0, '127.0.0.1', () => {
  const backendPort = server.address().port;
  const relay = net.createServer((client) => {
    client.on('error', () => {});
    if (frozen) return; // accepted, never answered
    const upstream = net.connect(backendPort, '127.0.0.1');
    const pair = { client, upstream, silent: false };
    live.add(pair);
    client.pipe(upstream);
    upstream.pipe(client);
    upstream.on('error', () => {});
    upstream.on('close', () => {
      live.delete(pair);
      if (!pair.silent) client.destroy();
    });
    client.on('close', () => {
      live.delete(pair);
      upstream.destroy();
    });
  });
  relay.listen(requestedPort(), '127.0.0.1', () => announce(relay.address().port));
});
