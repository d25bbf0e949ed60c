// Socket.IO backend over TLS (https and wss) with the certificate and key
// files named by TLS_CERT and TLS_KEY.
import fs from 'node:fs';
import { announce, requestedPort } from './lib/harness.js';
import { createBackend } from './lib/socketio-backend.js';

const { server } = createBackend({
  tls: { cert: fs.readFileSync(process.env.TLS_CERT), key: fs.readFileSync(process.env.TLS_KEY) },
});
server.listen(requestedPort(), '127.0.0.1', () => announce(server.address().port));
